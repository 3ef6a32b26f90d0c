// The small chart beside a door's row on the page of a ranking by growth: the door's growth day
// by day over the window, as inline SVG (no script). It is drawn to the pixel: a fixed size in
// CSS pixels, every shape a whole number of them, so bars stay sharp and evenly spaced on any
// screen, a phone's included, and it is never scaled with the page. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace doorrpt {

// At most this many columns; a longer window puts several days in a column.
inline constexpr size_t kChartMaxColumns = 60;
// The chart's height and at most its width, in CSS pixels.
inline constexpr int kChartHeight = 24;
inline constexpr int kChartMaxWidth = 120;

// The chart of `daily` (a door's growth on each day, oldest first, nothing for a day without a
// run), each day named by its date in `dates` (as many). A column holds ceil(days / 60) days and
// shows the sum of those with a run; a column with no run at all is a gap, drawn as nothing,
// where a day without growth keeps a baseline. Bars are scaled to the tallest column; any growth
// shows as at least one pixel. The numbers are there for screen readers as the picture's label
// (`door`, UTF-8, names it) and for pointers as each column's title.
std::string growthChart(std::string_view door, std::span<const std::optional<uint64_t>> daily,
                        std::span<const std::string> dates);

}  // namespace doorrpt
