// The system calls the file code of both programs makes (output files, channels, the DOS view of
// directories, doscmd's files and streams), behind a seam that tests replace to make the disk
// fail in ways a real disk cannot be made to: an interrupted call, a short write, an I/O error.
// The rest of the host layer (the terminal, the key watch, the clock, signals, child processes,
// the signal-safe registry of temporary files) calls the system directly: those calls concern
// no file a test makes fail, and some run inside signal handlers.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/file_failure.h"

struct stat;
struct statvfs;

namespace host {

// The outcome of one call: the call's own result, or -1 with the errno it failed with.
struct SysResult {
  int64_t value = 0;
  int err = 0;
  bool ok() const { return value >= 0; }
};

// Every public call retries while the underlying call fails with EINTR, so an interrupted call
// is survived wherever it happens. A write interrupted after taking some bytes reports that
// count, not EINTR, and is not continued: the caller sees a short write. close is the
// exception: Linux has released the descriptor even when close reports EINTR, so that counts
// as success and is never repeated (a repeat could close a descriptor opened meanwhile).
//
// Tests derive from this class and override the protected sys* members; each default makes
// the real call once.
class Syscalls {
 public:
  virtual ~Syscalls() = default;

  // What a write to a pipe or FIFO whose reader went away does.
  enum class BrokenPipe {
    Fails,    // EPIPE, and the process goes on: it has temporary files to remove
    Signals,  // SIGPIPE as for any program, which ends a filter whose reader stopped reading
  };

  SysResult open(const char* path, int flags, unsigned mode = 0);
  SysResult openat(int dirFd, const char* name, int flags, unsigned mode = 0);
  SysResult read(int fd, void* buf, size_t count);
  SysResult pread(int fd, void* buf, size_t count, int64_t offset);
  SysResult write(int fd, const void* buf, size_t count, BrokenPipe broken = BrokenPipe::Fails);
  SysResult close(int fd);
  SysResult fstat(int fd, struct stat* st);
  SysResult fstatat(int dirFd, const char* name, struct stat* st, int flags);
  SysResult readlinkat(int dirFd, const char* name, char* buf, size_t size);
  SysResult fcntl(int fd, int cmd, int arg);
  SysResult renameat(int fromDir, const char* from, int toDir, const char* to);
  SysResult linkat(int fromDir, const char* from, int toDir, const char* to);
  SysResult unlinkat(int dirFd, const char* name);
  SysResult ftruncate(int fd, int64_t length);
  SysResult fchmod(int fd, unsigned mode);
  SysResult fchown(int fd, unsigned uid, unsigned gid);
  SysResult fsync(int fd);
  SysResult flock(int fd, int operation);
  SysResult ioctl(int fd, unsigned long request, void* arg);
  // Directory entries in the kernel's getdents64 form; 0 bytes at the end.
  SysResult getdents(int fd, void* buf, size_t size);
  // The current directory into `buf`; the value is its length.
  SysResult getcwd(char* buf, size_t size);
  SysResult statvfs(const char* path, struct statvfs* st);
  // Whether this process may reach `name` for `mode` (R_OK, W_OK, X_OK) by its effective ids.
  SysResult faccessat(int dirFd, const char* name, int mode);

 protected:
  virtual SysResult sysOpen(const char* path, int flags, unsigned mode);
  virtual SysResult sysOpenat(int dirFd, const char* name, int flags, unsigned mode);
  virtual SysResult sysRead(int fd, void* buf, size_t count);
  virtual SysResult sysPread(int fd, void* buf, size_t count, int64_t offset);
  virtual SysResult sysWrite(int fd, const void* buf, size_t count);
  virtual SysResult sysClose(int fd);
  virtual SysResult sysFstat(int fd, struct stat* st);
  virtual SysResult sysFstatat(int dirFd, const char* name, struct stat* st, int flags);
  virtual SysResult sysReadlinkat(int dirFd, const char* name, char* buf, size_t size);
  virtual SysResult sysFcntl(int fd, int cmd, int arg);
  virtual SysResult sysRenameat(int fromDir, const char* from, int toDir, const char* to);
  virtual SysResult sysLinkat(int fromDir, const char* from, int toDir, const char* to);
  virtual SysResult sysUnlinkat(int dirFd, const char* name);
  virtual SysResult sysFtruncate(int fd, int64_t length);
  virtual SysResult sysFchmod(int fd, unsigned mode);
  virtual SysResult sysFchown(int fd, unsigned uid, unsigned gid);
  virtual SysResult sysFsync(int fd);
  virtual SysResult sysFlock(int fd, int operation);
  virtual SysResult sysIoctl(int fd, unsigned long request, void* arg);
  virtual SysResult sysGetdents(int fd, void* buf, size_t size);
  virtual SysResult sysGetcwd(char* buf, size_t size);
  virtual SysResult sysStatvfs(const char* path, struct statvfs* st);
  virtual SysResult sysFaccessat(int dirFd, const char* name, int mode);
};

// The process's real system calls.
Syscalls& realSyscalls();

// Calls `each` with the name of every entry of directory `dirFd` ("." and ".." included), read
// from the descriptor's current position to the end; the name's bytes are followed by a zero
// byte. Fails with a read that failed (the names before it were given); the failure has no path,
// which only the caller knows. A template, so that a folder of thousands of entries makes no
// call through a function object for each.
template <typename Each>
FileFailure forEachName(Syscalls& sys, int dirFd, Each&& each) {
  // As much as the C library's own directory streams read at a time, aligned for the entries.
  constexpr size_t kBufferWords = 32 * 1024 / sizeof(uint64_t);
  std::unique_ptr<uint64_t[]> buffer(new uint64_t[kBufferWords]);
  char* bytes = reinterpret_cast<char*>(buffer.get());
  for (;;) {
    SysResult r = sys.getdents(dirFd, bytes, kBufferWords * sizeof(uint64_t));
    if (!r.ok()) return {r.err, pc::IoOp::Read, {}};
    if (r.value == 0) return {};
    for (int64_t at = 0; at < r.value;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(bytes + at);
      each(std::string_view(entry->d_name));
      at += entry->d_reclen;
    }
  }
}

// open(2) of `name` (relative to directory `dirFd`, or AT_FDCWD) that never waits for the other
// end of a FIFO or for a device: opened without blocking, never as a controlling terminal, and
// only then made to block as usual. So a FIFO without a writer reads as empty at once, and one
// without a reader cannot be opened for output (ENXIO: the device is not ready).
SysResult openWithoutWaiting(Syscalls& sys, int dirFd, const char* name, int flags,
                             unsigned mode = 0);
// The same open, its descriptor left non-blocking: for one that is only looked at, or made to
// block (makeBlocking) before it is read or written.
SysResult openNonBlocking(Syscalls& sys, int dirFd, const char* name, int flags, unsigned mode = 0);
// Makes descriptor `fd`, opened non-blocking with `flags`, block as usual. Its other status flags
// are those `flags` asked for, so they are set again without being read first.
SysResult makeBlocking(Syscalls& sys, int fd, int flags);

// The current directory; empty when it cannot be found.
std::string currentDirectory(Syscalls& sys);

}  // namespace host
