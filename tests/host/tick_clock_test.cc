#include "host/tick_clock.h"

#include <gtest/gtest.h>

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
