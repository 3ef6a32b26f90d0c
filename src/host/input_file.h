// Files read from their start: the interpreter's in blocks of its choosing, a channel's by its
// own offsets; and what a host path names. Failures come back as errno values, for
// dosErrorOf (host/dos_directory.h). Every call goes through the caller's Syscalls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/syscalls.h"
#include "host/write_target.h"

namespace host {

// A file read from its start in blocks of the caller's size, so that memory does not grow with
// the file. Opened without waiting (openWithoutWaiting): a FIFO without a writer is empty. A
// regular file is read up to the size it had when it was opened and no further, so that reading
// a file into itself (`type a.txt >> a.txt`) ends.
class InputFile {
 public:
  explicit InputFile(Syscalls& sys = realSyscalls()) : sys_(sys) {}
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The file at host path `path`; EISDIR for a directory. 0 or an errno.
  int open(const std::string& path);
  // Up to `size` bytes into `buffer`; `got` is 0 at the end. 0 or an errno.
  int read(char* buffer, size_t size, size_t& got);

 private:
  Syscalls& sys_;
  int fd_ = -1;
  bool bounded_ = false;  // a regular file: `left_` is what remains of its size at the open
  uint64_t left_ = 0;
};

// A small file of the program's own, read whole in one go: a regular file only, opened without
// waiting (a FIFO without a writer is refused at once, never waited for).
enum class WholeFile {
  Read,        // `bytes` holds the whole file
  Missing,     // no such file (ENOENT): `bytes` is empty
  NotRegular,  // a directory, a FIFO, a device or a socket, opened and not read
  Failed,      // the open or a read failed: see `failure`
};
// Reads the file at host path `path` (symbolic links followed) into `bytes`.
WholeFile readWholeFile(Syscalls& sys, const std::string& path, std::string& bytes,
                        FileFailure& failure);

// What host path `path` names (symbolic links followed).
enum class PathKind { Missing, File, Directory };
PathKind kindOf(const std::string& path, Syscalls& sys = realSyscalls());

// 0 when the file at `path` exists and can be opened for reading, else an errno.
int checkReadable(const std::string& path, Syscalls& sys = realSyscalls());

// Opens host path `path` for reading as an input channel does: never creating it and without
// taking it as a controlling terminal.
SysResult openInputFile(Syscalls& sys, const std::string& path);

}  // namespace host
