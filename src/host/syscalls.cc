#include "host/syscalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "host/fatal_signals.h"

namespace host {

namespace {

SysResult result(int64_t value) {
  return value < 0 ? SysResult{-1, errno} : SysResult{value, 0};
}

template <typename Call>
SysResult retried(Call call) {
  for (;;) {
    SysResult r = call();
    if (r.ok() || r.err != EINTR) return r;
  }
}

}  // namespace

SysResult Syscalls::open(const char* path, int flags, unsigned mode) {
  return retried([&] { return sysOpen(path, flags, mode); });
}
SysResult Syscalls::openat(int dirFd, const char* name, int flags, unsigned mode) {
  return retried([&] { return sysOpenat(dirFd, name, flags, mode); });
}
SysResult Syscalls::read(int fd, void* buf, size_t count) {
  return retried([&] { return sysRead(fd, buf, count); });
}
SysResult Syscalls::pread(int fd, void* buf, size_t count, int64_t offset) {
  return retried([&] { return sysPread(fd, buf, count, offset); });
}
SysResult Syscalls::write(int fd, const void* buf, size_t count, BrokenPipe broken) {
  auto call = [&] { return retried([&] { return sysWrite(fd, buf, count); }); };
  if (broken == BrokenPipe::Signals) return call();
  // A FIFO whose reader went away must not end the process by SIGPIPE, which would leave the
  // other channels' temporary files behind: the write fails with EPIPE instead. Where the
  // fatal-signal handlers are in place, the flag tells them that the SIGPIPE of this write is
  // its report and not fatal: two stores, no system call. Elsewhere the signal is blocked around
  // the write and taken back (unless one was already waiting).
  if (fatalSignalHandlersInstalled()) {
    writeInProgress.store(true, std::memory_order_relaxed);
    SysResult r = call();
    writeInProgress.store(false, std::memory_order_relaxed);
    return r;
  }
  sigset_t pipe;
  sigset_t saved;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &saved);
  sigset_t pending;
  sigpending(&pending);
  bool waiting = sigismember(&pending, SIGPIPE) == 1;
  SysResult r = call();
  if (!r.ok() && r.err == EPIPE && !waiting) {
    struct timespec now = {0, 0};
    sigtimedwait(&pipe, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return r;
}
SysResult Syscalls::close(int fd) {
  SysResult r = sysClose(fd);
  return (!r.ok() && r.err == EINTR) ? SysResult{0, 0} : r;
}
SysResult Syscalls::fstat(int fd, struct stat* st) {
  return retried([&] { return sysFstat(fd, st); });
}
SysResult Syscalls::fstatat(int dirFd, const char* name, struct stat* st, int flags) {
  return retried([&] { return sysFstatat(dirFd, name, st, flags); });
}
SysResult Syscalls::readlinkat(int dirFd, const char* name, char* buf, size_t size) {
  return retried([&] { return sysReadlinkat(dirFd, name, buf, size); });
}
SysResult Syscalls::fcntl(int fd, int cmd, int arg) {
  return retried([&] { return sysFcntl(fd, cmd, arg); });
}
SysResult Syscalls::renameat(int fromDir, const char* from, int toDir, const char* to) {
  return retried([&] { return sysRenameat(fromDir, from, toDir, to); });
}
SysResult Syscalls::linkat(int fromDir, const char* from, int toDir, const char* to) {
  return retried([&] { return sysLinkat(fromDir, from, toDir, to); });
}
SysResult Syscalls::unlinkat(int dirFd, const char* name) {
  return retried([&] { return sysUnlinkat(dirFd, name); });
}
SysResult Syscalls::ftruncate(int fd, int64_t length) {
  return retried([&] { return sysFtruncate(fd, length); });
}
SysResult Syscalls::fchmod(int fd, unsigned mode) {
  return retried([&] { return sysFchmod(fd, mode); });
}
SysResult Syscalls::fchown(int fd, unsigned uid, unsigned gid) {
  return retried([&] { return sysFchown(fd, uid, gid); });
}
SysResult Syscalls::fsync(int fd) {
  return retried([&] { return sysFsync(fd); });
}
SysResult Syscalls::faccessat(int dirFd, const char* name, int mode) {
  return retried([&] { return sysFaccessat(dirFd, name, mode); });
}
SysResult Syscalls::flock(int fd, int operation) {
  return retried([&] { return sysFlock(fd, operation); });
}
SysResult Syscalls::ioctl(int fd, unsigned long request, void* arg) {
  return retried([&] { return sysIoctl(fd, request, arg); });
}
SysResult Syscalls::getdents(int fd, void* buf, size_t size) {
  return retried([&] { return sysGetdents(fd, buf, size); });
}
SysResult Syscalls::getcwd(char* buf, size_t size) {
  return retried([&] { return sysGetcwd(buf, size); });
}
SysResult Syscalls::statvfs(const char* path, struct statvfs* st) {
  return retried([&] { return sysStatvfs(path, st); });
}

SysResult Syscalls::sysOpen(const char* path, int flags, unsigned mode) {
  return result(::open(path, flags, static_cast<mode_t>(mode)));
}
SysResult Syscalls::sysOpenat(int dirFd, const char* name, int flags, unsigned mode) {
  return result(::openat(dirFd, name, flags, static_cast<mode_t>(mode)));
}
SysResult Syscalls::sysRead(int fd, void* buf, size_t count) {
  return result(::read(fd, buf, count));
}
SysResult Syscalls::sysPread(int fd, void* buf, size_t count, int64_t offset) {
  return result(::pread(fd, buf, count, static_cast<off_t>(offset)));
}
SysResult Syscalls::sysWrite(int fd, const void* buf, size_t count) {
  return result(::write(fd, buf, count));
}
SysResult Syscalls::sysClose(int fd) {
  return result(::close(fd));
}
SysResult Syscalls::sysFstat(int fd, struct stat* st) {
  return result(::fstat(fd, st));
}
SysResult Syscalls::sysFstatat(int dirFd, const char* name, struct stat* st, int flags) {
  return result(::fstatat(dirFd, name, st, flags));
}
SysResult Syscalls::sysReadlinkat(int dirFd, const char* name, char* buf, size_t size) {
  return result(::readlinkat(dirFd, name, buf, size));
}
SysResult Syscalls::sysFcntl(int fd, int cmd, int arg) {
  return result(::fcntl(fd, cmd, arg));
}
SysResult Syscalls::sysRenameat(int fromDir, const char* from, int toDir, const char* to) {
  return result(::renameat(fromDir, from, toDir, to));
}
SysResult Syscalls::sysLinkat(int fromDir, const char* from, int toDir, const char* to) {
  return result(::linkat(fromDir, from, toDir, to, 0));
}
SysResult Syscalls::sysUnlinkat(int dirFd, const char* name) {
  return result(::unlinkat(dirFd, name, 0));
}
SysResult Syscalls::sysFtruncate(int fd, int64_t length) {
  return result(::ftruncate(fd, static_cast<off_t>(length)));
}
SysResult Syscalls::sysFchmod(int fd, unsigned mode) {
  return result(::fchmod(fd, static_cast<mode_t>(mode)));
}
SysResult Syscalls::sysFchown(int fd, unsigned uid, unsigned gid) {
  return result(::fchown(fd, static_cast<uid_t>(uid), static_cast<gid_t>(gid)));
}
SysResult Syscalls::sysFsync(int fd) {
  return result(::fsync(fd));
}
SysResult Syscalls::sysFaccessat(int dirFd, const char* name, int mode) {
  return result(::faccessat(dirFd, name, mode, AT_EACCESS));
}
SysResult Syscalls::sysFlock(int fd, int operation) {
  return result(::flock(fd, operation));
}
SysResult Syscalls::sysIoctl(int fd, unsigned long request, void* arg) {
  return result(::ioctl(fd, request, arg));
}
SysResult Syscalls::sysGetdents(int fd, void* buf, size_t size) {
  return result(::getdents64(fd, buf, size));
}
SysResult Syscalls::sysGetcwd(char* buf, size_t size) {
  if (::getcwd(buf, size) == nullptr) return {-1, errno};
  return {static_cast<int64_t>(std::char_traits<char>::length(buf)), 0};
}
SysResult Syscalls::sysStatvfs(const char* path, struct statvfs* st) {
  return result(::statvfs(path, st));
}

Syscalls& realSyscalls() {
  static Syscalls real;
  return real;
}

SysResult openNonBlocking(Syscalls& sys, int dirFd, const char* name, int flags, unsigned mode) {
  return sys.openat(dirFd, name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
}

SysResult makeBlocking(Syscalls& sys, int fd, int flags) {
  return sys.fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

SysResult openWithoutWaiting(Syscalls& sys, int dirFd, const char* name, int flags, unsigned mode) {
  SysResult fd = openNonBlocking(sys, dirFd, name, flags, mode);
  if (!fd.ok()) return fd;
  const int got = static_cast<int>(fd.value);
  if (SysResult r = makeBlocking(sys, got, flags); !r.ok()) {
    sys.close(got);
    return r;
  }
  return fd;
}

std::string currentDirectory(Syscalls& sys) {
  std::string path(256, '\0');
  for (;;) {
    SysResult r = sys.getcwd(path.data(), path.size());
    if (r.ok()) {
      path.resize(static_cast<size_t>(r.value));
      return path;
    }
    if (r.err != ERANGE) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace host
