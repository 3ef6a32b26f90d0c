// Each door's growth day by day, on small tables of runs: gaps where a run is missing, the
// growth rule within a day, and days that add up to the window's growth.
#include "report/daily_growth.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "report/history.h"

namespace {

using doorrpt::DailyGrowth;
using doorrpt::doorKey;
using doorrpt::UtcSeconds;

constexpr UtcSeconds kDay = doorrpt::kSecondsPerDay;
// This instant is 28800 seconds past a UTC midnight, so the days tested here are 86400-second
// spans between bounds, not calendar days.
constexpr UtcSeconds kNow = 1800000000;

using Sizes = std::map<std::string, uint64_t>;
// One run's listing. `at` is zero or negative, and the map holds a door at most once per run.
// Names go in unpadded because doorKey gives "LORD" and "LORD    " the same key.
struct RunSizes {
  UtcSeconds at;  // relative to kNow
  Sizes sizes;
};
using Days = std::vector<std::optional<uint64_t>>;
constexpr std::nullopt_t gap = std::nullopt;

// LORD's days over the bounds (relative to kNow; nothing for a missing one) from `runs`, the
// last of which is this run.
Days lordDays(const std::vector<std::optional<UtcSeconds>>& bounds,
              const std::vector<RunSizes>& runs) {
  std::vector<std::optional<UtcSeconds>> absolute;
  for (const auto& b : bounds) absolute.push_back(b ? std::optional(kNow + *b) : std::nullopt);
  // The bounds are given before any size. The runs then go in oldest first, as the tables list
  // them, since growth is measured against the door's size in the run before.
  DailyGrowth daily(absolute);
  for (const RunSizes& run : runs)
    for (const auto& [name, bytes] : run.sizes) daily.add(kNow + run.at, doorKey(name), bytes);
  // A door that was never added still gets one entry per day, each of them a gap.
  return daily.of(doorKey("LORD"));
}

// The rotation case shows the rule within a day: 100 to 900 adds 800, the drop to 40 adds the
// whole 40, and 40 to 60 adds 20, which makes 860. The run on a bound both ends one day and starts
// the next, so 60 to 70 is the second day's 10.
TEST(DailyGrowth, SmallTablesOfRuns) {
  const std::vector<std::optional<UtcSeconds>> threeDays = {-3 * kDay, -2 * kDay, -kDay, 0};
  const struct {
    const char* what;
    // One more bound than there are days. An empty bound stands for a missing run, and leaves the
    // day before it and the day after it without a number.
    std::vector<std::optional<UtcSeconds>> bounds;
    std::vector<RunSizes> runs;
    Days days;
  } cases[] = {
      {"a run a day",
       threeDays,
       {{-3 * kDay, {{"LORD", 100}}},
        {-2 * kDay, {{"LORD", 150}}},
        {-kDay, {{"LORD", 150}}},
        {0, {{"LORD", 400}}}},
       {50, 0, 250}},
      {"lines before the window change nothing",
       threeDays,
       {{-5 * kDay, {{"LORD", 1}}},
        {-3 * kDay, {{"LORD", 100}}},
        {-2 * kDay, {{"LORD", 150}}},
        {-kDay, {{"LORD", 170}}},
        {0, {{"LORD", 200}}}},
       {50, 20, 30}},
      {"runs within a day add up, a rotation counting its new size as growth from zero",
       threeDays,
       {{-3 * kDay, {{"LORD", 100}}},
        {-3 * kDay + 3600, {{"LORD", 900}}},
        {-3 * kDay + 7200, {{"LORD", 40}}},
        {-2 * kDay, {{"LORD", 60}}},
        {-kDay, {{"LORD", 70}}},
        {0, {{"LORD", 80}}}},
       {860, 10, 10}},
      {"a day without a run is a gap on either side of it, not a zero",
       {-3 * kDay, std::nullopt, -kDay, 0},
       {{-3 * kDay, {{"LORD", 100}}}, {-kDay, {{"LORD", 300}}}, {0, {{"LORD", 310}}}},
       {gap, gap, 10}},
      {"a door that is new in the window has gaps before the first run that listed it",
       threeDays,
       {{-3 * kDay, {{"TW2002", 5}}},
        {-2 * kDay, {{"TW2002", 5}}},
        {-2 * kDay + 60, {{"LORD", 10}, {"TW2002", 5}}},
        {-kDay, {{"LORD", 30}, {"TW2002", 5}}},
        {0, {{"LORD", 35}}}},
       {gap, gap, 5}},
      {"a run that did not list the door leaves its days open",
       threeDays,
       {{-3 * kDay, {{"LORD", 100}}},
        {-2 * kDay, {{"TW2002", 1}}},
        {-kDay, {{"LORD", 130}}},
        {0, {{"LORD", 135}}}},
       {gap, gap, 5}},
      {"a door not seen at all: every day a gap", threeDays, {}, {gap, gap, gap}},
      {"a run in this run's own second adds to the last day",
       threeDays,
       {{-3 * kDay, {{"LORD", 100}}},
        {-2 * kDay, {{"LORD", 110}}},
        {-kDay, {{"LORD", 120}}},
        {0, {{"LORD", 150}}},
        {0, {{"LORD", 170}}}},
       {10, 10, 50}},
  };
  // The entries are compared as optionals, so a gap and a growth of 0 do not match.
  for (const auto& c : cases) EXPECT_EQ(lordDays(c.bounds, c.runs), c.days) << c.what;
}

// With a run at every bound, the days add up to the growth the ranking measures over the window.
TEST(DailyGrowth, DaysAddUpToTheWindowsGrowth) {
  // Both doors shrink at some point, so the sums cover rotations too. LORD's days are 500 + 200,
  // 50 + 10 and 100, in all 860; BRE's are 2 + 7, 0 + 21 and 1, in all 31.
  const std::vector<RunSizes> runs = {{-3 * kDay, {{"LORD", 1000}, {"BRE", 5}}},
                                      {-3 * kDay + 600, {{"LORD", 1500}, {"BRE", 2}}},
                                      {-2 * kDay, {{"LORD", 200}, {"BRE", 9}}},
                                      {-2 * kDay + 60, {{"LORD", 250}, {"BRE", 9}}},
                                      {-kDay, {{"LORD", 260}, {"BRE", 30}}}};
  // This run's sizes stay out of the history text. DailyGrowth takes them as its last run, and
  // growthOf as the doors' current sizes.
  const Sizes now = {{"LORD", 100}, {"BRE", 31}};
  std::string history;
  for (const RunSizes& run : runs) {
    std::vector<std::string_view> names;
    std::vector<uint64_t> sizes;
    for (const auto& [name, bytes] : run.sizes) {
      names.push_back(name);
      sizes.push_back(bytes);
    }
    history += doorrpt::snapshotLines(kNow + run.at, names, sizes);
  }
  // The first bound is the time of the oldest run in the history, so both counts start from the
  // same sizes.
  const std::vector<std::optional<UtcSeconds>> bounds = {kNow - 3 * kDay, kNow - 2 * kDay,
                                                         kNow - kDay, kNow};
  DailyGrowth daily(bounds);
  for (const RunSizes& run : runs)
    for (const auto& [name, bytes] : run.sizes) daily.add(kNow + run.at, doorKey(name), bytes);
  std::vector<doorrpt::DoorSize> doors;
  for (const auto& [name, bytes] : now) {
    daily.add(kNow, doorKey(name), bytes);
    doors.push_back({doorKey(name), bytes});
  }
  const std::vector<uint64_t> growth = doorrpt::growthOf(history, doors);
  size_t i = 0;
  for (const auto& [name, bytes] : now) {
    uint64_t sum = 0;
    // value() throws on a gap, so a day without a number fails the test instead of passing as 0.
    for (const auto& day : daily.of(doorKey(name))) sum += day.value();
    // The growths come in the order of `doors`, which was filled by walking `now`; this loop walks
    // the same map, so `i` stays in step with the names.
    EXPECT_EQ(sum, growth[i++]) << name;
  }
}

}  // namespace
