// Real system calls with failures injected on request, for tests of the file code of both
// programs: the n-th call of one kind fails (or a signal is raised just before it), a number of
// writes, reads or syncs in a row fail, writes are made short; and a record of the writes and
// renames that went out.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/syscalls.h"

namespace testing_support {

// `fault` makes the n-th call of one kind fail, or raise a signal just before it is made.
class FaultSyscalls : public host::Syscalls {
 public:
  static constexpr int kAlways = 1 << 30;  // a count of failures that never runs out
  int writeErr = 0;                        // the next writeErrTimes writes fail with this errno
  int writeErrTimes = 0;
  bool halfWrites = false;  // writes take half the bytes asked
  int readErr = 0;          // the next readErrTimes reads (read or pread) fail with this errno
  int readErrTimes = 0;
  int fsyncErr = 0;
  int fsyncErrTimes = 0;
  struct Fault {
    std::string call;  // "open" (an openat of a file to read), "create" (an openat with O_CREAT),
                       // "write", "fsync", "close" (of a descriptor opened for writing),
                       // "linkat", "unlinkat", "renameat"
    int nth = 0;       // 1 for the first such call
    int err = 0;       // the errno it fails with, or 0
    int signal = 0;    // the signal raised before it, or 0
  } fault;
  std::function<void(const char* name, int flags)> beforeOpenat;  // runs before each openat
  std::vector<std::string> written;  // the bytes of each write that went out
  std::vector<std::string> renamedTo;

 protected:
  // True when this call is to fail with fault.err; raises fault.signal first when asked.
  bool faulted(const char* call) {
    if (fault.call != call || ++counts_[call] != fault.nth) return false;
    if (fault.signal != 0) ::kill(::getpid(), fault.signal);
    return fault.err != 0;
  }
  host::SysResult sysWrite(int fd, const void* buf, size_t count) override {
    if (faulted("write")) return {-1, fault.err};
    if (writeErrTimes > 0) {
      --writeErrTimes;
      return {-1, writeErr};
    }
    host::SysResult r = Syscalls::sysWrite(fd, buf, halfWrites ? count / 2 : count);
    if (r.ok()) written.emplace_back(static_cast<const char*>(buf), static_cast<size_t>(r.value));
    return r;
  }
  host::SysResult sysClose(int fd) override {
    if (writable_.erase(fd) != 0 && faulted("close")) {
      Syscalls::sysClose(fd);
      return {-1, fault.err};
    }
    return Syscalls::sysClose(fd);
  }
  host::SysResult sysOpenat(int dirFd, const char* name, int flags, unsigned mode) override {
    if ((flags & (O_ACCMODE | O_DIRECTORY | O_PATH)) == O_RDONLY && faulted("open"))
      return {-1, fault.err};
    if (beforeOpenat) beforeOpenat(name, flags);
    if ((flags & O_CREAT) != 0 && faulted("create")) return {-1, fault.err};
    host::SysResult r = Syscalls::sysOpenat(dirFd, name, flags, mode);
    if (r.ok() && (flags & O_ACCMODE) != O_RDONLY) writable_.insert(static_cast<int>(r.value));
    return r;
  }
  host::SysResult sysLinkat(int fromDir, const char* from, int toDir, const char* to) override {
    if (faulted("linkat")) return {-1, fault.err};
    return Syscalls::sysLinkat(fromDir, from, toDir, to);
  }
  host::SysResult sysRead(int fd, void* buf, size_t count) override {
    if (readFails()) return {-1, readErr};
    return Syscalls::sysRead(fd, buf, count);
  }
  host::SysResult sysPread(int fd, void* buf, size_t count, int64_t offset) override {
    if (readFails()) return {-1, readErr};
    return Syscalls::sysPread(fd, buf, count, offset);
  }
  host::SysResult sysFsync(int fd) override {
    if (faulted("fsync")) return {-1, fault.err};
    if (fsyncErrTimes > 0) {
      --fsyncErrTimes;
      return {-1, fsyncErr};
    }
    return Syscalls::sysFsync(fd);
  }
  host::SysResult sysUnlinkat(int dirFd, const char* name) override {
    if (faulted("unlinkat")) return {-1, fault.err};
    return Syscalls::sysUnlinkat(dirFd, name);
  }
  host::SysResult sysRenameat(int fromDir, const char* from, int toDir, const char* to) override {
    if (faulted("renameat")) return {-1, fault.err};
    renamedTo.emplace_back(to);
    return Syscalls::sysRenameat(fromDir, from, toDir, to);
  }

 private:
  bool readFails() {
    if (readErrTimes <= 0) return false;
    --readErrTimes;
    return true;
  }
  std::map<std::string, int> counts_;
  std::set<int> writable_;
};

}  // namespace testing_support
