#include "host/output_stream.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/write_target.h"

namespace platform {

namespace {

// A descriptor opened with O_NONBLOCK, so that the open did not wait for the other end of a
// FIFO or for a device, made to block as usual from here on.
void blockAsUsual(int fd) {
  int now = ::fcntl(fd, F_GETFL);
  if (now >= 0) ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
}

// open(2) that never waits for the other end of a FIFO or for a device. -1 with errno on
// failure.
int openWithoutWaiting(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) blockAsUsual(fd);
  return fd;
}

}  // namespace

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

int InputFile::open(const std::string& path) {
  if (fd_ >= 0) ::close(fd_);
  bounded_ = false;
  fd_ = openWithoutWaiting(path, O_RDONLY);
  if (fd_ < 0) return errno;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return 0;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (S_ISREG(st.st_mode)) {
    bounded_ = true;
    left_ = static_cast<uint64_t>(st.st_size);
  }
  return 0;
}

int InputFile::read(char* buffer, size_t size, size_t& got) {
  got = 0;
  if (fd_ < 0) return EBADF;
  if (bounded_ && left_ < size) size = static_cast<size_t>(left_);
  if (size == 0) return 0;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) {
      got = static_cast<size_t>(n);
      if (bounded_) left_ -= got;
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

PathKind kindOf(const std::string& path) {
  struct stat st;
  if (::stat(path.empty() ? "." : path.c_str(), &st) != 0) return PathKind::Missing;
  return S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::File;
}

int checkReadable(const std::string& path) {
  int fd = openWithoutWaiting(path, O_RDONLY);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

int OutputStream::open(const std::string& path, bool append) {
  if (owned_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  owned_ = false;
  WriteTarget target;
  if (FileFailure f = findWriteTarget(realSyscalls(), path, target)) return f.err;
  int flags =
      O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  SysResult r = openWriteTarget(realSyscalls(), target, flags, 0666);
  if (!r.ok()) return r.err;
  fd_ = static_cast<int>(r.value);
  owned_ = true;
  blockAsUsual(fd_);
  struct stat st;
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  return 0;
}

OutputStream::OutputStream(OutputStream&& other) noexcept : fd_(other.fd_), owned_(other.owned_) {
  other.fd_ = -1;
  other.owned_ = false;
}

OutputStream& OutputStream::operator=(OutputStream&& other) noexcept {
  if (this != &other) {
    if (owned_ && fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    owned_ = other.owned_;
    other.fd_ = -1;
    other.owned_ = false;
  }
  return *this;
}

OutputStream::~OutputStream() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

int OutputStream::write(std::string_view bytes) {
  if (fd_ < 0) return EBADF;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

int OutputStream::close() {
  if (!owned_ || fd_ < 0) return 0;
  int err = ::close(fd_) == 0 || errno == EINTR ? 0 : errno;
  fd_ = -1;
  owned_ = false;
  return err;
}

bool OutputStream::isTerminal() const {
  return fd_ >= 0 && ::isatty(fd_) == 1;
}

int OutputStream::screenColumns() const {
  struct winsize ws = {};
  if (fd_ >= 0 && ::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_col < 80) return 40;
  return 80;
}

bool standardInputIsTerminal() {
  return ::isatty(0) == 1;
}

}  // namespace platform
