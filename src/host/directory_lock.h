// The exclusive lock a run holds on the directory it works in, so that two runs in the same
// directory never share its files: flock(2) on the directory itself, so no lock file is made.
// A second holder waits until the first lets go, for at most its bound; the kernel lets go for
// a process however it ends, SIGKILL included, so a killed run never leaves the directory
// locked. Anyone who may read the directory may lock it too: a wait past the bound is the
// run's failure, never a run that waits for ever. Through the holder's Syscalls.
#pragma once

#include <string>

#include "host/bounded_wait.h"
#include "host/syscalls.h"
#include "host/write_target.h"

namespace host {

class DirectoryLock {
 public:
  explicit DirectoryLock(Syscalls& sys) : sys_(sys) {}
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Opens directory `path` (for reading; child processes do not inherit the descriptor), to
  // be locked, or the open's failure.
  FileFailure open(const std::string& path);
  // Takes the lock of the directory opened, waiting while another holder has it until `bound`
  // passes; fails with EWOULDBLOCK past the bound, or the errno that kept it from being taken.
  FileFailure lock(WaitBound& bound);
  bool held() const { return held_; }
  // The directory's descriptor once opened, or -1.
  int fd() const { return fd_; }

 private:
  Syscalls& sys_;
  int fd_ = -1;
  bool held_ = false;
  std::string path_;  // the directory opened, for failures
};

}  // namespace host
