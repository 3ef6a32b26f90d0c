#include "report/growth_chart.h"

#include <algorithm>
#include <vector>

#include "pc/digit_groups.h"
#include "report/daily_growth.h"
#include "report/html_text.h"

namespace doorrpt {

namespace {

// The bars in the light red of the PC's palette, the baseline of a day with a run in its dark
// grey: both stand out from the page's near-black.
constexpr std::string_view kBarColour = "#FF5555";
constexpr std::string_view kBaseColour = "#555555";
// A column's pitch in pixels, from as narrow as a bar and a gap of one pixel each.
constexpr int kMinPitch = 2;
constexpr int kMaxPitch = 12;

struct Column {
  std::string name;  // its date, or its first and last dates
  std::optional<uint64_t> growth;
};

// The bar's height in whole pixels of `span`: `value` of `top` rounded, at least 1 for any
// growth. Integers only, so every build draws the same pixels.
int barHeight(uint64_t value, uint64_t top, int span) {
  if (value == 0 || top == 0) return 0;
  while (top > UINT64_MAX / 64) {
    value >>= 1;
    top >>= 1;
  }
  const uint64_t height = (value * static_cast<uint64_t>(span) + top / 2) / top;
  return std::max(1, static_cast<int>(height));
}

std::string describe(const Column& column) {
  return column.name + " " +
         (column.growth ? pc::groupThousands(*column.growth) + " bytes" : std::string("no run"));
}

}  // namespace

std::string growthChart(std::string_view door, std::span<const std::optional<uint64_t>> daily,
                        std::span<const std::string> dates) {
  const size_t perColumn =
      std::max<size_t>(1, (daily.size() + kChartMaxColumns - 1) / kChartMaxColumns);
  std::vector<Column> columns;
  for (size_t first = 0; first < daily.size(); first += perColumn) {
    const size_t last = std::min(daily.size(), first + perColumn) - 1;
    Column column{first == last ? dates[first] : dates[first] + " to " + dates[last], {}};
    for (size_t day = first; day <= last; ++day)
      if (daily[day]) column.growth = addGrowth(column.growth.value_or(0), *daily[day]);
    columns.push_back(std::move(column));
  }
  uint64_t top = 0;
  for (const Column& c : columns) top = std::max(top, c.growth.value_or(0));

  const int count = static_cast<int>(columns.size());
  const int pitch =
      count == 0 ? kMaxPitch : std::clamp(kChartMaxWidth / count, kMinPitch, kMaxPitch);
  const int bar = pitch - std::max(1, pitch / 4);
  const std::string width = std::to_string(std::max(1, pitch * count));
  const std::string height = std::to_string(kChartHeight);

  std::string label(door);
  label += ", growth by day:";
  std::string bases, bars, titles;
  for (int i = 0; i < count; ++i) {
    const Column& column = columns[static_cast<size_t>(i)];
    const std::string x = std::to_string(i * pitch);
    label += (i == 0 ? " " : "; ") + describe(column);
    titles += "<rect x=\"" + x + "\" y=\"0\" width=\"" + std::to_string(pitch) + "\" height=\"" +
              height + "\" fill=\"transparent\"><title>" + describe(column) + "</title></rect>";
    if (!column.growth) continue;  // a gap: nothing drawn
    bases += "M" + x + " " + std::to_string(kChartHeight - 1) + "h" + std::to_string(bar) + "v1h-" +
             std::to_string(bar) + "z";
    const int h = barHeight(*column.growth, top, kChartHeight - 2);
    if (h > 0)
      bars += "M" + x + " " + std::to_string(kChartHeight - 1 - h) + "h" + std::to_string(bar) +
              "v" + std::to_string(h) + "h-" + std::to_string(bar) + "z";
  }

  std::string svg = "<svg class=\"chart\" width=\"" + width + "\" height=\"" + height +
                    "\" viewBox=\"0 0 " + width + " " + height +
                    "\" shape-rendering=\"crispEdges\" role=\"img\" aria-label=\"";
  appendHtmlEscaped(svg, label);
  svg += "\">";
  if (!bases.empty())
    svg += "<path fill=\"" + std::string(kBaseColour) + "\" d=\"" + bases + "\"/>";
  if (!bars.empty()) svg += "<path fill=\"" + std::string(kBarColour) + "\" d=\"" + bars + "\"/>";
  svg += titles + "</svg>";
  return svg;
}

}  // namespace doorrpt
