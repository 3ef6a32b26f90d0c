// The window of N days: the start run and the day bounds of daily runs across the
// daylight-saving changes of a few zones, with minutes of start jitter either way; and the
// windows of histories that are not daily.
#include "report/period_window.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "report/history.h"

namespace {

using doorrpt::kSecondsPerDay;
using doorrpt::PeriodWindow;
using doorrpt::UtcSeconds;
using doorrpt::ZoneOffset;

constexpr UtcSeconds kHour = 3600;

UtcSeconds at(const char* utc) {
  return *doorrpt::readUtcText(utc);
}

// A zone's offsets in 2027: the offset before the first change, then each change's instant and
// the offset from it on.
struct Zone {
  const char* name;
  int64_t first;
  std::vector<std::pair<const char*, int64_t>> changes;

  int64_t offsetAt(UtcSeconds t) const {
    int64_t offset = first;
    for (const auto& [when, after] : changes)
      if (t >= at(when)) offset = after;
    return offset;
  }
  ZoneOffset function() const {
    return [this](UtcSeconds t) { return offsetAt(t); };
  }
  // The instant of a local time ("2027-03-14T04:15:05", as if UTC) in this zone; a local time
  // that a change skipped lands on one side of it, as a scheduler would start it.
  UtcSeconds instantOf(UtcSeconds local) const {
    UtcSeconds guess = local - offsetAt(local);
    return local - offsetAt(guess);
  }
};

// Checked against the system's zone rules in tests/host/tick_clock_test.cc.
const Zone kNewYork{"New York",
                    -5 * kHour,
                    {{"2027-03-14T07:00:00Z", -4 * kHour}, {"2027-11-07T06:00:00Z", -5 * kHour}}};
const Zone kChatham{
    "Chatham",
    13 * kHour + 2700,
    {{"2027-04-03T14:00:00Z", 12 * kHour + 2700}, {"2027-09-25T14:00:00Z", 13 * kHour + 2700}}};
const Zone kLordHowe{
    "Lord Howe",
    11 * kHour,
    {{"2027-04-03T15:00:00Z", 10 * kHour + 1800}, {"2027-10-02T15:30:00Z", 11 * kHour}}};

// Daily runs at one local time of day, each off by the seconds of `jitter` (this run's, then
// the earlier runs' alternately), for the 40 days before the local date of this run.
struct DailyRuns {
  std::vector<UtcSeconds> earlier;  // index 39 - k: the run k + 1 days ago
  UtcSeconds now;
};

DailyRuns dailyRuns(const Zone& zone, const char* localNow, int64_t jitterNow,
                    std::pair<int64_t, int64_t> jitterEarlier) {
  DailyRuns runs;
  const UtcSeconds local = at(localNow);
  runs.now = zone.instantOf(local) + jitterNow;
  for (int back = 40; back >= 1; --back) {
    const int64_t jitter = back % 2 ? jitterEarlier.first : jitterEarlier.second;
    runs.earlier.push_back(zone.instantOf(local - back * kSecondsPerDay) + jitter);
  }
  return runs;
}

TEST(PeriodWindow, DailyRunsRankExactlyNDaysAcrossDaylightSavingChangesAndJitter) {
  const struct {
    const Zone& zone;
    std::vector<const char*> localNows;  // local times of this run, "as if UTC"
  } zones[] = {
      // Spring forward on 03-14 and fall back on 11-07, 02:00 local.
      {kNewYork,
       {"2027-03-14T04:15:05Z", "2027-03-15T04:15:05Z", "2027-03-20T04:15:05Z",
        "2027-03-21T04:15:05Z", "2027-03-22T04:15:05Z", "2027-04-13T04:15:05Z",
        "2027-11-07T04:15:05Z", "2027-11-08T04:15:05Z", "2027-11-14T04:15:05Z",
        "2027-11-07T01:30:00Z", "2027-11-08T01:30:00Z", "2027-03-15T02:30:00Z"}},
      // +13:45 back to +12:45 on 04-04 at 03:45, forward again on 09-26 at 02:45.
      {kChatham,
       {"2027-04-04T04:15:05Z", "2027-04-05T04:15:05Z", "2027-04-11T04:15:05Z",
        "2027-09-26T04:15:05Z", "2027-09-27T04:15:05Z", "2027-10-03T04:15:05Z",
        "2027-04-04T03:15:00Z", "2027-09-27T03:00:00Z"}},
      // Half an hour: +11:00 back to +10:30 on 04-04 at 02:00, forward on 10-03 at 02:00.
      {kLordHowe,
       {"2027-04-04T04:15:05Z", "2027-04-10T04:15:05Z", "2027-04-11T04:15:05Z",
        "2027-10-03T04:15:05Z", "2027-10-10T04:15:05Z", "2027-10-04T02:15:00Z",
        "2027-04-04T01:45:00Z"}},
  };
  // This run's jitter and the earlier runs' (alternating), in seconds: the earlier runs one
  // second later or earlier in their minute, waits of minutes for the lock, runs that waited
  // hours. Past eleven hours the change's own hour decides the day, so those cases take only the
  // runs at 04:15:05, a local time no change skips or repeats.
  const struct {
    int64_t now;
    std::pair<int64_t, int64_t> earlier;
    bool atAnUnambiguousTime = false;
  } jitters[] = {
      {0, {0, 0}},
      {0, {1, 1}},
      {1, {0, 0}},
      {0, {-1, -1}},
      {-300, {420, 420}},
      {420, {-300, -300}},
      {0, {600, -600}},
      {0, {5 * kHour, -5 * kHour}},
      {0, {11 * kHour + 900, 11 * kHour + 900}, true},
      {0, {-11 * kHour - 900, -11 * kHour - 900}, true},
  };
  for (const auto& z : zones) {
    for (const char* localNow : z.localNows) {
      for (const auto& jitter : jitters) {
        if (jitter.atAnUnambiguousTime && !std::string(localNow).ends_with("T04:15:05Z")) continue;
        const DailyRuns runs = dailyRuns(z.zone, localNow, jitter.now, jitter.earlier);
        for (int days : {1, 7, 30}) {
          SCOPED_TRACE(std::string(z.zone.name) + " at " + localNow + ", jitter " +
                       std::to_string(jitter.now) + " / " + std::to_string(jitter.earlier.first) +
                       " " + std::to_string(jitter.earlier.second) + ", days " +
                       std::to_string(days));
          const PeriodWindow window =
              doorrpt::periodWindow(runs.earlier, runs.now, days, z.zone.function());
          const size_t first = runs.earlier.size() - static_cast<size_t>(days);
          EXPECT_EQ(window.start, first);
          EXPECT_EQ(window.daysCovered, days);
          ASSERT_EQ(window.bounds.size(), static_cast<size_t>(days) + 1);
          for (size_t i = 0; i < static_cast<size_t>(days); ++i)
            EXPECT_EQ(window.bounds[i], first + i) << "bound " << i;
          EXPECT_EQ(window.bounds.back(), runs.earlier.size());
        }
      }
    }
  }
}

TEST(PeriodWindow, HistoriesThatAreNotDailyRuns) {
  const UtcSeconds now = at("2027-01-08T09:15:05Z");
  const auto daysAgo = [&](double d) { return now - static_cast<UtcSeconds>(d * kSecondsPerDay); };
  const struct {
    const char* what;
    std::vector<UtcSeconds> runs;
    int days;
    std::optional<size_t> start;
    int daysCovered;
    std::vector<std::optional<size_t>> bounds;  // without the last, this run
  } cases[] = {
      {"no earlier run", {}, 3, std::nullopt, 0, {std::nullopt, std::nullopt, std::nullopt}},
      {"a history shorter than N starts at its oldest run and says how many days it covers",
       {daysAgo(3), daysAgo(2), daysAgo(1)},
       7,
       0,
       3,
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, 1, 2}},
      {"a history of one run earlier today covers no whole day",
       {daysAgo(0.25)},
       2,
       0,
       0,
       {std::nullopt, std::nullopt}},
      {"no run on the start day: the next day's, never the day before's",
       {daysAgo(4), daysAgo(2), daysAgo(1)},
       3,
       1,
       2,
       {std::nullopt, 1, 2}},
      {"a day without a run leaves its bound empty",
       {daysAgo(3), daysAgo(1)},
       3,
       0,
       3,
       {0, std::nullopt, 1}},
      {"hourly runs: the one nearest N days ago",
       {daysAgo(2) - 2 * kHour, daysAgo(2) - kHour + 60, daysAgo(2) + 1800 - 1,
        daysAgo(2) + 2 * kHour, daysAgo(1) - 1200, daysAgo(1) + 1100},
       2,
       2,
       2,
       {2, 5}},
      {"two runs as near: the older, so the window is not short",
       {daysAgo(1) - 6 * kHour, daysAgo(1) + 6 * kHour},
       1,
       0,
       1,
       {0}},
      {"every run more than half a day before its time: the newest, for the whole window",
       {daysAgo(3), daysAgo(1) - 12 * kHour - 1},
       1,
       1,
       1,
       {std::nullopt}},
  };
  const ZoneOffset utc = [](UtcSeconds) { return int64_t{0}; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PeriodWindow window = doorrpt::periodWindow(c.runs, now, c.days, utc);
    EXPECT_EQ(window.start, c.start);
    EXPECT_EQ(window.daysCovered, c.daysCovered);
    std::vector<std::optional<size_t>> bounds = c.bounds;
    bounds.push_back(c.runs.size());
    EXPECT_EQ(window.bounds, bounds);
  }
}

