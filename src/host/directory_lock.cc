#include "host/directory_lock.h"

#include <fcntl.h>

namespace host {

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) sys_.close(fd_);
}

FileFailure DirectoryLock::open(const std::string& path) {
  if (fd_ >= 0) return {};
  path_ = path;
  SysResult fd = sys_.open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!fd.ok()) return {fd.err, pc::IoOp::Open, path};
  fd_ = static_cast<int>(fd.value);
  return {};
}

FileFailure DirectoryLock::lock(WaitBound& bound) {
  if (held_) return {};
  if (FileFailure f = lockWithin(sys_, fd_, bound)) {
    f.path = path_;
    return f;
  }
  held_ = true;
  return {};
}

}  // namespace host
