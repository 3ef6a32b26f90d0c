#include "host/tick_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using host::ticksAt;
using host::tickStart;

TEST(TickClock, TicksAreFloorOfSecondsTimes1193180Over65536) {
  EXPECT_EQ(ticksAt(0), 0u);
  EXPECT_EQ(ticksAt(54925493), 0u);  // one tick is 54,925,493.2 ns
  EXPECT_EQ(ticksAt(54925494), 1u);
  EXPECT_EQ(ticksAt(1000000000), 18u);               // 18.2065 a second
  EXPECT_EQ(ticksAt(3600ull * 1000000000), 65543u);  // 65,543.3 an hour
  EXPECT_EQ(ticksAt(86400ull * 1000000000), 1573040u);
}

TEST(TickClock, EachTickStartsAtTheFirstNanosecondThatCountsIt) {
  for (uint64_t t : {1ull, 2ull, 17ull, 18ull, 65543ull, 1573040ull, 400000000ull}) {
    EXPECT_EQ(ticksAt(tickStart(t)), t) << t;
    EXPECT_EQ(ticksAt(tickStart(t) - 1), t - 1) << t;
  }
}

TEST(TickClock, NoOverflowAfterLongUptime) {
  // A year of uptime: nanoseconds x 1193180 is far past 2^64.
  uint64_t year = 365ull * 86400 * 1000000000;
  EXPECT_EQ(ticksAt(year), 574159614u);  // 365 x 86400 x 1193180 / 65536, rounded down
}

TEST(MonotonicTickClock, WaitingReturnsOnceTheCountHasChanged) {
  host::MonotonicTickClock clock;
  uint64_t before = clock.ticks();
  clock.waitForTickChange();
  EXPECT_GT(clock.ticks(), before);
  before = clock.ticks();
  clock.waitForTicks(3);
  EXPECT_GE(clock.ticks(), before + 3);
}

}  // namespace

// The time a run publishes: ISO 8601 to the second with the zone's offset, west of UTC too.
TEST(WallClock, Iso8601WithTheZonesOffset) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 4;
  t.tm_hour = 7;
  t.tm_min = 5;
  t.tm_sec = 9;
  const struct {
    long offset;
    const char* text;
  } cases[] = {
      {0, "2026-12-04T07:05:09+00:00"},      {3600, "2026-12-04T07:05:09+01:00"},
      {19800, "2026-12-04T07:05:09+05:30"},  {-12600, "2026-12-04T07:05:09-03:30"},
      {-36000, "2026-12-04T07:05:09-10:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::iso8601(t, c.offset), c.text) << c.offset;
}

// The zone's offset at an instant, from the system's zone rules: each side of the changes that
// the window tests of the report take as their zones.
TEST(WallClock, UtcOffsetAtAnInstantFollowsTheZonesChanges) {
  const struct {
    const char* zone;
    int64_t utc;  // seconds since 1970
    int64_t offset;
  } cases[] = {
      {"America/New_York", 1805007599, -5 * 3600},            // 2027-03-14T06:59:59Z
      {"America/New_York", 1805007600, -4 * 3600},            // 2027-03-14T07:00:00Z
      {"America/New_York", 1825567199, -4 * 3600},            // 2027-11-07T05:59:59Z
      {"America/New_York", 1825567200, -5 * 3600},            // 2027-11-07T06:00:00Z
      {"Pacific/Chatham", 1806760799, 13 * 3600 + 2700},      // 2027-04-03T13:59:59Z
      {"Pacific/Chatham", 1806760800, 12 * 3600 + 2700},      // 2027-04-03T14:00:00Z
      {"Pacific/Chatham", 1821880799, 12 * 3600 + 2700},      // 2027-09-25T13:59:59Z
      {"Pacific/Chatham", 1821880800, 13 * 3600 + 2700},      // 2027-09-25T14:00:00Z
      {"Australia/Lord_Howe", 1806764399, 11 * 3600},         // 2027-04-03T14:59:59Z
      {"Australia/Lord_Howe", 1806764400, 10 * 3600 + 1800},  // 2027-04-03T15:00:00Z
      {"Australia/Lord_Howe", 1822490999, 10 * 3600 + 1800},  // 2027-10-02T15:29:59Z
      {"Australia/Lord_Howe", 1822491000, 11 * 3600},         // 2027-10-02T15:30:00Z
  };
  const char* before = std::getenv("TZ");
  const std::string saved = before ? before : "";
  for (const auto& c : cases) {
    setenv("TZ", c.zone, 1);
    tzset();
    EXPECT_EQ(host::utcOffsetAt(c.utc), c.offset) << c.zone << " " << c.utc;
  }
  if (before)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
