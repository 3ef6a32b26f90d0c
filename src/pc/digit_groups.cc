#include "pc/digit_groups.h"

namespace pc {

std::string groupThousands(std::string_view digits) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string groupThousands(uint64_t n) {
  // Written from the right in place, as DIR does this for every entry: 20 digits and 6 commas
  // at most.
  char text[26];
  char* at = text + sizeof text;
  for (int digits = 0; digits == 0 || n != 0; ++digits, n /= 10) {
    if (digits != 0 && digits % 3 == 0) *--at = ',';
    *--at = static_cast<char>('0' + n % 10);
  }
  return std::string(at, text + sizeof text);
}

}  // namespace pc
