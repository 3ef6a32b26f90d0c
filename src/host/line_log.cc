#include "host/line_log.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "host/fatal_signals.h"

namespace host {

namespace {

// The line a fatal signal appends, for the hook, which may only make async-signal-safe calls:
// set up before `signalFd` names the log, never changed while it does.
std::atomic<int> signalFd{-1};
char signalLine[LineLog::kLongestSignalLine];
size_t signalLineSize = 0;

void appendSignalLine() {
  const int fd = signalFd.exchange(-1);
  if (fd < 0) return;
  char line[LineLog::kLongestSignalLine + 40];
  size_t n = signalLineSize;
  std::memcpy(line, signalLine, n);
  const int sig = fatalSignalNumber();
  char digits[12];
  size_t count = 0;
  for (unsigned v = static_cast<unsigned>(sig); count == 0 || v > 0; v /= 10)
    digits[count++] = static_cast<char>('0' + v % 10);
  while (count > 0) line[n++] = digits[--count];
  // The abbreviation is a look-up in the C library's table of names.
  if (const char* name = sigabbrev_np(sig)) {
    const size_t length = std::strlen(name);
    if (length < 24) {
      std::memcpy(line + n, " (SIG", 5);
      n += 5;
      std::memcpy(line + n, name, length);
      n += length;
      line[n++] = ')';
    }
  }
  line[n++] = '\n';
  [[maybe_unused]] const ssize_t written = ::write(fd, line, n);
}

}  // namespace

LineLog::~LineLog() {
  disarm();
  if (fd_ >= 0) sys_.close(fd_);
}

void LineLog::appendOnFatalSignal(std::string_view lineStart) {
  if (fd_ < 0) return;
  signalFd.store(-1);
  signalLineSize = std::min(lineStart.size(), kLongestSignalLine);
  std::memcpy(signalLine, lineStart.data(), signalLineSize);
  addFatalSignalHook(appendSignalLine);
  signalFd.store(fd_);
}

void LineLog::disarm() {
  int mine = fd_;
  if (mine >= 0) signalFd.compare_exchange_strong(mine, -1);
}

FileFailure LineLog::open(const std::string& path) {
  WriteTarget target;
  if (FileFailure f = findWriteTarget(sys_, path, target)) return f;
  // Refused before it is opened when it can be told already: opening a device may act on it.
  if (target.exists && !S_ISREG(target.st.st_mode)) return {kNotRegular, pc::IoOp::Open, path};
  SysResult fd = openWriteTarget(sys_, target, O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (!fd.ok()) return {fd.err, pc::IoOp::Open, target.path};
  struct stat st;
  SysResult r = sys_.fstat(static_cast<int>(fd.value), &st);
  if (!r.ok() || !S_ISREG(st.st_mode)) {
    sys_.close(static_cast<int>(fd.value));
    return {r.ok() ? kNotRegular : r.err, pc::IoOp::Open, target.path};
  }
  fd_ = static_cast<int>(fd.value);
  path_ = target.path;
  return {};
}

FileFailure LineLog::append(std::string_view line) {
  if (fd_ < 0) return {EBADF, pc::IoOp::Write, path_};
  std::string bytes(line);
  bytes += '\n';
  SysResult r = sys_.write(fd_, bytes.data(), bytes.size());
  if (!r.ok()) return {r.err, pc::IoOp::Write, path_};
  if (static_cast<size_t>(r.value) != bytes.size()) return {ENOSPC, pc::IoOp::Write, path_};
  return {};
}

}  // namespace host
