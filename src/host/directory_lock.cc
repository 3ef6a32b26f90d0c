#include "host/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) ::close(fd_);
}

int DirectoryLock::acquire(const std::string& path) {
  if (fd_ >= 0) return 0;
  int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    ::close(fd);
    return err;
  }
  fd_ = fd;
  return 0;
}

}  // namespace platform
