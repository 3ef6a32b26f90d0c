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
  return groupThousands(std::to_string(n));
}

}  // namespace pc
