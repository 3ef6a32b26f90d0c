#include "host/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace host {

InputFile::~InputFile() {
  if (fd_ >= 0) sys_.close(fd_);
}

FileFailure InputFile::open(const std::string& path) {
  if (fd_ >= 0) sys_.close(fd_);
  fd_ = -1;
  bounded_ = false;
  path_ = path;
  SysResult fd = openWithoutWaiting(sys_, AT_FDCWD, path.c_str(), O_RDONLY);
  if (!fd.ok()) return {fd.err, pc::IoOp::Open, path};
  fd_ = static_cast<int>(fd.value);
  struct stat st;
  if (!sys_.fstat(fd_, &st).ok()) return {};
  if (S_ISDIR(st.st_mode)) return {EISDIR, pc::IoOp::Open, path};
  if (S_ISREG(st.st_mode)) {
    bounded_ = true;
    left_ = static_cast<uint64_t>(st.st_size);
  }
  return {};
}

FileFailure InputFile::read(char* buffer, size_t size, size_t& got) {
  got = 0;
  if (fd_ < 0) return {EBADF, pc::IoOp::Read, path_};
  if (bounded_ && left_ < size) size = static_cast<size_t>(left_);
  if (size == 0) return {};
  SysResult r = sys_.read(fd_, buffer, size);
  if (!r.ok()) return {r.err, pc::IoOp::Read, path_};
  got = static_cast<size_t>(r.value);
  if (bounded_) left_ -= got;
  return {};
}

SizedFile::SizedFile(SizedFile&& other) noexcept
    : sys_(other.sys_),
      fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      path_(std::move(other.path_)) {}

SizedFile& SizedFile::operator=(SizedFile&& other) noexcept {
  if (this != &other) {
    close();
    sys_ = other.sys_;
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    path_ = std::move(other.path_);
  }
  return *this;
}

SizedFile::~SizedFile() {
  close();
}

void SizedFile::close() {
  if (fd_ >= 0) sys_->close(fd_);
  fd_ = -1;
}

SizedFile::Opening SizedFile::open(const std::string& path, FileFailure& failure) {
  close();
  size_ = 0;
  path_ = path;
  WriteTarget target;
  if (FileFailure f = findWriteTarget(*sys_, path, target)) {
    if (f.err == ENOENT) return Missing;
    failure = std::move(f);
    return Failed;
  }
  if (!target.exists) return Missing;
  SysResult opened = openWriteTarget(*sys_, target, O_RDONLY);
  if (!opened.ok()) {
    if (opened.err == ENOENT) return Missing;  // gone since it was found
    failure = {opened.err, pc::IoOp::Open, target.path};
    return Failed;
  }
  fd_ = static_cast<int>(opened.value);
  struct stat st;
  SysResult r = sys_->fstat(fd_, &st);
  if (!r.ok()) {
    close();
    failure = {r.err, pc::IoOp::Open, target.path};
    return Failed;
  }
  if (!S_ISREG(st.st_mode)) {
    close();
    return NotRegular;
  }
  size_ = static_cast<uint64_t>(st.st_size);
  return Opened;
}

FileFailure SizedFile::readAt(uint64_t offset, char* buffer, size_t size, size_t& got) {
  got = 0;
  if (fd_ < 0) return {EBADF, pc::IoOp::Read, path_};
  if (offset >= size_) return {};
  size = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
  SysResult r = sys_->pread(fd_, buffer, size, static_cast<int64_t>(offset));
  if (!r.ok()) return {r.err, pc::IoOp::Read, path_};
  got = static_cast<size_t>(r.value);
  return {};
}

PathKind kindOf(Syscalls& sys, const std::string& path) {
  struct stat st;
  if (!sys.fstatat(AT_FDCWD, path.empty() ? "." : path.c_str(), &st, 0).ok())
    return PathKind::Missing;
  return S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::File;
}

FileFailure checkReadable(Syscalls& sys, const std::string& path) {
  SysResult fd = openWithoutWaiting(sys, AT_FDCWD, path.c_str(), O_RDONLY);
  if (!fd.ok()) return {fd.err, pc::IoOp::Open, path};
  sys.close(static_cast<int>(fd.value));
  return {};
}

FileFailure openInputFile(Syscalls& sys, const std::string& path, int& fd) {
  if (path.empty()) return {ENOENT, pc::IoOp::Open, path};
  SysResult r = sys.open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (!r.ok()) return {r.err, pc::IoOp::Open, path};
  fd = static_cast<int>(r.value);
  return {};
}

}  // namespace host
