// The title a ranking over the last N days gives both bulletins, in place of the all-time one:
// it names the period, so callers can tell a week's bulletin from the all-time one.
#pragma once

#include <cstddef>
#include <string>

namespace doorrpt {

// " TOP 20 BBS DOORS OF THE LAST 7 DAYS: Lumetrix v2.3 Report" ("OF THE LAST DAY" for 1), with
// blanks after it to `width`: the title texts' widths, 64 in the plain bulletin and 66 in the
// colour one, so the frame stays as it is. The longest, of 3660 days, is 61 characters.
std::string periodTitle(int days, size_t width);

}  // namespace doorrpt
