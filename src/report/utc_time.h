// Time as the history and the window of a ranking by growth count it: whole seconds since
// 1970-01-01T00:00:00Z, and days of 86,400 of them.
#pragma once

#include <cstdint>

namespace doorrpt {

using UtcSeconds = int64_t;

inline constexpr UtcSeconds kSecondsPerDay = 86400;

}  // namespace doorrpt
