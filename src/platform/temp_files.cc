#include "platform/temp_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/fatal_signals.h"

namespace platform {

namespace {

// ---- The registry -------------------------------------------------------------------------
// A relative path is removed against the current directory of the moment; neither program
// changes its directory while it writes.

enum SlotState : int { kFree = 0, kFilling = 1, kLive = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  char path[kMaxTempPath];
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal hook reads the slot states");

Slot slots[kTempFileSlots];
std::atomic<bool> hookAdded{false};

// A temporary file and its registry entry change together under FatalSignalsHeld, so that the
// hook never sees a file without its entry or an entry for a file not ours.

// ---- Output files -------------------------------------------------------------------------

constexpr int kMaxLinkHops = 40;  // as the kernel's own limit on a path's links
constexpr int kMaxNameAttempts = 100;
constexpr size_t kSuffixDigits = 12;
// A host name holds at most 255 bytes: the point, the base, the point and the suffix.
constexpr size_t kMaxTempBase = 255 - 2 - kSuffixDigits;

// "dir/" of "dir/name" ("" for a name in the current directory).
std::string directoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Random hex digits. The name only needs to be unlikely to be taken: O_EXCL makes it unique.
std::string randomSuffix() {
  static std::mt19937_64 engine{(static_cast<uint64_t>(std::random_device{}()) << 32) ^
                                std::random_device{}() ^ static_cast<uint64_t>(::getpid())};
  uint64_t bits = engine();
  char digits[kSuffixDigits + 1];
  for (size_t i = 0; i < kSuffixDigits; ++i) {
    digits[i] = "0123456789abcdef"[bits & 15];
    bits >>= 4;
  }
  digits[kSuffixDigits] = '\0';
  return digits;
}

// Follows `path` through symbolic links to the entry they end at. `exists` tells whether that
// entry exists; a dangling link ends at the entry it names, which is then created.
FileFailure followLinks(Syscalls& sys, const std::string& path, std::string& target,
                        struct stat& st, bool& exists) {
  target = path;
  exists = false;
  for (int hops = 0;; ++hops) {
    SysResult r = sys.lstat(target.c_str(), &st);
    if (!r.ok()) {
      // A missing entry is a new file; a missing directory shows when it is created.
      if (r.err == ENOENT) return {};
      return {r.err, IoOp::Open, target};
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      return {};
    }
    if (hops == kMaxLinkHops) return {ELOOP, IoOp::Open, path};
    char link[PATH_MAX];
    r = sys.readlink(target.c_str(), link, sizeof link);
    if (!r.ok()) return {r.err, IoOp::Open, target};
    if (static_cast<size_t>(r.value) >= sizeof link) return {ENAMETOOLONG, IoOp::Open, target};
    std::string next(link, static_cast<size_t>(r.value));
    target = next[0] == '/' ? next : directoryOf(target) + next;
  }
}

// Creates and registers a new temporary file beside `target`.
FileFailure createTemp(Syscalls& sys, const std::string& target, unsigned mode, OutputFile& out) {
  std::string prefix = directoryOf(target) + "." + nameOf(target).substr(0, kMaxTempBase) + ".";
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    std::string temp = prefix + randomSuffix();
    FatalSignalsHeld held;
    int slot = registerTempFile(temp.c_str());
    if (slot < 0) return {temp.size() >= kMaxTempPath ? ENAMETOOLONG : EMFILE, IoOp::Open, target};
    SysResult fd = sys.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    if (!fd.ok()) {
      unregisterTempFile(slot);
      if (fd.err == EEXIST) continue;
      return {fd.err, IoOp::Open, target};
    }
    out = {static_cast<int>(fd.value), target, temp, slot};
    return {};
  }
  return {EEXIST, IoOp::Open, target};
}

}  // namespace

FileFailure openOutputFile(Syscalls& sys, const std::string& path, OutputFile& out,
                           int newFileMode) {
  out = {};
  if (path.empty()) return {ENOENT, IoOp::Open, path};
  std::string target;
  struct stat st = {};
  bool exists = false;
  if (FileFailure f = followLinks(sys, path, target, st, exists)) return f;

  if (!exists) {
    if (newFileMode == kUmaskedMode) return createTemp(sys, target, 0666, out);
    // Set after the creation, which the umask restricts.
    if (FileFailure f = createTemp(sys, target, 0600, out)) return f;
    SysResult r = sys.fchmod(out.fd, static_cast<unsigned>(newFileMode));
    if (!r.ok()) {
      discardOutputFile(sys, out);
      return {r.err, IoOp::Write, target};
    }
    return {};
  }

  // The check of the existing target: never truncating, never blocking on a FIFO or device.
  SysResult check = sys.open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (!check.ok()) return {check.err, IoOp::Open, target};
  int fd = static_cast<int>(check.value);
  SysResult r = sys.fstat(fd, &st);
  if (!r.ok()) {
    sys.close(fd);
    return {r.err, IoOp::Open, target};
  }
  if (!S_ISREG(st.st_mode)) {
    // Written directly, with blocking writes from here on.
    r = sys.fcntl(fd, F_GETFL, 0);
    if (r.ok()) r = sys.fcntl(fd, F_SETFL, static_cast<int>(r.value) & ~O_NONBLOCK);
    if (!r.ok()) {
      sys.close(fd);
      return {r.err, IoOp::Open, target};
    }
    out = {fd, target, std::string(), -1};
    return {};
  }
  sys.close(fd);
  if ((st.st_mode & S_IWUSR) == 0) return {EACCES, IoOp::Open, target};

  if (FileFailure f = createTemp(sys, target, 0600, out)) return f;
  // The owner where this user may give it (the group alone, failing that); the mode after,
  // since a change of owner clears the set-user and set-group bits.
  if (!sys.fchown(out.fd, st.st_uid, st.st_gid).ok())
    sys.fchown(out.fd, static_cast<unsigned>(-1), st.st_gid);
  r = sys.fchmod(out.fd, st.st_mode & 07777);
  if (!r.ok()) {
    discardOutputFile(sys, out);
    return {r.err, IoOp::Write, target};
  }
  return {};
}

FileFailure commitOutputFile(Syscalls& sys, OutputFile& out) {
  FileFailure failure;
  if (out.temp.empty()) {
    SysResult r = sys.close(out.fd);
    if (!r.ok()) failure = {r.err, IoOp::Close, out.target};
    out = {};
    return failure;
  }
  SysResult r = sys.fsync(out.fd);
  if (!r.ok()) failure = {r.err, IoOp::Write, out.target};
  // A file system that writes late may report its failure only now.
  r = sys.close(out.fd);
  out.fd = -1;
  if (!r.ok() && !failure) failure = {r.err, IoOp::Write, out.target};
  if (!failure) {
    FatalSignalsHeld held;
    r = sys.rename(out.temp.c_str(), out.target.c_str());
    if (r.ok()) {
      unregisterTempFile(out.slot);
      out = {};
      return {};
    }
    failure = {r.err, IoOp::Write, out.target};
  }
  discardOutputFile(sys, out);
  return failure;
}

void discardOutputFile(Syscalls& sys, OutputFile& out) {
  if (out.fd >= 0) sys.close(out.fd);
  if (!out.temp.empty()) {
    // Removed before its entry goes, so that a signal in between still finds it.
    sys.unlink(out.temp.c_str());
    unregisterTempFile(out.slot);
  }
  out = {};
}

SysResult openInputFile(Syscalls& sys, const std::string& path) {
  if (path.empty()) return {-1, ENOENT};
  return sys.open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
}

int registerTempFile(const char* path) {
  size_t length = std::strlen(path);
  if (length >= kMaxTempPath) return -1;
  if (!hookAdded.exchange(true)) addFatalSignalHook(removeRegisteredTempFiles);
  for (int i = 0; i < kTempFileSlots; ++i) {
    int expected = kFree;
    if (slots[i].state.compare_exchange_strong(expected, kFilling)) {
      std::memcpy(slots[i].path, path, length + 1);
      slots[i].state.store(kLive);
      return i;
    }
  }
  return -1;
}

void unregisterTempFile(int slot) {
  if (slot >= 0 && slot < kTempFileSlots) slots[slot].state.store(kFree);
}

void removeRegisteredTempFiles() {
  for (Slot& slot : slots)
    if (slot.state.load() == kLive) ::unlink(slot.path);
}

}  // namespace platform
