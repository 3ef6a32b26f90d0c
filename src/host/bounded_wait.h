// Waits that end: a bound on the monotonic clock for what another process may hold for ever (a
// lock a board user took, a child that never ends), the pauses of a wait that looks again until
// then, and the flock(2) lock taken that way, with who holds it when the bound passes.
#pragma once

#include <cstdint>
#include <string>

#include "host/syscalls.h"

namespace host {

// The bound of a run's waits unless the sysop gives another: five minutes.
inline constexpr int kDefaultWaitSeconds = 300;

class WaitBound {
 public:
  // `seconds` from now.
  explicit WaitBound(int seconds);
  int seconds() const { return seconds_; }
  // What is left of it, in whole milliseconds rounded up; 0 once it has passed.
  int millisecondsLeft() const;
  // Sleeps until the next look: 1 ms at first, twice as long each time up to 100 ms, so a short
  // wait costs little and a long one wakes ten times a second; never past the bound. False,
  // without sleeping, once the bound has passed.
  bool pause();

 private:
  int seconds_;
  uint64_t deadline_;  // monotonic nanoseconds
  uint64_t step_;
};

// An exclusive flock(2) of the file open on `fd`, asked for without blocking and asked again at
// each pause of `bound` (so the waiter is no entry in the kernel's queue, and a signal finds it
// asleep, not inside the call). Fails with EWOULDBLOCK when the bound passed first, or the
// errno of a call that failed otherwise; the failure has no path, which only the caller knows.
FileFailure lockWithin(Syscalls& sys, int fd, WaitBound& bound);

// Who holds a flock(2) lock of the file open on `fd`, as /proc/locks shows it: "process 1234
// (doorrpt)", or empty when it cannot be known (no /proc, a lock of another kind). The number
// is the process that took the lock; one that has ended since may have passed it on to a child.
std::string lockHolder(Syscalls& sys, int fd);

}  // namespace host
