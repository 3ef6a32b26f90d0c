// Extended precision in software: the values of the 80-bit x87 format (a sign, a 15-bit
// exponent and a 64-bit significand whose leading bit is explicit) and its arithmetic, each
// operation rounded to nearest with ties to even, with denormals, infinities and NaNs as the x87
// gives them. Integer arithmetic only, so that every machine and compiler computes the same
// bits, 32-bit ones included: the exact 64 x 64 -> 128-bit product and the 128 / 64 division are
// built from 32-bit pieces (Wide below), with no help from the compiler's 128-bit type.
#pragma once

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <limits>

namespace doorrpt {

// An unsigned 128-bit whole number as two 64-bit halves, with the operations the arithmetic
// needs and no others. Arithmetic is modulo 2^128; shift counts lie in 0 to 127.
class Wide {
 public:
  constexpr Wide() = default;
  constexpr Wide(uint64_t low) : low_(low) {}  // NOLINT(google-explicit-constructor)
  constexpr Wide(uint64_t high, uint64_t low) : high_(high), low_(low) {}

  // The exact product, from the four 32 x 32 -> 64-bit products of the halves.
  static constexpr Wide product(uint64_t a, uint64_t b) {
    constexpr uint64_t kHalf = 0xFFFFFFFF;
    const uint64_t lowLow = (a & kHalf) * (b & kHalf);
    const uint64_t lowHigh = (a & kHalf) * (b >> 32);
    const uint64_t highLow = (a >> 32) * (b & kHalf);
    const uint64_t highHigh = (a >> 32) * (b >> 32);
    // The three pieces of weight 2^32 add up to less than 3 x 2^32: no carry is lost.
    const uint64_t middle = (lowLow >> 32) + (lowHigh & kHalf) + (highLow & kHalf);
    return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
            middle << 32 | (lowLow & kHalf)};
  }

  constexpr uint64_t high() const { return high_; }
  constexpr uint64_t low() const { return low_; }
  // The number's lowest n bits, 0 <= n < 128.
  constexpr Wide lowBits(int n) const {
    if (n >= 64) return {high_ & ((uint64_t{1} << (n - 64)) - 1), low_};
    return {0, low_ & ((uint64_t{1} << n) - 1)};
  }

  friend constexpr Wide operator+(Wide a, Wide b) {
    const uint64_t low = a.low_ + b.low_;
    return {a.high_ + b.high_ + (low < a.low_ ? 1 : 0), low};
  }
  friend constexpr Wide operator-(Wide a, Wide b) {
    return {a.high_ - b.high_ - (a.low_ < b.low_ ? 1 : 0), a.low_ - b.low_};
  }
  friend constexpr Wide operator<<(Wide a, int n) {
    if (n == 0) return a;
    if (n >= 64) return {a.low_ << (n - 64), 0};
    return {a.high_ << n | a.low_ >> (64 - n), a.low_ << n};
  }
  friend constexpr Wide operator>>(Wide a, int n) {
    if (n == 0) return a;
    if (n >= 64) return {0, a.high_ >> (n - 64)};
    return {a.high_ >> n, a.low_ >> n | a.high_ << (64 - n)};
  }
  Wide& operator<<=(int n) { return *this = *this << n; }
  Wide& operator>>=(int n) { return *this = *this >> n; }
  // The halves in this order make the member-wise comparison the numeric one.
  friend constexpr auto operator<=>(const Wide&, const Wide&) = default;

 private:
  uint64_t high_ = 0;
  uint64_t low_ = 0;
};

// The whole quotient and the remainder of `dividend` / `divisor`, for a quotient that fits in 64
// bits: dividend.high() < divisor (so the divisor is not 0).
struct WideDivision {
  uint64_t quotient;
  uint64_t remainder;
  friend constexpr bool operator==(const WideDivision&, const WideDivision&) = default;
};
WideDivision quotientAndRemainder(Wide dividend, uint64_t divisor);

// IEEE 754 binary32, which float is on every target we build for.
using Single = float;
static_assert(std::numeric_limits<Single>::is_iec559 && std::numeric_limits<Single>::digits == 24,
              "Single must be IEEE 754 single precision");

class Extended {
 public:
  static constexpr uint16_t kSignBit = 0x8000;
  static constexpr uint16_t kExponentMask = 0x7FFF;
  static constexpr int32_t kBias = 16383;
  static constexpr uint64_t kLeadingBit = uint64_t{1} << 63;

  // +0.
  constexpr Extended() = default;
  // Every integer (at most 64 bits) and every single value converts exactly.
  template <std::integral I>
  constexpr Extended(I whole) {  // NOLINT(google-explicit-constructor): numbers mix freely
    const bool negative = whole < 0;
    uint64_t magnitude = static_cast<uint64_t>(whole);
    if (negative) magnitude = ~magnitude + 1;
    *this = exact(negative, magnitude, 0);
  }
  constexpr Extended(Single s);  // NOLINT(google-explicit-constructor)
  // No doubles: a double literal would hide a binary rounding of its own.
  Extended(double) = delete;
  Extended(long double) = delete;

