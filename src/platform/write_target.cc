#include "platform/write_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace platform {

namespace {

constexpr int kMaxLinkHops = 40;

// "dir/" of "dir/name" ("" for a name in the current directory).
std::string directoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

WriteTarget::WriteTarget(WriteTarget&& other) noexcept
    : dirFd(std::exchange(other.dirFd, -1)),
      path(std::move(other.path)),
      name(std::move(other.name)),
      exists(other.exists),
      st(other.st) {}

WriteTarget& WriteTarget::operator=(WriteTarget&& other) noexcept {
  if (this != &other) {
    if (dirFd >= 0) ::close(dirFd);
    dirFd = std::exchange(other.dirFd, -1);
    path = std::move(other.path);
    name = std::move(other.name);
    exists = other.exists;
    st = other.st;
  }
  return *this;
}

WriteTarget::~WriteTarget() {
  if (dirFd >= 0) ::close(dirFd);
}

FileFailure findWriteTarget(Syscalls& sys, const std::string& path, WriteTarget& out) {
  out = WriteTarget();
  if (path.empty()) return {ENOENT, IoOp::Open, path};
  const bool asRoot = ::geteuid() == 0;
  std::string target = path;
  for (int hops = 0;; ++hops) {
    std::string dir = directoryOf(target);
    std::string name = nameOf(target);
    if (name.empty() || name == "." || name == "..") return {EISDIR, IoOp::Open, target};
    SysResult d = sys.open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!d.ok()) return {d.err, IoOp::Open, target};
    out.dirFd = static_cast<int>(d.value);
    out.path = target;
    out.name = name;
    SysResult r = sys.fstatat(out.dirFd, name.c_str(), &out.st, AT_SYMLINK_NOFOLLOW);
    if (!r.ok()) {
      if (r.err == ENOENT) return {};  // a new file
      return {r.err, IoOp::Open, target};
    }
    if (!S_ISLNK(out.st.st_mode)) {
      out.exists = true;
      return {};
    }
    if (asRoot && out.st.st_uid != 0) return {EACCES, IoOp::Open, target};
    if (hops == kMaxLinkHops) return {ELOOP, IoOp::Open, path};
    char link[PATH_MAX];
    r = sys.readlinkat(out.dirFd, name.c_str(), link, sizeof link);
    if (!r.ok()) return {r.err, IoOp::Open, target};
    if (static_cast<size_t>(r.value) >= sizeof link) return {ENAMETOOLONG, IoOp::Open, target};
    if (r.value == 0) return {ENOENT, IoOp::Open, target};
    std::string next(link, static_cast<size_t>(r.value));
    target = next[0] == '/' ? next : dir + next;
    out = WriteTarget();
  }
}

}  // namespace platform
