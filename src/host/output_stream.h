// The files and standard streams of the command interpreter: files read in blocks, output
// targets created or emptied before a command runs, and what a stream is attached to. Failures
// come back as errno values, for platform::dosErrorFromErrno.
//
// No file is opened in a way that can wait: a FIFO or a device is opened without blocking and
// only then made to wait as usual for its data. So a FIFO without a writer reads as empty at
// once, and a FIFO without a reader cannot be opened for output (ENXIO: the device is not ready).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A file read from its start in blocks of the caller's size, so that memory does not grow with
// the file. A regular file is read up to the size it had when it was opened and no further, so
// that reading a file into itself (`type a.txt >> a.txt`) ends.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The file at host path `path`; EISDIR for a directory. 0 or an errno.
  int open(const std::string& path);
  // Up to `size` bytes into `buffer`; `got` is 0 at the end. 0 or an errno.
  int read(char* buffer, size_t size, size_t& got);

 private:
  int fd_ = -1;
  bool bounded_ = false;  // a regular file: `left_` is what remains of its size at the open
  uint64_t left_ = 0;
};

// What host path `path` names (symbolic links followed).
enum class PathKind { Missing, File, Directory };
PathKind kindOf(const std::string& path);

// 0 when the file at `path` exists and can be opened for reading, else an errno.
int checkReadable(const std::string& path);

// A place bytes go to: a standard stream or a file opened for a redirection.
class OutputStream {
 public:
  // Standard output or standard error, left open at the end.
  static OutputStream standard(int fd) { return OutputStream(fd, false); }
  // Creates the file or empties it (`append` keeps its bytes and writes after them), found as
  // findWriteTarget finds it: run as root, a link root does not own is refused with EACCES,
  // and the file is opened without following a link swapped in after that.
  // 0 or an errno; on failure the stream is unusable.
  int open(const std::string& path, bool append);

  OutputStream() = default;
  OutputStream(OutputStream&& other) noexcept;
  OutputStream& operator=(OutputStream&& other) noexcept;
  ~OutputStream();

  // Every byte or an errno (a full disk included).
  int write(std::string_view bytes);
  // Closes a file opened here: 0 or the errno of a write the file system reports late. A
  // standard stream stays open.
  int close();
  bool isTerminal() const;
  // The PC screen width a terminal stands for: 80 when it is at least 80 wide, else 40.
  int screenColumns() const;

 private:
  OutputStream(int fd, bool owned) : fd_(fd), owned_(owned) {}
  int fd_ = -1;
  bool owned_ = false;
};

// True when standard input is a terminal (the interpreter then shows its prompt).
bool standardInputIsTerminal();

}  // namespace platform
