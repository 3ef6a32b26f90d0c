// The PC timer's tick count, 1193180 / 65536 ticks a second, taken from the monotonic clock.
#pragma once

#include <cstdint>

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

}  // namespace host
