#include "host/write_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace host {

namespace {

constexpr int kMaxLinkHops = 40;

// A descriptor of the walk, closed through the seam unless handed on.
class WalkFd {
 public:
  explicit WalkFd(Syscalls& sys) : sys_(sys) {}
  ~WalkFd() { reset(-1); }
  WalkFd(const WalkFd&) = delete;
  WalkFd& operator=(const WalkFd&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) sys_.close(fd_);
    fd_ = fd;
  }
  int release() { return std::exchange(fd_, -1); }

 private:
  Syscalls& sys_;
  int fd_ = -1;
};

// `s` without the slashes it starts with.
std::string withoutLeadingSlashes(const std::string& s) {
  const size_t first = s.find_first_not_of('/');
  return first == std::string::npos ? std::string() : s.substr(first);
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

WriteTarget::WriteTarget(WriteTarget&& other) noexcept
    : dirFd(std::exchange(other.dirFd, -1)),
      path(std::move(other.path)),
      name(std::move(other.name)),
      exists(other.exists),
      st(other.st),
      dirKnown(other.dirKnown),
      dirDev(other.dirDev),
      dirIno(other.dirIno) {}

WriteTarget& WriteTarget::operator=(WriteTarget&& other) noexcept {
  if (this != &other) {
    if (dirFd >= 0) ::close(dirFd);
    dirFd = std::exchange(other.dirFd, -1);
    path = std::move(other.path);
    name = std::move(other.name);
    exists = other.exists;
    st = other.st;
    dirKnown = other.dirKnown;
    dirDev = other.dirDev;
    dirIno = other.dirIno;
  }
  return *this;
}

WriteTarget::~WriteTarget() {
  if (dirFd >= 0) ::close(dirFd);
}

FileFailure findWriteTarget(Syscalls& sys, const std::string& path, WriteTarget& out) {
  out = WriteTarget();
  if (path.empty()) return {ENOENT, pc::IoOp::Open, path};
  const bool asRoot = ::geteuid() == 0;
  // The walk: `dir` is the directory reached, `walked` its path as written (for messages and
  // DOS errors, "" for the current directory), `rest` what remains to be walked from it.
  WalkFd dir(sys);
  std::optional<struct stat> dirSt;  // the status of `dir`, where the walk has it
  std::string walked;
  std::string rest = path;
  auto reached = [&](const std::string& name, bool exists, const struct stat* st) {
    out.dirFd = dir.release();
    out.path = walked + name;
    out.name = name;
    out.exists = exists;
    if (st) out.st = *st;
    if (dirSt) {
      out.dirKnown = true;
      out.dirDev = dirSt->st_dev;
      out.dirIno = dirSt->st_ino;
    }
  };
  auto startAt = [&](bool fromRoot) -> FileFailure {
    SysResult d = sys.open(fromRoot ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!d.ok()) return {d.err, pc::IoOp::Open, fromRoot ? "/" : "."};
    dir.reset(static_cast<int>(d.value));
    dirSt.reset();
    walked.assign(fromRoot ? 1 : 0, '/');
    rest = withoutLeadingSlashes(rest);
    return {};
  };
  if (FileFailure f = startAt(rest[0] == '/')) return f;
  for (int hops = 0;;) {
    const size_t slash = rest.find('/');
    const bool last = slash == std::string::npos;
    const std::string name = rest.substr(0, slash);
    std::string after = last ? std::string() : withoutLeadingSlashes(rest.substr(slash + 1));
    if (!last && (name.empty() || name == ".")) {
      rest = std::move(after);
      continue;
    }
    if (last && (name.empty() || name == "." || name == "..")) {
      return {EISDIR, pc::IoOp::Open, walked + name};
    }
    if (last) {
      // The last entry is looked at by name, never followed: only a link needs a descriptor.
      struct stat st;
      SysResult r = sys.fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
      if (!r.ok() && r.err == ENOENT) {  // a new file
        reached(name, false, nullptr);
        return {};
      }
      if (!r.ok()) return {r.err, pc::IoOp::Open, walked + rest};
      if (!S_ISLNK(st.st_mode)) {
        reached(name, true, &st);
        return {};
      }
    }
    // The entry itself, never followed: a link is read through this same descriptor, so the
    // link whose owner was checked is the one whose target is taken.
    SysResult e = sys.openat(dir.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (!e.ok()) {
      if (last && e.err == ENOENT) {  // a new file
        reached(name, false, nullptr);
        return {};
      }
      return {e.err, pc::IoOp::Open, walked + rest};
    }
    WalkFd entry(sys);
    entry.reset(static_cast<int>(e.value));
    struct stat st;
    SysResult r = sys.fstat(entry.get(), &st);
    if (!r.ok()) return {r.err, pc::IoOp::Open, walked + rest};
    if (S_ISLNK(st.st_mode)) {
      // Run as root, every link on the way must be root's: a user who may write the directory
      // holding a link, or any directory a link leads through, could otherwise steer it.
      if (asRoot && st.st_uid != 0) return {EACCES, pc::IoOp::Open, walked + name};
      if (++hops > kMaxLinkHops) return {ELOOP, pc::IoOp::Open, path};
      char link[PATH_MAX];
      r = sys.readlinkat(entry.get(), "", link, sizeof link);
      if (!r.ok()) return {r.err, pc::IoOp::Open, walked + name};
      if (static_cast<size_t>(r.value) >= sizeof link) {
        return {ENAMETOOLONG, pc::IoOp::Open, walked + name};
      }
      if (r.value == 0) return {ENOENT, pc::IoOp::Open, walked + name};
      std::string target(link, static_cast<size_t>(r.value));
      rest = last ? target : target + "/" + after;
      if (target[0] == '/') {
        if (FileFailure f = startAt(true)) return f;
      }
      continue;
    }
    if (last) {
      reached(name, true, &st);
      return {};
    }
    if (!S_ISDIR(st.st_mode)) return {ENOTDIR, pc::IoOp::Open, walked + rest};
    dir.reset(entry.release());
    dirSt = st;
    walked += name + "/";
    rest = std::move(after);
  }
}

SysResult openWriteTarget(Syscalls& sys, const WriteTarget& target, int flags, unsigned mode,
                          Blocking blocking) {
  auto open = blocking == Blocking::Kept ? openNonBlocking : openWithoutWaiting;
  SysResult r = open(sys, target.dirFd, target.name.c_str(), flags | O_NOFOLLOW, mode);
  // A link put in the entry's place since it was found is refused as a link root does not
  // own is: it was never checked.
  if (!r.ok() && r.err == ELOOP) r.err = EACCES;
  return r;
}

std::optional<std::string> guardedEntryWrittenBy(
    Syscalls& sys, const std::string& path, const std::function<bool(std::string_view)>& guarded) {
  struct stat here;
  if (path.empty() || !sys.fstatat(AT_FDCWD, ".", &here, 0).ok()) return std::nullopt;
  auto sameDirectory = [&](int a, const struct stat& b) {
    struct stat st;
    return sys.fstat(a, &st).ok() && sameFile(st, b);
  };
  // The entry as the path names it: a link there would be taken as the file itself next time.
  const size_t slash = path.rfind('/');
  const std::string named = slash == std::string::npos ? path : path.substr(slash + 1);
  {
    WalkFd dir(sys);
    const std::string dirPath = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    SysResult d = sys.open(dirPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (d.ok()) dir.reset(static_cast<int>(d.value));
    if (d.ok() && sameDirectory(dir.get(), here) && guarded(named)) return named;
  }
  WriteTarget written;
  if (findWriteTarget(sys, path, written)) return std::nullopt;
  if (sameDirectory(written.dirFd, here) && guarded(written.name)) return written.name;

  // The same file by another path.
  SysResult d = sys.open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!d.ok()) return std::nullopt;
  std::optional<std::string> found;
  forEachName(sys, static_cast<int>(d.value), [&](std::string_view entry) {
    if (found) return;
    const std::string name(entry);
    if (name == "." || name == ".." || !guarded(name)) return;
    if (written.exists) {
      struct stat st;
      if (sys.fstatat(AT_FDCWD, name.c_str(), &st, 0).ok() && sameFile(st, written.st))
        found = name;
      return;
    }
    // A new file: the same as an accepted link's target that does not exist yet either.
    WriteTarget other;
    if (findWriteTarget(sys, name, other) || other.exists || other.name != written.name) return;
    struct stat dirSt;
    if (sys.fstat(written.dirFd, &dirSt).ok() && sameDirectory(other.dirFd, dirSt)) found = name;
  });
  sys.close(static_cast<int>(d.value));
  return found;
}

bool directoryIdOf(Syscalls& sys, const WriteTarget& target, dev_t& dev, ino_t& ino) {
  if (!target.dirKnown) {
    struct stat st;
    if (!sys.fstat(target.dirFd, &st).ok()) return false;
    target.dirKnown = true;
    target.dirDev = st.st_dev;
    target.dirIno = st.st_ino;
  }
  dev = target.dirDev;
  ino = target.dirIno;
  return true;
}

bool sameTarget(Syscalls& sys, const WriteTarget& a, const WriteTarget& b) {
  dev_t aDev, bDev;
  ino_t aIno, bIno;
  if (!directoryIdOf(sys, a, aDev, aIno) || !directoryIdOf(sys, b, bDev, bIno)) return false;
  if (aDev == bDev && aIno == bIno && a.name == b.name) return true;
  return a.exists && b.exists && sameFile(a.st, b.st);
}

bool sameWriteTarget(Syscalls& sys, const std::string& a, const std::string& b) {
  WriteTarget first, second;
  if (findWriteTarget(sys, a, first) || findWriteTarget(sys, b, second)) return false;
  return sameTarget(sys, first, second);
}

}  // namespace host
