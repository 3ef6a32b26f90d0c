#include "host/tick_clock.h"

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace host {

namespace {

constexpr uint64_t kNanosPerSecond = 1000000000;
// A tick is 65536 x 10^9 / 1193180 ns; in lowest terms (both share 20) kTickNanos / kTickParts.
constexpr uint64_t kTickNanos = 3276800000000;
constexpr uint64_t kTickParts = 59659;
static_assert(kTickNanos * 1193180 == 65536 * kNanosPerSecond * kTickParts);

uint64_t monotonicNanos() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * kNanosPerSecond + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

// Exact in 64 bits: whole tick lengths are taken off first, so the product left over stays
// below 2^58 (nanoseconds x 1193180 alone passes 2^64 after about four hours of uptime).
uint64_t ticksAt(uint64_t nanoseconds) {
  return nanoseconds / kTickNanos * kTickParts + nanoseconds % kTickNanos * kTickParts / kTickNanos;
}

uint64_t tickStart(uint64_t tick) {
  const uint64_t rest = tick % kTickParts * kTickNanos;
  return tick / kTickParts * kTickNanos + (rest + kTickParts - 1) / kTickParts;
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

int64_t wallClockSeconds() {
  return static_cast<int64_t>(time(nullptr));
}

std::string wallClockIso8601() {
  const time_t now = time(nullptr);
  struct tm local {};
  if (localtime_r(&now, &local) == nullptr) {
    gmtime_r(&now, &local);
    return iso8601(local, 0);
  }
  return iso8601(local, local.tm_gmtoff);
}

std::tm localTime(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return std::tm{};
  return local;
}

int64_t utcOffsetAt(int64_t utcSeconds) {
  return localTime(utcSeconds).tm_gmtoff;
}

std::string iso8601(const std::tm& local, long offsetSeconds) {
  const long minutes = std::labs(offsetSeconds) / 60;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, offsetSeconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return buffer;
}

}  // namespace host
