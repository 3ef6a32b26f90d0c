// Where the command interpreter's bytes go: a standard stream, or a file created or emptied for
// a redirection before a command runs; and what a stream is attached to. Failures come back as
// FileFailure, for dosErrorOf (host/dos_directory.h). Every call goes through the stream's
// Syscalls. A write to a pipe whose reader went away ends the process by SIGPIPE, as it ends any
// filter.
#pragma once

#include <string>
#include <string_view>

#include "host/syscalls.h"
#include "host/write_target.h"

namespace host {

class OutputStream {
 public:
  // Standard output or standard error, left open at the end.
  static OutputStream standard(Syscalls& sys, int fd) { return OutputStream(sys, fd, false); }
  // A stream not yet open.
  explicit OutputStream(Syscalls& sys) : sys_(&sys) {}
  // A file `open` creates is readable by everyone whatever the umask, as DOS files are (a BBS
  // running as another user reads the listing and the bulletins); an existing one keeps its
  // bits.
  static constexpr unsigned kNewFileMode = 0644;
  // Creates the file or empties it (`append` keeps its bytes and writes after them), found as
  // findWriteTarget finds it: run as root, a link root does not own is refused with EACCES,
  // and the file is opened without following a link swapped in after that, and without waiting
  // (openWithoutWaiting: a FIFO without a reader is ENXIO). On failure the stream is
  // unusable.
  FileFailure open(const std::string& path, bool append);

  OutputStream(OutputStream&& other) noexcept;
  OutputStream& operator=(OutputStream&& other) noexcept;
  ~OutputStream();

  // Every byte, or the failure (a full disk included).
  FileFailure write(std::string_view bytes);
  // Closes a file opened here, failing with a write the file system reports late. A
  // standard stream stays open.
  FileFailure close();
  bool isTerminal() const;
  // The PC screen width a terminal stands for: 80 when it is at least 80 wide, else 40.
  int screenColumns() const;

 private:
  OutputStream(Syscalls& sys, int fd, bool owned) : sys_(&sys), fd_(fd), owned_(owned) {}
  Syscalls* sys_;
  int fd_ = -1;
  bool owned_ = false;
  std::string path_;  // the file opened here, for failures
};

// True when standard input is a terminal (the interpreter then shows its prompt).
bool standardInputIsTerminal(Syscalls& sys);

}  // namespace host
