// Bar scaling: the length of each rank's bar in proportion to rank 1's size, the band that
// fills the colour line after it, and the name every shown rank gets.
#pragma once

#include <cstdint>

#include "report/door_table.h"
#include "runtime/number.h"

namespace doorrpt {

inline constexpr Extended kTopBar = 63;      // the bar of a size equal to rank 1's
inline constexpr Extended kBarAndBand = 64;  // columns of bar and band in the colour line

// The scaled bar value W of `rank`: T is rank 1's size as a single (1 when it is not above 0),
// V rank `rank`'s size as a single, and W = 63 x (V / T) in extended precision. Then an empty
// name of that row becomes 8 blanks in the table (a name of blanks is not empty and stays).
// 6 when a size is beyond the single range, before the name is touched.
Extended scaleBar(DoorTable& table, Row rank);

// W rounded to a whole number, ties to even; 6 outside the 16-bit range.
int16_t barLength(Extended scaled);
// 64 - W rounded by its own rounding (not 64 - barLength); 6 outside the 16-bit range.
int16_t fillLength(Extended scaled);

}  // namespace doorrpt
