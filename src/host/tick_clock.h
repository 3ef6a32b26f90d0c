// The PC timer's tick count, 1193180 / 65536 ticks a second, taken from the monotonic clock;
// and the wall clock's time of day, for what a run publishes and the times DIR shows.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace host {

class TickClock {
 public:
  virtual ~TickClock() = default;
  virtual uint64_t ticks() = 0;
  // Returns once the tick count has changed; sleeps until then, never spins.
  virtual void waitForTickChange() = 0;
  // Returns once the tick count stands `n` ticks on from now: a wait for each change, unless the
  // clock can sleep to the last one at once.
  virtual void waitForTicks(uint64_t n) {
    for (; n > 0; --n) waitForTickChange();
  }
};

// floor(monotonic seconds x 1193180 / 65536).
class MonotonicTickClock final : public TickClock {
 public:
  uint64_t ticks() override;
  void waitForTickChange() override;
  // One sleep to the first nanosecond of the tick `n` on, however many ticks that is.
  void waitForTicks(uint64_t n) override;
};

// The tick count at `nanoseconds` of the monotonic clock, and the first nanosecond of tick t.
uint64_t ticksAt(uint64_t nanoseconds);
uint64_t tickStart(uint64_t tick);

// The wall clock now, in seconds since 1970-01-01T00:00:00Z.
int64_t wallClockSeconds();

// The wall clock now, in the local time zone, as ISO 8601 to the second with the zone's offset
// from UTC: "2026-12-24T04:15:00+01:00".
std::string wallClockIso8601();

// The local time zone's offset east of UTC, in seconds, at the instant `utcSeconds` (0 when the
// system cannot say).
int64_t utcOffsetAt(int64_t utcSeconds);

// `local`, a local time whose zone lies `offsetSeconds` east of UTC, in that form.
std::string iso8601(const std::tm& local, long offsetSeconds);

// `seconds` since 1970-01-01T00:00:00Z in the local time zone; every field zero when the C
// library cannot convert it.
std::tm localTime(int64_t seconds);

}  // namespace host
