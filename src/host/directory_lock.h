// The exclusive lock a run holds on the directory it works in, so that two runs in the same
// directory never share its files: flock(2) on the directory itself, so no lock file is made.
// A second holder waits until the first lets go; the kernel lets go for a process however it
// ends, SIGKILL included, so a killed run never leaves the directory locked. Through the holder's
// Syscalls.
#pragma once

#include <string>

#include "host/syscalls.h"

namespace host {

class DirectoryLock {
 public:
  explicit DirectoryLock(Syscalls& sys = realSyscalls()) : sys_(sys) {}
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Takes the lock on directory `path`, waiting as long as another holder has it. 0 or the
  // errno that kept it from being taken. Child processes do not inherit the descriptor.
  int acquire(const std::string& path);
  bool held() const { return fd_ >= 0; }
  // The locked directory's descriptor (open for reading), or -1.
  int fd() const { return fd_; }

 private:
  Syscalls& sys_;
  int fd_ = -1;
};

}  // namespace host
