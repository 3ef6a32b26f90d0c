#include "runtime/extended.h"

#include <algorithm>
#include <utility>

namespace doorrpt {

namespace {

// A format to round into: `digits` significand bits, 2^lowest the weight of the last place at
// the bottom of its range (where its denormals are), 2^highest the largest leading bit it holds.
struct Format {
  int digits;
  int32_t lowest;
  int32_t highest;
};
constexpr Format kExtendedFormat{64, 1 - Extended::kBias - 63, Extended::kBias};
constexpr Format kSingleFormat{24, -149, 127};
// Whole numbers: the last place weighs at least 1. Only extended values are rounded to it.
constexpr Format kWholeFormat{64, 0, Extended::kBias};

// ±significand x 2^exponent; an infinity when `overflow`.
struct Rounded {
  bool negative;
  uint64_t significand;
  int32_t exponent;
  bool overflow;
};

int bitLength(Wide w) {
  return w.high() != 0 ? 128 - std::countl_zero(w.high()) : 64 - std::countl_zero(w.low());
}

// The one rounding of the arithmetic, as nearestExtended states it, into `format`.
Rounded roundInto(const Format& format, bool negative, Wide wide, int32_t exponent, bool sticky) {
  if (wide == 0) return {negative, 0, format.lowest, false};
  const int32_t leading = exponent + bitLength(wide) - 1;
  int32_t last = std::max(leading - (format.digits - 1), format.lowest);
  uint64_t kept;
  if (last <= exponent) {
    kept = (wide << (exponent - last)).low();  // no bit to drop
  } else {
    const int32_t drop = last - exponent;
    Wide rest;
    Wide half;
    if (drop > 128) {
      kept = 0;
      rest = 1;  // below any half: only compared with it
      half = 2;
    } else if (drop == 128) {
      kept = 0;
      rest = wide;
      half = Wide{1} << 127;
    } else {
      kept = (wide >> drop).low();
      rest = wide.lowBits(drop);
      half = Wide{1} << (drop - 1);
    }
    const bool up = rest > half || (rest == half && (sticky || (kept & 1) != 0));
    if (up) {
      ++kept;
      if (format.digits < 64 ? (kept >> format.digits) != 0 : kept == 0) {
        kept = uint64_t{1} << (format.digits - 1);  // carried into a new leading bit
        ++last;
      }
    }
  }
  const bool overflow = kept != 0 && last + 64 - std::countl_zero(kept) - 1 > format.highest;
  return {negative, kept, last, overflow};
}

Extended packExtended(const Rounded& r) {
  return r.overflow ? Extended::infinity(r.negative)
                    : Extended::exact(r.negative, r.significand, r.exponent);
}

// A finite value as ±significand x 2^exponent; denormals are not brought to normal form.
struct Unpacked {
  bool negative;
  uint64_t significand;
  int32_t exponent;
};
Unpacked unpack(Extended x) {
  const int32_t field = std::max<int32_t>(x.exponentField(), 1);
  return {x.isNegative(), x.significand(), field - Extended::kBias - 63};
}
// The same with the leading bit at the top, for the division.
Unpacked unpackNormal(Extended x) {
  Unpacked u = unpack(x);
  const int shift = std::countl_zero(u.significand);
  u.significand <<= shift;
  u.exponent -= shift;
  return u;
}

Extended quiet(Extended x) {
  return Extended::fromBits(x.signAndExponent(), x.significand() | Extended::kLeadingBit >> 1);
}
bool isSignaling(Extended x) {
  return x.isNaN() && (x.significand() & Extended::kLeadingBit >> 1) == 0;
}

// The NaN an operation with a NaN operand gives: a quiet one before a signaling one, else the
// one with the larger significand (the positive one of two that differ only in sign), made
// quiet.
Extended propagate(Extended a, Extended b) {
  if (!b.isNaN()) return quiet(a);
  if (!a.isNaN()) return quiet(b);
  if (isSignaling(a) != isSignaling(b)) return isSignaling(a) ? b : a;
  const uint64_t sa = a.significand() | Extended::kLeadingBit >> 1;
  const uint64_t sb = b.significand() | Extended::kLeadingBit >> 1;
  if (sa == sb) return quiet(a.isNegative() ? b : a);
  return quiet(sb > sa ? b : a);
}

// Addition of finite values that are not both zero; the sign of b says whether it adds or
// subtracts.
Extended addFinite(Extended a, Extended b) {
  if (b.isZero()) return a;
  if (a.isZero()) return b;
  Unpacked x = unpack(a);
  Unpacked y = unpack(b);
  if (x.exponent < y.exponent || (x.exponent == y.exponent && x.significand < y.significand)) {
    std::swap(x, y);
  }
  // 62 spare bits below each significand: the aligned operand loses bits only when it lies
  // more than 62 places lower, and then the result keeps more than two spare bits.
  constexpr int kSpare = 62;
  const Wide big = Wide{x.significand} << kSpare;
  Wide small = Wide{y.significand} << kSpare;
  const int32_t distance = x.exponent - y.exponent;
  bool sticky = false;
  if (distance >= 128) {
    sticky = true;
    small = 0;
  } else if (distance > 0) {
    sticky = small.lowBits(distance) != 0;
    small >>= distance;
  }
  const int32_t exponent = x.exponent - kSpare;
  if (x.negative == y.negative) {
    return packExtended(roundInto(kExtendedFormat, x.negative, big + small, exponent, sticky));
  }
  if (big == small) return Extended();  // an exact zero is +0 when rounding to nearest
  // big - (small + f) = (big - small - 1) + (1 - f), where 0 < 1 - f < 1 as well.
  const Wide rest = sticky ? big - small - 1 : big - small;
  return packExtended(roundInto(kExtendedFormat, x.negative, rest, exponent, sticky));
}

}  // namespace

// Knuth's algorithm D with 32-bit digits: the divisor is normalised to two digits whose leading
// bit is set, and each of the two quotient digits is estimated from the leading digits and
// corrected at most twice.
WideDivision quotientAndRemainder(Wide dividend, uint64_t divisor) {
  constexpr uint64_t kBase = uint64_t{1} << 32;
  constexpr uint64_t kDigit = kBase - 1;
  const int shift = std::countl_zero(divisor);
  const uint64_t v = divisor << shift;
  const uint64_t v1 = v >> 32;
  const uint64_t v0 = v & kDigit;
  const Wide u = dividend << shift;  // fits: dividend.high() < divisor
  const uint64_t u32 = u.high();
  const uint64_t u1 = u.low() >> 32;
  const uint64_t u0 = u.low() & kDigit;

  // One quotient digit of (top x 2^32 + next) / v, where top < v; `top` becomes the remainder.
  const auto digit = [&](uint64_t& top, uint64_t next) {
    uint64_t q = top / v1;
    uint64_t r = top - q * v1;
    // The first test keeps q x v0 below 2^64 for the second.
    while (q >= kBase || q * v0 > (r << 32 | next)) {
      --q;
      r += v1;
      if (r >= kBase) break;
    }
    top = (top << 32 | next) - q * v;  // modulo 2^64, and the true value is below v
    return q;
  };
  uint64_t top = u32;
  const uint64_t q1 = digit(top, u1);
  const uint64_t q0 = digit(top, u0);
  return {q1 << 32 | q0, top >> shift};
}

Extended sum(Extended a, Extended b) {
  if (a.isNaN() || b.isNaN()) return propagate(a, b);
  if (a.isInfinite() || b.isInfinite()) {
    if (a.isInfinite() && b.isInfinite() && a.isNegative() != b.isNegative()) {
      return Extended::indefinite();
    }
    return a.isInfinite() ? a : b;
  }
  if (a.isZero() && b.isZero()) {
    return Extended::fromBits(a.isNegative() && b.isNegative() ? Extended::kSignBit : 0, 0);
  }
  return addFinite(a, b);
}

Extended difference(Extended a, Extended b) {
  if (a.isNaN() || b.isNaN()) return propagate(a, b);
  return sum(a, -b);
}

Extended product(Extended a, Extended b) {
  if (a.isNaN() || b.isNaN()) return propagate(a, b);
  const bool negative = a.isNegative() != b.isNegative();
  if (a.isInfinite() || b.isInfinite()) {
    if (a.isZero() || b.isZero()) return Extended::indefinite();
    return Extended::infinity(negative);
  }
  if (a.isZero() || b.isZero()) return Extended::fromBits(negative ? Extended::kSignBit : 0, 0);
  const Unpacked x = unpack(a);
  const Unpacked y = unpack(b);
  const Wide exactProduct = Wide::product(x.significand, y.significand);
  return packExtended(
      roundInto(kExtendedFormat, negative, exactProduct, x.exponent + y.exponent, false));
}

Extended quotient(Extended a, Extended b) {
  if (a.isNaN() || b.isNaN()) return propagate(a, b);
  const bool negative = a.isNegative() != b.isNegative();
  if (a.isInfinite()) {
    return b.isInfinite() ? Extended::indefinite() : Extended::infinity(negative);
  }
  if (b.isInfinite()) return Extended::fromBits(negative ? Extended::kSignBit : 0, 0);
  if (b.isZero()) return a.isZero() ? Extended::indefinite() : Extended::infinity(negative);
  if (a.isZero()) return Extended::fromBits(negative ? Extended::kSignBit : 0, 0);
  const Unpacked x = unpackNormal(a);
  const Unpacked y = unpackNormal(b);
  // Both significands lie in [2^63, 2^64), so x / y lies in (1/2, 2): its units bit is whether
  // x >= y, the 64 bits after it come from dividing what is left by y, two more from doubling
  // the remainder, and what remains then is the sticky bit.
  const bool atLeastOne = x.significand >= y.significand;
  const uint64_t left = atLeastOne ? x.significand - y.significand : x.significand;
  const WideDivision first = quotientAndRemainder(Wide(left, 0), y.significand);
  Wide quotientBits(atLeastOne ? 1 : 0, first.quotient);
  uint64_t rest = first.remainder;
  for (int i = 0; i < 2; ++i) {
    // 2 x rest < 2 x y: at most one y goes into it, and what is left is below y again.
    const bool carry = (rest >> 63) != 0;
    rest <<= 1;
    const bool bit = carry || rest >= y.significand;
    if (bit) rest -= y.significand;
    quotientBits = (quotientBits << 1) + (bit ? 1 : 0);
  }
  const bool sticky = rest != 0;
  return packExtended(
      roundInto(kExtendedFormat, negative, quotientBits, x.exponent - y.exponent - 66, sticky));
}

Extended nearestExtended(bool negative, Wide wide, int32_t exponent, bool sticky) {
  return packExtended(roundInto(kExtendedFormat, negative, wide, exponent, sticky));
}

Extended nearestWhole(Extended x) {
  if (x.isNaN()) return quiet(x);
  if (!x.isFinite() || x.isZero()) return x;
  const Unpacked u = unpack(x);
  return packExtended(roundInto(kWholeFormat, u.negative, u.significand, u.exponent, false));
}

Single nearestSingle(Extended x) {
  const uint32_t sign = x.isNegative() ? 0x80000000u : 0;
  uint32_t bits;
  if (x.isNaN()) {
    // Quiet, with the top of the payload.
    bits = sign | 0x7FC00000u | static_cast<uint32_t>(x.significand() >> 40 & 0x7FFFFF);
  } else if (x.isInfinite()) {
    bits = sign | 0x7F800000u;
  } else {
    const Unpacked u = unpack(x);
    const Rounded r = roundInto(kSingleFormat, u.negative, u.significand, u.exponent, false);
    if (r.overflow) {
      bits = sign | 0x7F800000u;
    } else if (r.significand < 0x800000) {
      bits = sign | static_cast<uint32_t>(r.significand);  // a denormal or zero, at 2^-149
    } else {
      const auto field = static_cast<uint32_t>(r.exponent + 150);
      bits = sign | field << 23 | (static_cast<uint32_t>(r.significand) & 0x7FFFFF);
    }
  }
  return std::bit_cast<Single>(bits);
}

}  // namespace doorrpt