// The runs NearbyRuns keeps give every window the same start, days and bounds as all the runs,
// whatever their rhythm: hourly runs with the odd gap, then daily ones, across a change.
TEST(PeriodWindow, TheNearbyRunsChooseAsAllTheRunsDo) {
  const UtcSeconds now = kNewYork.instantOf(at("2027-03-20T04:15:05Z"));
  std::vector<UtcSeconds> runs;
  for (UtcSeconds t = now - 40 * kSecondsPerDay; t < now - 10 * kSecondsPerDay; t += 3533)
    if ((t / 3533) % 7 != 0) runs.push_back(t);  // every seventh hour missed
  for (int back = 10; back >= 1; --back)
    runs.push_back(kNewYork.instantOf(at("2027-03-20T04:15:05Z") - back * kSecondsPerDay) +
                   (back % 3) * 600);
  doorrpt::NearbyRuns nearby(now, 45, kNewYork.function());
  for (size_t i = 0; i < runs.size(); ++i) nearby.add(runs[i], i);
  nearby.finish();
  EXPECT_LT(nearby.times().size(), runs.size() / 4);
  const auto timesOf = [](const PeriodWindow& w, std::span<const UtcSeconds> times) {
    std::vector<std::optional<UtcSeconds>> out{w.start ? std::optional(times[*w.start])
                                                       : std::nullopt};
    for (const auto& b : w.bounds)
      out.push_back(b && *b < times.size() ? std::optional(times[*b]) : std::nullopt);
    return out;
  };
  for (int days : {1, 2, 7, 10, 11, 30, 39, 40, 41, 45}) {
    SCOPED_TRACE(days);
    const PeriodWindow all = doorrpt::periodWindow(runs, now, days, kNewYork.function());
    const PeriodWindow kept = doorrpt::periodWindow(nearby.times(), now, days, kNewYork.function());
    EXPECT_EQ(timesOf(kept, nearby.times()), timesOf(all, runs));
    EXPECT_EQ(kept.daysCovered, all.daysCovered);
    // And where its lines begin.
    if (all.start) {
      EXPECT_EQ(nearby.offsets()[*kept.start], *all.start);
    }
  }
}

