// Files read from their start: the interpreter's in blocks of its choosing, a channel's by its
// own offsets; and what a host path names. Failures come back as FileFailure, for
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
  explicit InputFile(Syscalls& sys) : sys_(sys) {}
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The file at host path `path`; EISDIR for a directory.
  FileFailure open(const std::string& path);
  // Up to `size` bytes into `buffer`; `got` is 0 at the end.
  FileFailure read(char* buffer, size_t size, size_t& got);
  // The most bytes the reads can still give: what is left of a regular file's size at the
  // open; UINT64_MAX for any other file.
  uint64_t mostLeft() const { return bounded_ ? left_ : UINT64_MAX; }

 private:
  Syscalls& sys_;
  int fd_ = -1;
  bool bounded_ = false;  // a regular file: `left_` is what remains of its size at the open
  uint64_t left_ = 0;
  std::string path_;  // the file opened, for failures
};

// A regular file of the program's own, read in blocks from any offset and never past the size
// it had when it was opened: a file that grows meanwhile is read to that size, and one that
// says it holds nothing and blocks in its reads (procfs's /proc/kmsg, a "regular file" of size
// 0) is never read at all. It is reached as a write target is (findWriteTarget): run as root,
// through no symbolic link root does not own, refused at that link with EACCES whether or not
// what it points to exists, so that the refusal tells nothing of a path only root may see.
// Opened without waiting, and only a regular file is read: anything else is refused unread.
class SizedFile {
 public:
  enum Opening {
    Opened,      // readAt reads it
    Missing,     // no such file (ENOENT), nor a directory on its way
    NotRegular,  // a directory, a FIFO, a device or a socket, opened and not read
    Failed,      // see the failure
  };
  explicit SizedFile(Syscalls& sys) : sys_(&sys) {}
  SizedFile(SizedFile&& other) noexcept;
  SizedFile& operator=(SizedFile&& other) noexcept;
  ~SizedFile();
  SizedFile(const SizedFile&) = delete;
  SizedFile& operator=(const SizedFile&) = delete;

  // The file at host path `path`, symbolic links followed as above.
  Opening open(const std::string& path, FileFailure& failure);
  // Its size when it was opened.
  uint64_t size() const { return size_; }
  const std::string& path() const { return path_; }
  Syscalls& syscalls() const { return *sys_; }
  // Up to `size` bytes from `offset` into `buffer`, never past size(); `got` is 0 there (or
  // where the file now ends).
  FileFailure readAt(uint64_t offset, char* buffer, size_t size, size_t& got);

 private:
  void close();
  Syscalls* sys_;
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string path_;
};

// What host path `path` names (symbolic links followed).
enum class PathKind { Missing, File, Directory };
PathKind kindOf(Syscalls& sys, const std::string& path);

// Fails unless the file at `path` exists and can be opened for reading.
FileFailure checkReadable(Syscalls& sys, const std::string& path);

// Opens host path `path` for reading as an input channel does: never creating it and without
// taking it as a controlling terminal. `fd` is the descriptor opened, the caller's to close.
FileFailure openInputFile(Syscalls& sys, const std::string& path, int& fd);

}  // namespace host
