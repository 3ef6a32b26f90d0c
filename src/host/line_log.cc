#include "host/line_log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace host {

LineLog::~LineLog() {
  if (fd_ >= 0) sys_.close(fd_);
}

FileFailure LineLog::open(const std::string& path) {
  WriteTarget target;
  if (FileFailure f = findWriteTarget(sys_, path, target)) return f;
  // Refused before it is opened when it can be told already: opening a device may act on it.
  if (target.exists && !S_ISREG(target.st.st_mode)) return {kNotRegular, pc::IoOp::Open, path};
  SysResult fd = openWriteTarget(sys_, target, O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (!fd.ok()) return {fd.err, pc::IoOp::Open, target.path};
  struct stat st;
  SysResult r = sys_.fstat(static_cast<int>(fd.value), &st);
  if (!r.ok() || !S_ISREG(st.st_mode)) {
    sys_.close(static_cast<int>(fd.value));
    return {r.ok() ? kNotRegular : r.err, pc::IoOp::Open, target.path};
  }
  fd_ = static_cast<int>(fd.value);
  return {};
}

int LineLog::append(std::string_view line) {
  if (fd_ < 0) return EBADF;
  std::string bytes(line);
  bytes += '\n';
  SysResult r = sys_.write(fd_, bytes.data(), bytes.size());
  if (!r.ok()) return r.err;
  return static_cast<size_t>(r.value) == bytes.size() ? 0 : ENOSPC;
}

}  // namespace host
