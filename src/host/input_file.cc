#include "host/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace host {

InputFile::~InputFile() {
  if (fd_ >= 0) sys_.close(fd_);
}

int InputFile::open(const std::string& path) {
  if (fd_ >= 0) sys_.close(fd_);
  fd_ = -1;
  bounded_ = false;
  SysResult fd = openWithoutWaiting(sys_, AT_FDCWD, path.c_str(), O_RDONLY);
  if (!fd.ok()) return fd.err;
  fd_ = static_cast<int>(fd.value);
  struct stat st;
  if (!sys_.fstat(fd_, &st).ok()) return 0;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (S_ISREG(st.st_mode)) {
    bounded_ = true;
    left_ = static_cast<uint64_t>(st.st_size);
  }
  return 0;
}

int InputFile::read(char* buffer, size_t size, size_t& got) {
  got = 0;
  if (fd_ < 0) return EBADF;
  if (bounded_ && left_ < size) size = static_cast<size_t>(left_);
  if (size == 0) return 0;
  SysResult r = sys_.read(fd_, buffer, size);
  if (!r.ok()) return r.err;
  got = static_cast<size_t>(r.value);
  if (bounded_) left_ -= got;
  return 0;
}

WholeFile readWholeFile(Syscalls& sys, const std::string& path, std::string& bytes,
                        FileFailure& failure) {
  bytes.clear();
  SysResult opened = openWithoutWaiting(sys, AT_FDCWD, path.c_str(), O_RDONLY);
  if (!opened.ok()) {
    if (opened.err == ENOENT) return WholeFile::Missing;
    failure = {opened.err, pc::IoOp::Open, path};
    return WholeFile::Failed;
  }
  const int fd = static_cast<int>(opened.value);
  struct stat st;
  SysResult r = sys.fstat(fd, &st);
  WholeFile result = WholeFile::Read;
  if (!r.ok()) {
    failure = {r.err, pc::IoOp::Open, path};
    result = WholeFile::Failed;
  } else if (!S_ISREG(st.st_mode)) {
    result = WholeFile::NotRegular;
  } else {
    // Sized by the file, read until a read gives nothing: a file that grows meanwhile is read
    // to its end all the same.
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t have = 0;
    for (;;) {
      if (have == bytes.size()) bytes.resize(bytes.size() * 2);
      r = sys.pread(fd, bytes.data() + have, bytes.size() - have, static_cast<int64_t>(have));
      if (!r.ok()) {
        failure = {r.err, pc::IoOp::Read, path};
        result = WholeFile::Failed;
        break;
      }
      if (r.value == 0) break;
      have += static_cast<size_t>(r.value);
    }
    bytes.resize(result == WholeFile::Read ? have : 0);
  }
  sys.close(fd);
  return result;
}

PathKind kindOf(const std::string& path, Syscalls& sys) {
  struct stat st;
  if (!sys.fstatat(AT_FDCWD, path.empty() ? "." : path.c_str(), &st, 0).ok())
    return PathKind::Missing;
  return S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::File;
}

int checkReadable(const std::string& path, Syscalls& sys) {
  SysResult fd = openWithoutWaiting(sys, AT_FDCWD, path.c_str(), O_RDONLY);
  if (!fd.ok()) return fd.err;
  sys.close(static_cast<int>(fd.value));
  return 0;
}

SysResult openInputFile(Syscalls& sys, const std::string& path) {
  if (path.empty()) return {-1, ENOENT};
  return sys.open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
}

}  // namespace host
