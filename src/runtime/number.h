// Numbers: single and extended precision values, the conversion of texts to numbers and the
// rounding to 16-bit whole numbers, all rounded to nearest with ties to even.
#pragma once

#include <cfloat>
#include <cstdint>

#include "runtime/text.h"

namespace doorrpt {

// Single precision is IEEE 754 binary32; extended precision is the x87 80-bit format with a
// 64-bit significand, which is `long double` on x86-64 with g++.
using Single = float;
using Extended = long double;
static_assert(FLT_MANT_DIG == 24, "Single must be IEEE 754 single precision");
static_assert(LDBL_MANT_DIG == 64,
              "Extended must have a 64-bit significand (the x87 80-bit format); "
              "this platform's long double does not");

// Sets up the arithmetic environment: rounding to nearest, ties to even. Checked, not assumed.
void setUpArithmetic();

// Stores x into single precision: 6 when it is beyond the single range, 5 for a NaN.
Single toSingle(Extended x);
// One extended operation each, rounded to nearest: 6 on overflow, 11 on a division by zero
// or an invalid division, 5 for any other invalid operation.
Extended add(Extended a, Extended b);
Extended subtract(Extended a, Extended b);
Extended multiply(Extended a, Extended b);
Extended divide(Extended a, Extended b);

// Reads a number from the start of t and ignores what follows; never fails.
Extended textToNumber(const Text& t);
// The nearest whole number, ties to even; 6 outside -32,768 to 32,767.
int16_t roundToWhole(Extended x);

// The power of ten 10^n rounded once to the nearest extended value (infinity past the range).
Extended powerOfTen(unsigned n);

}  // namespace doorrpt
