#include "host/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>

namespace host {

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) sys_.close(fd_);
}

int DirectoryLock::acquire(const std::string& path) {
  if (fd_ >= 0) return 0;
  SysResult fd = sys_.open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!fd.ok()) return fd.err;
  SysResult r = sys_.flock(static_cast<int>(fd.value), LOCK_EX);
  if (!r.ok()) {
    sys_.close(static_cast<int>(fd.value));
    return r.err;
  }
  fd_ = static_cast<int>(fd.value);
  return 0;
}

}  // namespace host