TEST(PeriodWindow, EachDayIsNamedByTheLocalDateItEndsOn) {
  // 04:15 in Chatham on 2027-04-04 is 2027-04-03 in UTC; the last day is the run's own date.
  const UtcSeconds now = kChatham.instantOf(at("2027-04-05T04:15:00Z"));
  const PeriodWindow window = doorrpt::periodWindow({}, now, 3, kChatham.function());
  EXPECT_EQ(window.dates, (std::vector<std::string>{"2027-04-03", "2027-04-04", "2027-04-05"}));
}

TEST(PeriodWindow, LocalTimeInIso8601WithTheOffset) {
  const UtcSeconds t = at("2027-03-14T07:00:00Z");
  const struct {
    int64_t offset;
    const char* text;
  } cases[] = {
      {0, "2027-03-14T07:00:00+00:00"},
      {-4 * kHour, "2027-03-14T03:00:00-04:00"},
      {-5 * kHour - 1800, "2027-03-14T01:30:00-05:30"},
      {12 * kHour + 2700, "2027-03-14T19:45:00+12:45"},
      {13 * kHour + 2700, "2027-03-14T20:45:00+13:45"},
  };
  for (const auto& c : cases) EXPECT_EQ(doorrpt::localIsoText(t, c.offset), c.text);
}

}  // namespace
