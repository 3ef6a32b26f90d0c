// The chart of a door's days: which pixels each day fills, gaps drawn as nothing, long windows
// in columns of several days, and the numbers in words for screen readers.
#include "report/growth_chart.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

using Days = std::vector<std::optional<uint64_t>>;
constexpr std::nullopt_t gap = std::nullopt;

std::vector<std::string> datesOf(size_t n) {
  std::vector<std::string> dates;
  for (size_t i = 0; i < n; ++i) dates.push_back("D" + std::to_string(i + 1));
  return dates;
}

// The rectangles "x,y wxh" of the path in `colour`, in the order drawn.
std::vector<std::string> rects(const std::string& svg, const std::string& colour) {
  // Gives an empty list when the chart has no path of that colour, which is how the case without
  // any run expects it.
  std::smatch path;
  if (!std::regex_search(svg, path, std::regex("<path fill=\"" + colour + "\" d=\"([^\"]*)\"")))
    return {};
  std::vector<std::string> out;
  // The iterator below refers to this string and to the regex for as long as it runs, so both need
  // names that outlive the loop.
  const std::string d = path[1];
  // A rectangle is drawn right, down, back left and closed: "M0 12h9v11h-9z" is read as "0,12
  // 9x11".
  const std::regex rect("M(\\d+) (\\d+)h(\\d+)v(\\d+)h-(\\d+)z");
  for (auto it = std::sregex_iterator(d.begin(), d.end(), rect); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1].str() + "," + (*it)[2].str() + " " + (*it)[3].str() + "x" +
                  (*it)[4].str());
  return out;
}

// Bars scale to the largest day and round to the nearest pixel. With 200 as 22 pixels, 100 is 11,
// 50 is 5.5 and becomes 6, 49 is 5.39 and becomes 5, and 1 is raised to a single pixel. A bar
// stands on the baseline at y = 23, so the 11-pixel one starts at 12.
TEST(GrowthChart, EachDayItsPixels) {
  const struct {
    const char* what;
    Days days;
    const char* size;  // width x height
    // A day with a run has a baseline even when it grew by 0; a bar needs growth above 0. A gap
    // has neither, but its column stays empty rather than closing up, as x = 12 does in the week.
    std::vector<std::string> bases, bars;
  } cases[] = {
      {"a week: 12-pixel columns, the tallest bar 22 pixels over a 1-pixel baseline, any growth "
       "at least a pixel, no growth a baseline alone, a day without a run nothing",
       {100, gap, 0, 50, 1, 200, 49},
       "84x24",
       {"0,23 9x1", "24,23 9x1", "36,23 9x1", "48,23 9x1", "60,23 9x1", "72,23 9x1"},
       {"0,12 9x11", "36,17 9x6", "48,22 9x1", "60,1 9x22", "72,18 9x5"}},
      {"no run at all: nothing drawn", {gap, gap}, "24x24", {}, {}},
      {"growth too large for a product of 64 bits still scales",
       {UINT64_MAX, UINT64_MAX / 2},
       "24x24",
       {"0,23 9x1", "12,23 9x1"},
       {"0,1 9x22", "12,12 9x11"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string svg = doorrpt::growthChart("LORD", c.days, datesOf(c.days.size()));
    const std::string size = c.size;
    const std::string w = size.substr(0, size.find('x')), h = size.substr(size.find('x') + 1);
    // The view box repeats the width and height, so one unit of the path is one pixel.
    EXPECT_NE(svg.find("width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h +
                       "\" shape-rendering=\"crispEdges\""),
              std::string::npos)
        << svg;
    EXPECT_EQ(rects(svg, "#555555"), c.bases);
    EXPECT_EQ(rects(svg, "#FF5555"), c.bars);
  }
}

TEST(GrowthChart, NumbersInWordsForScreenReadersAndPointers) {
  const std::string svg = doorrpt::growthChart(
      "A<B&\"C\"", Days{1234567, gap}, std::vector<std::string>{"2027-01-02", "2027-01-03"});
  // The name sits inside a quoted attribute, where a bare quote would end the label early.
  EXPECT_NE(svg.find("role=\"img\" aria-label=\"A&lt;B&amp;&quot;C&quot;, growth by day: "
                     "2027-01-02 1,234,567 bytes; 2027-01-03 no run\""),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<title>2027-01-03 no run</title>"), std::string::npos);
  EXPECT_EQ(svg.find("<script"), std::string::npos);
}

TEST(GrowthChart, ALongWindowInNarrowerColumnsThenInColumnsOfSeveralDays) {
  // Round brackets make 30 days of 7 bytes each; braces would make two days, of 30 and 7. At 4
  // pixels a column the last one starts at 29 * 4 = 116.
  const std::string month = doorrpt::growthChart("LORD", Days(30, 7), datesOf(30));
  EXPECT_NE(month.find("width=\"120\" height=\"24\""), std::string::npos);
  ASSERT_EQ(rects(month, "#555555").size(), 30u);
  EXPECT_EQ(rects(month, "#555555").back(), "116,23 3x1");

  // 365 days in 61 columns of 7 would be too many: 7 a column gives 53 columns of 2 pixels.
  Days days(365, 10);
  for (size_t i = 0; i < 7; ++i) days[i] = gap;  // the first column all without a run
  days[7] = gap;                                 // the second holds one day without a run
  std::vector<std::string> dates = datesOf(365);
  const std::string svg = doorrpt::growthChart("LORD", days, dates);
  EXPECT_NE(svg.find("width=\"106\" height=\"24\""), std::string::npos) << svg.substr(0, 200);
  // Of the 53 columns only the first has no baseline, so the first one drawn is at x = 2.
  EXPECT_EQ(rects(svg, "#555555").size(), 52u);
  EXPECT_EQ(rects(svg, "#555555").front(), "2,23 1x1");
  // A column adds up the days that have a number: six days of 10 give 60 beside the missing D8. It
  // reads "no run" only when all its days are gaps.
  EXPECT_NE(svg.find("D1 to D7 no run; D8 to D14 60 bytes; D15 to D21 70 bytes"),
            std::string::npos);
  // 52 columns of 7 cover 364 days, which leaves the last column one day, labelled with a single
  // date instead of a range.
  EXPECT_NE(svg.find("D365 10 bytes"), std::string::npos);
}

}  // namespace
