#include "platform/tick_clock.h"

#include <time.h>

#include <cerrno>

namespace platform {

namespace {

constexpr uint64_t kTimerHz = 1193180;      // the PC timer's input clock
constexpr uint64_t kCountsPerTick = 65536;  // the timer's full count: one tick
constexpr uint64_t kNanosPerSecond = 1000000000;
__extension__ typedef unsigned __int128 Wide;

uint64_t monotonicNanos() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * kNanosPerSecond + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

uint64_t ticksAt(uint64_t nanoseconds) {
  // 128-bit: nanoseconds x 1193180 passes 2^64 after about four hours of uptime.
  Wide scaled = static_cast<Wide>(nanoseconds) * kTimerHz;
  return static_cast<uint64_t>(scaled / (kCountsPerTick * kNanosPerSecond));
}

uint64_t tickStart(uint64_t tick) {
  Wide scaled = static_cast<Wide>(tick) * kCountsPerTick * kNanosPerSecond;
  return static_cast<uint64_t>((scaled + kTimerHz - 1) / kTimerHz);
}

uint64_t MonotonicTickClock::ticks() {
  return ticksAt(monotonicNanos());
}

void MonotonicTickClock::waitForTickChange() {
  waitForTicks(1);
}

void MonotonicTickClock::waitForTicks(uint64_t n) {
  uint64_t target = ticks() + n;
  uint64_t wake = tickStart(target);
  struct timespec until;
  until.tv_sec = static_cast<time_t>(wake / kNanosPerSecond);
  until.tv_nsec = static_cast<long>(wake % kNanosPerSecond);
  while (ticks() < target) {
    int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    if (rc != 0 && rc != EINTR) break;  // cannot sleep: the loop re-reads the clock
  }
}

}  // namespace platform
