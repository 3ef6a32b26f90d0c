// Naming extended values in tests by their bits: binary fractions, steps of one x87 ulp, bitwise
// identity, printing; and on x86 the native x87 `long double`, which serves as the oracle of the
// software arithmetic.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "runtime/extended.h"

namespace doorrpt {

// Shown as the two fields of the format, e.g. 0x3FFF:8000000000000000 for 1.
inline void PrintTo(Extended x, std::ostream* out) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%04X:%016llX", x.signAndExponent(),
                static_cast<unsigned long long>(x.significand()));
  *out << text;
}

}  // namespace doorrpt

namespace testing_support {

using doorrpt::Extended;

// whole x 2^exponent, exactly.
inline Extended binary(int64_t whole, int32_t exponent = 0) {
  const uint64_t magnitude = whole < 0 ? 0 - static_cast<uint64_t>(whole) : whole;
  return Extended::exact(whole < 0, magnitude, exponent);
}

inline bool sameBits(Extended a, Extended b) {
  return a.signAndExponent() == b.signAndExponent() && a.significand() == b.significand();
}

// The neighbour one unit in the last place further from zero (finite, non-zero x only) or
// nearer to zero.
inline Extended awayFromZero(Extended x) {
  uint64_t s = x.significand() + 1;
  uint16_t e = x.signAndExponent();
  if (s == 0) {
    s = Extended::kLeadingBit;
    ++e;
  } else if (x.exponentField() == 0 && s == Extended::kLeadingBit) {
    ++e;  // the largest denormal's neighbour is the smallest normal number
  }
  return Extended::fromBits(e, s);
}
inline Extended towardZero(Extended x) {
  uint64_t s = x.significand() - 1;
  uint16_t e = x.signAndExponent();
  if (x.exponentField() > 1 && s == Extended::kLeadingBit - 1) {
    s = UINT64_MAX;
    --e;
  } else if (x.exponentField() == 1 && s == Extended::kLeadingBit - 1) {
    --e;  // below the smallest normal number lie the denormals
  }
  return Extended::fromBits(e, s);
}
inline Extended below(Extended x) {
  return x.isNegative() ? awayFromZero(x) : towardZero(x);
}
inline Extended above(Extended x) {
  return x.isNegative() ? towardZero(x) : awayFromZero(x);
}

}  // namespace testing_support

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
#define DOORRPT_X87_ORACLE 1
namespace testing_support {

// The same ten bytes: the significand, then sign and exponent.
inline long double native(Extended x) {
  long double n = 0;
  const uint64_t significand = x.significand();
  const uint16_t top = x.signAndExponent();
  std::memcpy(&n, &significand, 8);
  std::memcpy(reinterpret_cast<char*>(&n) + 8, &top, 2);
  return n;
}
inline Extended fromNative(long double n) {
  uint64_t significand;
  uint16_t top;
  std::memcpy(&significand, &n, 8);
  std::memcpy(&top, reinterpret_cast<const char*>(&n) + 8, 2);
  return Extended::fromBits(top, significand);
}

}  // namespace testing_support
#else
#define DOORRPT_X87_ORACLE 0
#endif
