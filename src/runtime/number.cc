#include "runtime/number.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "pc/dos_names.h"
#include "runtime/failure.h"

namespace doorrpt {

namespace {

// Each place that can fail has its own number.
enum : Location {
  kSingleNaN = 202,
  kSingleOverflow = 203,
  kAddOverflow = 204,
  kAddInvalid = 205,
  kSubtractOverflow = 206,
  kSubtractInvalid = 207,
  kMultiplyOverflow = 208,
  kMultiplyInvalid = 209,
  kDivideByZero = 210,
  kDivideInvalid = 211,
  kDivideOverflow = 212,
  kWholeOutOfRange = 213,
};

// Faults are read off the result: overflow from finite operands always gives an infinity, and an
// invalid operation always gives a NaN.
Extended checked(Extended a, Extended b, Extended result, Location overflow, Location invalid) {
  if (result.isNaN()) raise(FailCode::IllegalFunctionCall, invalid);
  if (result.isInfinite() && a.isFinite() && b.isFinite()) {
    raise(FailCode::Overflow, overflow);
  }
  return result;
}

// 10^n for n <= 27 has an odd part 5^n below 2^64, so it is exact in 64 bits.
constexpr unsigned kLargestExactPower = 27;
// 10^4933 exceeds the largest extended value by far more than half a unit in the last place.
constexpr unsigned kFirstInfinitePower = 4933;

// 5^n as a little-endian sequence of 32-bit limbs.
std::vector<uint32_t> powerOfFive(unsigned n) {
  std::vector<uint32_t> limbs{1};
  auto times = [&limbs](uint32_t factor) {
    uint64_t carry = 0;
    for (uint32_t& limb : limbs) {
      const uint64_t product = static_cast<uint64_t>(limb) * factor + carry;
      limb = static_cast<uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs.push_back(static_cast<uint32_t>(carry));
  };
  constexpr uint32_t kFiveToThe13 = 1220703125;  // the largest power of five below 2^32
  for (; n >= 13; n -= 13) times(kFiveToThe13);
  uint32_t rest = 1;
  for (; n > 0; --n) rest *= 5;
  times(rest);
  return limbs;
}

Extended radixForm(std::string_view s, size_t i) {
  unsigned base = 8;
  if (i < s.size()) {
    const char letter = pc::toUpper(s[i]);
    if (letter == 'H') {
      base = 16;
      ++i;
    } else if (letter == 'O' || letter == 'Q') {
      ++i;
    } else if (letter == 'B') {
      base = 2;
      ++i;
    }
    // Any other byte stays to be read as the first octal digit.
  }
  uint32_t value = 0;
  bool tooLarge = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      break;
    }
    if (digit >= base) break;
    if (!tooLarge) {
      value = value * base + digit;
      tooLarge = value > 65535;
    }
  }
  if (tooLarge) return 0;
  return value >= 32768 ? Extended(static_cast<int32_t>(value) - 65536) : Extended(value);
}

bool isExponentLetter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

}  // namespace

Single toSingle(Extended x) {
  if (x.isNaN()) raise(FailCode::IllegalFunctionCall, kSingleNaN);
  const Single stored = nearestSingle(x);
  if (Extended(stored).isInfinite()) raise(FailCode::Overflow, kSingleOverflow);
  return stored;
}

Single nextCount(Single counter) {
  constexpr Single kExactBound = 16777216.0F;  // 2^24: every whole number up to it is exact
  if (counter > -kExactBound && counter < kExactBound &&
      static_cast<Single>(static_cast<int32_t>(counter)) == counter) {
    return counter + 1.0F;
  }
  return toSingle(add(counter, 1));
}

Extended add(Extended a, Extended b) {
  return checked(a, b, sum(a, b), kAddOverflow, kAddInvalid);
}

Extended subtract(Extended a, Extended b) {
  return checked(a, b, difference(a, b), kSubtractOverflow, kSubtractInvalid);
}

Extended multiply(Extended a, Extended b) {
  return checked(a, b, product(a, b), kMultiplyOverflow, kMultiplyInvalid);
}

