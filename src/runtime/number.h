// The report's number operations: extended arithmetic that stops the run on a fault, stores
// into single precision, the conversion of texts to numbers and the rounding to 16-bit whole
// numbers, all rounded to nearest with ties to even.
#pragma once

#include <cstdint>

#include "runtime/extended.h"
#include "runtime/text.h"

namespace doorrpt {

// Stores x into single precision: 6 when it is beyond the single range, 5 for a NaN.
Single toSingle(Extended x);
// One extended operation each, rounded to nearest: 6 on overflow, 11 on a division by zero
// or an invalid division, 5 for any other invalid operation.
Extended add(Extended a, Extended b);
Extended subtract(Extended a, Extended b);
Extended multiply(Extended a, Extended b);
Extended divide(Extended a, Extended b);

// toSingle(add(counter, 1)) for a counter that counts in whole numbers (a row counter): where
// that sum is exact in single precision (a whole counter below 2^24 in magnitude) it is made
// there, without the extended arithmetic; any other value takes that path and its faults.
Single nextCount(Single counter);

// Reads a number from the start of t and ignores what follows; never fails.
Extended textToNumber(const Text& t);
// The nearest whole number, ties to even; 6 outside -32,768 to 32,767.
int16_t roundToWhole(Extended x);

// The power of ten 10^n rounded once to the nearest extended value (infinity past the range).
Extended powerOfTen(unsigned n);

}  // namespace doorrpt
