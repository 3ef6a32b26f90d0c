#include "host/output_stream.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>

#include <cerrno>

#include "host/write_target.h"

namespace host {

namespace {

bool isTerminalFd(Syscalls& sys, int fd) {
  struct termios settings;
  return fd >= 0 && sys.ioctl(fd, TCGETS, &settings).ok();
}

}  // namespace

int OutputStream::open(const std::string& path, bool append) {
  if (owned_ && fd_ >= 0) sys_->close(fd_);
  fd_ = -1;
  owned_ = false;
  WriteTarget target;
  if (FileFailure f = findWriteTarget(*sys_, path, target)) return f.err;
  const int flags = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
  // A file this stream creates gets its bits after the creation, which the umask restricts;
  // one that appeared since the walk is opened as an existing one.
  SysResult fd = target.exists ? SysResult{-1, EEXIST}
                               : openWriteTarget(*sys_, target, flags | O_EXCL, kNewFileMode);
  const bool created = fd.ok();
  if (!created && fd.err == EEXIST) fd = openWriteTarget(*sys_, target, flags, kNewFileMode);
  if (!fd.ok()) return fd.err;
  fd_ = static_cast<int>(fd.value);
  owned_ = true;
  if (created) sys_->fchmod(fd_, kNewFileMode);
  struct stat st;
  if (sys_->fstat(fd_, &st).ok() && S_ISDIR(st.st_mode)) return EISDIR;
  return 0;
}

OutputStream::OutputStream(OutputStream&& other) noexcept
    : sys_(other.sys_), fd_(other.fd_), owned_(other.owned_) {
  other.fd_ = -1;
  other.owned_ = false;
}

OutputStream& OutputStream::operator=(OutputStream&& other) noexcept {
  if (this != &other) {
    if (owned_ && fd_ >= 0) sys_->close(fd_);
    sys_ = other.sys_;
    fd_ = other.fd_;
    owned_ = other.owned_;
    other.fd_ = -1;
    other.owned_ = false;
  }
  return *this;
}

OutputStream::~OutputStream() {
  if (owned_ && fd_ >= 0) sys_->close(fd_);
}

int OutputStream::write(std::string_view bytes) {
  if (fd_ < 0) return EBADF;
  while (!bytes.empty()) {
    SysResult r = sys_->write(fd_, bytes.data(), bytes.size(), Syscalls::BrokenPipe::Signals);
    if (!r.ok()) return r.err;
    if (r.value == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<size_t>(r.value));
  }
  return 0;
}

int OutputStream::close() {
  if (!owned_ || fd_ < 0) return 0;
  SysResult r = sys_->close(fd_);
  fd_ = -1;
  owned_ = false;
  return r.ok() ? 0 : r.err;
}

bool OutputStream::isTerminal() const {
  return isTerminalFd(*sys_, fd_);
}

int OutputStream::screenColumns() const {
  struct winsize ws = {};
  if (fd_ >= 0 && sys_->ioctl(fd_, TIOCGWINSZ, &ws).ok() && ws.ws_col > 0 && ws.ws_col < 80)
    return 40;
  return 80;
}

bool standardInputIsTerminal(Syscalls& sys) {
  return isTerminalFd(sys, 0);
}

}  // namespace host