Extended divide(Extended a, Extended b) {
  // x / 0 and 0 / 0 alike; an invalid division (infinity by infinity) is the same code.
  if (b.isZero()) raise(FailCode::DivisionByZero, kDivideByZero);
  const Extended result = quotient(a, b);
  if (result.isNaN()) raise(FailCode::DivisionByZero, kDivideInvalid);
  return checked(a, b, result, kDivideOverflow, kDivideInvalid);
}

int16_t roundToWhole(Extended x) {
  // A NaN compares false and fails too.
  const Extended whole = nearestWhole(x);
  if (!(whole >= -32768 && whole <= 32767)) raise(FailCode::Overflow, kWholeOutOfRange);
  return static_cast<int16_t>(whole.wholeValue());
}

Extended powerOfTen(unsigned n) {
  if (n >= kFirstInfinitePower) return Extended::infinity();
  if (n <= kLargestExactPower) {
    uint64_t five = 1;
    for (unsigned k = 0; k < n; ++k) five *= 5;
    return Extended::exact(false, five, static_cast<int32_t>(n));
  }
  // 10^n = 5^n * 2^n: the odd part's leading 128 bits and whether any bit below them is set,
  // rounded once.
  const std::vector<uint32_t> five = powerOfFive(n);
  auto bit = [&five](size_t i) { return (five[i / 32] >> (i % 32)) & 1u; };
  size_t length = five.size() * 32;
  while (bit(length - 1) == 0) --length;
  const size_t low = length - std::min<size_t>(length, 128);
  Wide top = 0;
  for (size_t i = length; i-- > low;) top = (top << 1) + bit(i);
  bool below = false;
  for (size_t i = 0; i < low && !below; ++i) below = bit(i) != 0;
  return nearestExtended(false, top, static_cast<int32_t>(low + n), below);
}

Extended textToNumber(const Text& t) {
  const std::string_view s = t.bytes();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
  if (i == s.size()) return 0;
  if (s[i] == '&') return radixForm(s, i + 1);

  bool negative = false;
  if (s[i] == '+' || s[i] == '-') {
    negative = s[i] == '-';
    ++i;
  }
  // The mantissa: the first 18 significant digits as a whole number, and `place`, the
  // number of digits before the point counted from the first significant one.
  constexpr int kKeptDigits = 18;
  uint64_t whole = 0;
  int kept = 0;
  int place = 0;
  bool anyDigit = false;
  bool significant = false;
  bool point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    anyDigit = true;
    if (c == '0' && !significant) {
      if (point) --place;
      continue;
    }
    significant = true;
    if (!point) ++place;
    if (kept < kKeptDigits) {
      whole = whole * 10 + static_cast<uint64_t>(c - '0');
      ++kept;
    }
  }
  const Extended zero = negative ? -Extended() : Extended();
  if (!anyDigit) return zero;

  int exponent = 0;
  if (i < s.size() && isExponentLetter(s[i])) {
    ++i;
    bool exponentNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      exponentNegative = s[i] == '-';
      ++i;
    }
    constexpr int kLargestExponent = 9999;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      exponent = std::min(kLargestExponent, exponent * 10 + (s[i] - '0'));
    }
    if (exponentNegative) exponent = -exponent;
  }
  if (!significant) return zero;

  const int d = place + exponent;
  constexpr int kRangeEdge = 4933;
  const Extended edge = Extended::exact(negative, 1, 127);
  if (d >= kRangeEdge) return edge;
  if (d <= -kRangeEdge) return zero;

  // One multiplication or division by the power of ten, rounded to nearest. A divisor past
  // the extended range is infinite and gives 0.
  const int power = d - kept;
  Extended value = whole;
  // Times 10^0 is exact: the common case of a size, without a rounding step.
  if (power != 0) {
    value = power > 0 ? product(value, powerOfTen(static_cast<unsigned>(power)))
                      : quotient(value, powerOfTen(static_cast<unsigned>(-power)));
  }
  return negative ? -value : value;
}

}  // namespace doorrpt
