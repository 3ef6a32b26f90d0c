// Numbers as DOS shows sizes: the digits in groups of three, a comma between groups
// ("1,234,567"). Pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// `digits` (a string of decimal digits) with a comma before every group of three from the
// right; any other byte is passed through as if it were a digit.
std::string groupThousands(std::string_view digits);

// `n` in decimal, grouped.
std::string groupThousands(uint64_t n);

}  // namespace pc
