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

FileFailure OutputStream::open(const std::string& path, bool append) {
  if (owned_ && fd_ >= 0) sys_->close(fd_);
  fd_ = -1;
  owned_ = false;
  path_ = path;
  WriteTarget target;
  if (FileFailure f = findWriteTarget(*sys_, path, target)) return f;
  const int flags = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
  // A file this stream creates gets its bits after the creation, which the umask restricts;
  // one that appeared since the walk is opened as an existing one.
  SysResult fd = target.exists ? SysResult{-1, EEXIST}
                               : openWriteTarget(*sys_, target, flags | O_EXCL, kNewFileMode);
  const bool created = fd.ok();
  if (!created && fd.err == EEXIST) fd = openWriteTarget(*sys_, target, flags, kNewFileMode);
  if (!fd.ok()) return {fd.err, pc::IoOp::Open, path};
  fd_ = static_cast<int>(fd.value);
  owned_ = true;
  if (created) sys_->fchmod(fd_, kNewFileMode);
  struct stat st;
  if (sys_->fstat(fd_, &st).ok() && S_ISDIR(st.st_mode)) return {EISDIR, pc::IoOp::Open, path};
  return {};
}

OutputStream::OutputStream(OutputStream&& other) noexcept
    : sys_(other.sys_), fd_(other.fd_), owned_(other.owned_), path_(std::move(other.path_)) {
  other.fd_ = -1;
  other.owned_ = false;
}

OutputStream& OutputStream::operator=(OutputStream&& other) noexcept {
  if (this != &other) {
    if (owned_ && fd_ >= 0) sys_->close(fd_);
    sys_ = other.sys_;
    fd_ = other.fd_;
    owned_ = other.owned_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
    other.owned_ = false;
  }
  return *this;
}

OutputStream::~OutputStream() {
  if (owned_ && fd_ >= 0) sys_->close(fd_);
}

FileFailure OutputStream::write(std::string_view bytes) {
  if (fd_ < 0) return {EBADF, pc::IoOp::Write, path_};
  while (!bytes.empty()) {
    SysResult r = sys_->write(fd_, bytes.data(), bytes.size(), Syscalls::BrokenPipe::Signals);
    if (!r.ok()) return {r.err, pc::IoOp::Write, path_};
    if (r.value == 0) return {ENOSPC, pc::IoOp::Write, path_};
    bytes.remove_prefix(static_cast<size_t>(r.value));
  }
  return {};
}

FileFailure OutputStream::close() {
  if (!owned_ || fd_ < 0) return {};
  SysResult r = sys_->close(fd_);
  fd_ = -1;
  owned_ = false;
  if (!r.ok()) return {r.err, pc::IoOp::Close, path_};
  return {};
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