  // The value with these two fields of the x87 format, for bit patterns named in full. Only
  // the canonical encodings occur: the leading bit is set exactly when the exponent field is
  // not 0.
  static constexpr Extended fromBits(uint16_t signAndExponent, uint64_t significand) {
    Extended x;
    x.signAndExponent_ = signAndExponent;
    x.significand_ = significand;
    return x;
  }
  // (-1)^negative x significand x 2^exponent, which must be representable without rounding.
  static constexpr Extended exact(bool negative, uint64_t significand, int32_t exponent);
  static constexpr Extended infinity(bool negative = false) {
    return fromBits(negative ? kSignBit | kExponentMask : kExponentMask, kLeadingBit);
  }
  // The NaN an invalid operation gives (the x87's "indefinite").
  static constexpr Extended indefinite() {
    return fromBits(kSignBit | kExponentMask, kLeadingBit | kLeadingBit >> 1);
  }

  constexpr uint16_t signAndExponent() const { return signAndExponent_; }
  constexpr uint64_t significand() const { return significand_; }
  constexpr uint16_t exponentField() const { return signAndExponent_ & kExponentMask; }
  constexpr bool isNegative() const { return (signAndExponent_ & kSignBit) != 0; }
  constexpr bool isNaN() const {
    return exponentField() == kExponentMask && significand_ != kLeadingBit;
  }
  constexpr bool isInfinite() const {
    return exponentField() == kExponentMask && significand_ == kLeadingBit;
  }
  constexpr bool isFinite() const { return exponentField() != kExponentMask; }
  constexpr bool isZero() const { return isFinite() && significand_ == 0; }

  // Exact, like the x87's change of sign: NaNs too.
  constexpr Extended operator-() const {
    return fromBits(signAndExponent_ ^ kSignBit, significand_);
  }
  // Numeric comparison: -0 equals +0, a NaN is unordered with everything.
  friend constexpr std::partial_ordering operator<=>(Extended a, Extended b);
  friend constexpr bool operator==(Extended a, Extended b) {
    return (a <=> b) == std::partial_ordering::equivalent;
  }
  // The whole number x holds; x must be a whole number of magnitude below 2^63.
  constexpr int64_t wholeValue() const;

 private:
  uint16_t signAndExponent_ = 0;
  uint64_t significand_ = 0;
};

// One operation each, rounded to nearest with ties to even, never failing: overflow gives an
// infinity, an invalid operation the indefinite NaN, a NaN operand a quiet NaN.
Extended sum(Extended a, Extended b);
Extended difference(Extended a, Extended b);
Extended product(Extended a, Extended b);
Extended quotient(Extended a, Extended b);
// x rounded to a whole number, ties to even (the sign of a zero result is x's).
Extended nearestWhole(Extended x);
// x rounded to single precision, ties to even: an infinity beyond its range, denormals below.
Single nearestSingle(Extended x);
// The exact value ±(wide + f) x 2^exponent rounded to nearest, ties to even (an infinity beyond
// the range, denormals below), where 0 < f < 1 when `sticky` and f = 0 otherwise: for a value
// known by its leading bits and whether any bit below them is set. A set sticky bit needs at
// least two bits of `wide` below the last place of the result, so that f can never be mistaken
// for a half or more of that place.
Extended nearestExtended(bool negative, Wide wide, int32_t exponent, bool sticky);

// ----------------------------------------------------------------------------------------------
// The exact conversions are constant expressions, so constants of the report can be Extended.

constexpr Extended Extended::exact(bool negative, uint64_t significand, int32_t exponent) {
  const uint16_t sign = negative ? kSignBit : 0;
  if (significand == 0) return fromBits(sign, 0);
  // Bring the leading bit to the top, but not below the exponent of the denormals, whose
  // lowest bit weighs 2^(1 - kBias - 63).
  constexpr int32_t kLowest = 1 - kBias - 63;
  int shift = std::countl_zero(significand);
  if (exponent - shift < kLowest) shift = exponent - kLowest;
  significand <<= shift;
  exponent -= shift;
  const int32_t field = (significand & kLeadingBit) != 0 ? exponent - kLowest + 1 : 0;
  return fromBits(static_cast<uint16_t>(sign | field), significand);
}

constexpr Extended::Extended(Single s) {
  const uint32_t bits = std::bit_cast<uint32_t>(s);
  const bool negative = (bits >> 31) != 0;
  const uint32_t field = (bits >> 23) & 0xFF;
  const uint64_t fraction = bits & 0x7FFFFF;
  if (field == 0xFF) {
    // A NaN keeps its payload and becomes quiet, as loading it into the x87 does.
    *this = fraction == 0 ? infinity(negative)
                          : fromBits(negative ? kSignBit | kExponentMask : kExponentMask,
                                     kLeadingBit | kLeadingBit >> 1 | fraction << 40);
    return;
  }
  *this = field == 0 ? exact(negative, fraction, -149)
                     : exact(negative, fraction | 0x800000, static_cast<int32_t>(field) - 150);
}

constexpr std::partial_ordering operator<=>(Extended a, Extended b) {
  if (a.isNaN() || b.isNaN()) return std::partial_ordering::unordered;
  if (a.isZero() && b.isZero()) return std::partial_ordering::equivalent;
  // With canonical encodings the magnitude orders as (exponent field, significand).
  const auto magnitude = [](Extended x) { return Wide(x.exponentField(), x.significand()); };
  if (a.isNegative() != b.isNegative()) {
    return a.isNegative() ? std::partial_ordering::less : std::partial_ordering::greater;
  }
  const auto order = magnitude(a) <=> magnitude(b);
  return a.isNegative() ? 0 <=> order : order;
}

constexpr int64_t Extended::wholeValue() const {
  if (isZero()) return 0;
  const int32_t shift = (kBias + 63) - exponentField();  // the bits below the units place
  const uint64_t magnitude = shift >= 64 ? 0 : significand_ >> shift;
  return isNegative() ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

}  // namespace doorrpt
