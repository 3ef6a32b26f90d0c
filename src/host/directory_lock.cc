#include "host/directory_lock.h"

#include <fcntl.h>

namespace host {

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) sys_.close(fd_);
}

int DirectoryLock::open(const std::string& path) {
  if (fd_ >= 0) return 0;
  SysResult fd = sys_.open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!fd.ok()) return fd.err;
  fd_ = static_cast<int>(fd.value);
  return 0;
}

int DirectoryLock::lock(WaitBound& bound) {
  if (held_) return 0;
  if (int err = lockWithin(sys_, fd_, bound)) return err;
  held_ = true;
  return 0;
}

}  // namespace host
