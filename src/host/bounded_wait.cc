/*
 * Timed waiting, and the naming of a lock's holder. A WaitBound fixes its deadline once, when
 * made, and its pauses lengthen towards it; lockWithin alternates a non-blocking flock with those
 * pauses, so several locks taken with one bound share its remaining time and its grown step.
 * lockHolder stands apart from the wait: it matches the descriptor's device and inode against the
 * kernel's lock table.
 */
#include "host/bounded_wait.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <string_view>

namespace host {

namespace {

constexpr uint64_t kNanosPerSecond = 1000000000;
constexpr uint64_t kFirstStep = 1000000;      // 1 ms
constexpr uint64_t kLongestStep = 100000000;  // 100 ms

uint64_t monotonicNanos() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * kNanosPerSecond + static_cast<uint64_t>(ts.tv_nsec);
}

// The whole of a small file of /proc, read through the seam; empty when it cannot be read.
std::string procText(Syscalls& sys, const std::string& path) {
  std::string text;
  SysResult fd = sys.open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (!fd.ok()) return text;
  char block[4096];
  for (;;) {
    // Files of /proc give no usable size, so blocks are read until one comes back empty; an error
    // midway keeps the text before it.
    SysResult r = sys.read(static_cast<int>(fd.value), block, sizeof block);
    if (!r.ok() || r.value == 0) break;
    text.append(block, static_cast<size_t>(r.value));
  }
  sys.close(static_cast<int>(fd.value));
  return text;
}

}  // namespace

// Negative seconds count as 0: the deadline has then passed at once.
WaitBound::WaitBound(int seconds)
    : seconds_(seconds),
      deadline_(monotonicNanos() +
                static_cast<uint64_t>(seconds < 0 ? 0 : seconds) * kNanosPerSecond),
      step_(kFirstStep) {}

int WaitBound::millisecondsLeft() const {
  const uint64_t now = monotonicNanos();
  if (now >= deadline_) return 0;
  // Rounded up so that 0 means only "passed": 1 ns left gives (1 + 999999) / 1000000 = 1.
  return static_cast<int>((deadline_ - now + 999999) / 1000000);
}

bool WaitBound::pause() {
  const uint64_t now = monotonicNanos();
  if (now >= deadline_) return false;
  // With 30 ms left and a step of 64 ms, this sleeps 30 ms; the next step is 100 ms, since 128 is
  // capped.
  const uint64_t sleep = std::min(step_, deadline_ - now);
  step_ = std::min(step_ * 2, kLongestStep);
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(sleep / kNanosPerSecond);
  ts.tv_nsec = static_cast<long>(sleep % kNanosPerSecond);
  nanosleep(&ts, nullptr);  // cut short by a signal: the next look comes early
  return true;
}

FileFailure lockWithin(Syscalls& sys, int fd, WaitBound& bound) {
  for (;;) {
    // Tried before the bound is looked at, so even a passed bound gets one attempt.
    SysResult r = sys.flock(fd, LOCK_EX | LOCK_NB);
    if (r.ok()) return {};
    if (r.err != EWOULDBLOCK) return {r.err, pc::IoOp::Open, {}};
    if (!bound.pause()) return {EWOULDBLOCK, pc::IoOp::Open, {}};
  }
}

std::string lockHolder(Syscalls& sys, int fd) {
  struct stat st;
  if (!sys.fstat(fd, &st).ok()) return {};
  // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10989001 0 EOF"; a waiter's line has "->" after the
  // number. Read without streams, which would bring their locale tables into every start of
  // the program for this one rare look.
  const std::string text = procText(sys, "/proc/locks");
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    char kind[16], file[64];
    long long pid = 0;
    // In a waiter's line "->" lands in `kind` and the number meets "WRITE", so fewer than 3 fields
    // convert and it is skipped.
    if (std::sscanf(line.c_str(), "%*s %15s %*s %*s %lld %63s", kind, &pid, file) != 3 ||
        std::string_view(kind) != "FLOCK" || pid <= 0)
      continue;
    unsigned devMajor = 0, devMinor = 0;
    uintmax_t inode = 0;
    if (std::sscanf(file, "%x:%x:%" SCNuMAX, &devMajor, &devMinor, &inode) != 3) continue;
    // An inode number is unique only within its device, so all three must match.
    if (inode != st.st_ino || devMajor != major(st.st_dev) || devMinor != minor(st.st_dev))
      continue;
    std::string holder = "process " + std::to_string(pid);
    std::string name = procText(sys, "/proc/" + std::to_string(pid) + "/comm");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
    if (!name.empty()) holder += " (" + name + ")";
    return holder;
  }
  return {};
}

}  // namespace host
