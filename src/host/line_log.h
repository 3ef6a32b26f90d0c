// A file that whole lines are appended to, which processes running at once may share (runs of
// several boards writing one log). Each line goes in one write(2) on an O_APPEND descriptor:
// on a local file system the lines of processes writing together never mix or split (only a
// write the disk cuts short may leave part of a line). Only a regular file is written: a FIFO
// or a device, whose writes could wait without bound, is refused. A line prepared beforehand
// can be appended by a fatal signal's hook, to tell that the process ended so.
#pragma once

#include <string>
#include <string_view>

#include "host/syscalls.h"
#include "host/write_target.h"

namespace host {

class LineLog {
 public:
  // The `err` of open's failure for an entry that is not a regular file.
  static constexpr int kNotRegular = -1;

  explicit LineLog(Syscalls& sys) : sys_(sys) {}
  ~LineLog();
  LineLog(const LineLog&) = delete;
  LineLog& operator=(const LineLog&) = delete;

  // Opens host path `path` for appending, created (mode 0666 less the umask) when missing. It
  // is found as findWriteTarget finds it (run as root, a link root does not own is refused
  // with EACCES) and opened without waiting (openWithoutWaiting). On failure (its errno, or
  // kNotRegular) nothing is open.
  FileFailure open(const std::string& path);
  // `line` and a line feed in one write, or the failure (EBADF when nothing is open, ENOSPC
  // for a write cut short).
  FileFailure append(std::string_view line);

  // From now on until disarmed, a fatal signal (host/fatal_signals.h) appends one line:
  // `lineStart` (at most kLongestSignalLine bytes are kept), then the signal's number and name,
  // "1 (SIGHUP)". One log of the process at a time: a later call takes it over. Nothing when
  // no log is open.
  void appendOnFatalSignal(std::string_view lineStart);
  // No line on a fatal signal any more (also when the log goes).
  void disarm();

  static constexpr size_t kLongestSignalLine = 4000;

 private:
  Syscalls& sys_;
  int fd_ = -1;
  std::string path_;  // the log opened, for failures
};

}  // namespace host
