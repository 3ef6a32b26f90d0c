#include "host/atomic_output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <utility>

#include "host/fatal_signals.h"
#include "host/temp_registry.h"
#include "pc/dos_names.h"

namespace host {

namespace {

// Files and their registry entries change together under FatalSignalsHeld, so that the signal
// hook never sees a file without its entry or an entry for a file not ours, and no signal ends
// the process between the renames of one publication.

// ---- Names ---------------------------------------------------------------------------------

constexpr int kMaxNameAttempts = 100;
constexpr size_t kSuffixDigits = 12;
// A host name holds at most 255 bytes: the point, the base, the point and the suffix.
constexpr size_t kMaxTempBase = 255 - 2 - kSuffixDigits;
constexpr std::string_view kSuffixAlphabet = "0123456789abcdef";

// Random hex digits. The name only needs to be unlikely to be taken: O_EXCL makes it unique.
std::string randomSuffix() {
  static std::mt19937_64 engine{(static_cast<uint64_t>(std::random_device{}()) << 32) ^
                                std::random_device{}() ^ static_cast<uint64_t>(::getpid())};
  uint64_t bits = engine();
  char digits[kSuffixDigits + 1];
  for (size_t i = 0; i < kSuffixDigits; ++i) {
    digits[i] = kSuffixAlphabet[bits & 15];
    bits >>= 4;
  }
  digits[kSuffixDigits] = '\0';
  return digits;
}

// ".<name>.<suffix>": hidden, beside the target, and told apart from every other file.
std::string tempNameFor(const std::string& target) {
  // Appended piece by piece, not `"." + ...`: g++ 12 at -O3 reports a false -Wrestrict overlap
  // for a literal put before a string.
  std::string name(1, '.');
  name.append(target, 0, kMaxTempBase);
  name += '.';
  name += randomSuffix();
  return name;
}

// Shaped like a temporary name for some target: a point, a base, a point, the suffix.
bool looksLikeTempName(std::string_view entry) {
  if (entry.size() < 3 + kSuffixDigits || entry[0] != '.') return false;
  if (entry[entry.size() - kSuffixDigits - 1] != '.') return false;
  return entry.substr(entry.size() - kSuffixDigits).find_first_not_of(kSuffixAlphabet) ==
         std::string_view::npos;
}

// Whether `entry` is a name tempNameFor gives for `target`, letter case aside unless `exact`.
bool isTempNameFor(std::string_view entry, std::string_view target, bool exact = false) {
  target = target.substr(0, kMaxTempBase);
  if (entry.size() != target.size() + 2 + kSuffixDigits || !looksLikeTempName(entry)) return false;
  const std::string_view base = entry.substr(1, target.size());
  return exact ? base == target : pc::toUpper(base) == pc::toUpper(target);
}

// The names in directory `dirFd` shaped like temporary ones; none when it cannot be read.
std::vector<std::string> tempShapedNames(Syscalls& sys, int dirFd) {
  std::vector<std::string> names;
  SysResult fd = sys.openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!fd.ok()) return names;
  forEachName(sys, static_cast<int>(fd.value), [&](std::string_view entry) {
    if (looksLikeTempName(entry)) names.emplace_back(entry);
  });
  sys.close(static_cast<int>(fd.value));
  return names;
}

// Empties `out` without a call: what it held was released or handed on.
void forget(OutputFile& out) {
  out.fd = -1;
  out.target = WriteTarget();
  out.mode = OutputMode::Replace;
  out.tempName.clear();
  out.slot = -1;
  out.sys = nullptr;
}

// Unlinks temporary name `name` beside `out`'s target; one that stays goes with a later run.
void removeTempName(Syscalls& sys, const OutputFile& out, const std::string& name) {
  sys.unlinkat(out.target.dirFd, name.c_str());
}

// The refusal of a target that is not a regular file.
FileFailure notRegular(const WriteTarget& target) {
  return {EACCES, pc::IoOp::Open, target.path, "not a regular file"};
}

// How many of the target's other names are second names a killed publication kept of it.
nlink_t keptNamesOf(Syscalls& sys, const WriteTarget& target, const struct stat& st) {
  nlink_t kept = 0;
  for (const std::string& entry : tempShapedNames(sys, target.dirFd)) {
    struct stat other;
    if (isTempNameFor(entry, target.name) &&
        sys.fstatat(target.dirFd, entry.c_str(), &other, AT_SYMLINK_NOFOLLOW).ok() &&
        other.st_dev == st.st_dev && other.st_ino == st.st_ino)
      ++kept;
  }
  return kept;
}

bool sameDirectory(Syscalls& sys, int a, int b) {
  struct stat sa, sb;
  return sys.fstat(a, &sa).ok() && sys.fstat(b, &sb).ok() && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// ---- Output files -------------------------------------------------------------------------

// Creates and registers a new temporary file beside `out.target`.
FileFailure createTemp(Syscalls& sys, OutputFile& out, unsigned mode) {
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    std::string temp = tempNameFor(out.target.name);
    FatalSignalsHeld held;
    int slot = registerTempFile(out.target.dirFd, temp.c_str());
    if (slot < 0) return {EMFILE, pc::IoOp::Open, out.target.path};
    SysResult fd =
        sys.openat(out.target.dirFd, temp.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (!fd.ok()) {
      unregisterTempFile(slot);
      if (fd.err == EEXIST) continue;
      return {fd.err, pc::IoOp::Open, out.target.path};
    }
    out.fd = static_cast<int>(fd.value);
    out.mode = OutputMode::Replace;
    out.tempName = std::move(temp);
    out.slot = slot;
    return {};
  }
  return {EEXIST, pc::IoOp::Open, out.target.path};
}

// The target itself, open on `fd` (opened for writing without blocking), made to block and
// emptied.
FileFailure writeInPlace(Syscalls& sys, OutputFile& out, int fd) {
  SysResult r = makeBlocking(sys, fd, O_WRONLY);
  const pc::IoOp op = r.ok() ? pc::IoOp::Write : pc::IoOp::Open;
  if (r.ok()) r = sys.ftruncate(fd, 0);
  if (!r.ok()) {
    sys.close(fd);
    return {r.err, op, out.target.path};
  }
  out.fd = fd;
  out.mode = OutputMode::InPlace;
  return {};
}

}  // namespace

FileFailure openOutputFile(Syscalls& sys, const std::string& path, OutputFile& out, int newFileMode,
                           InPlace inPlace, const TargetStep& beforeWriting) {
  out = OutputFile();
  out.sys = &sys;
  WriteTarget target;
  if (FileFailure f = findWriteTarget(sys, path, target)) return f;
  if (target.exists && !S_ISREG(target.st.st_mode)) return notRegular(target);
  if (beforeWriting) {
    if (FileFailure f = beforeWriting(target)) return f;
  }
  out.target = std::move(target);
  if (!out.target.exists) {
    if (newFileMode == kUmaskedMode) return createTemp(sys, out, 0666);
    // Set after the creation, which the umask restricts.
    if (FileFailure f = createTemp(sys, out, 0600)) return f;
    SysResult r = sys.fchmod(out.fd, static_cast<unsigned>(newFileMode));
    if (!r.ok()) {
      FileFailure failure{r.err, pc::IoOp::Write, out.target.path};
      discardOutputFile(sys, out);
      return failure;
    }
    return {};
  }

  // The check of the existing target: never truncating, never blocking on a FIFO or device
  // swapped in since it was found, never following a link put there meanwhile.
  // Left non-blocking: only a target written in place is written through it.
  SysResult check = openWriteTarget(sys, out.target, O_WRONLY, 0, Blocking::Kept);
  if (!check.ok()) return {check.err, pc::IoOp::Open, out.target.path};
  int fd = static_cast<int>(check.value);
  struct stat st;
  SysResult r = sys.fstat(fd, &st);
  if (!r.ok()) {
    sys.close(fd);
    return {r.err, pc::IoOp::Open, out.target.path};
  }
  if (!S_ISREG(st.st_mode)) {
    sys.close(fd);
    return notRegular(out.target);
  }
  if ((st.st_mode & S_IWUSR) == 0) {
    sys.close(fd);
    return {EACCES, pc::IoOp::Open, out.target.path};
  }
  // A rename would cut the file off from its other names; a second name a killed run kept of
  // it is none of them, or one SIGKILL would turn every later run into writing in place.
  const bool mayWriteInPlace = inPlace == InPlace::Allowed;
  if (mayWriteInPlace && st.st_nlink > 1 && st.st_nlink > 1 + keptNamesOf(sys, out.target, st))
    return writeInPlace(sys, out, fd);
  // Made with the old file's bits where that gives nobody an access the old file did not give
  // them (read and execute for the group and others only where both have them alike), so that
  // the owner and mode set below are usually already the file's own.
  const unsigned group = (st.st_mode >> 3) & 05, others = st.st_mode & 05;
  const unsigned firstMode = (st.st_mode & 0700) | (group == others ? (group << 3) | others : 0);
  if (FileFailure f = createTemp(sys, out, firstMode)) {
    // Only a directory this user may not write leaves no room for a new file; any other
    // failure (a full disk, a quota) would strike the emptied bulletin as well, so the old one
    // is kept and the failure reported.
    if (mayWriteInPlace && (f.err == EACCES || f.err == EPERM)) return writeInPlace(sys, out, fd);
    sys.close(fd);
    return f;
  }
  sys.close(fd);
  // The owner where this user may give it (the group alone, failing that); the mode after,
  // since a change of owner clears the set-user and set-group bits. Each only where the new
  // file does not have it already.
  struct stat made;
  const bool known = sys.fstat(out.fd, &made).ok();
  const bool sameOwner = known && made.st_uid == st.st_uid && made.st_gid == st.st_gid;
  if (!sameOwner && !sys.fchown(out.fd, st.st_uid, st.st_gid).ok())
    sys.fchown(out.fd, static_cast<unsigned>(-1), st.st_gid);
  if (sameOwner && (made.st_mode & 07777) == (st.st_mode & 07777)) return {};
  r = sys.fchmod(out.fd, st.st_mode & 07777);
  if (!r.ok()) {
    FileFailure failure{r.err, pc::IoOp::Write, out.target.path};
    discardOutputFile(sys, out);
    return failure;
  }
  return {};
}

FileFailure completeOutputFile(Syscalls& sys, OutputFile& out) {
  if (out.fd < 0) return {};
  FileFailure failure;
  if (SysResult r = sys.fsync(out.fd); !r.ok()) failure = {r.err, pc::IoOp::Write, out.target.path};
  // A file system that writes late may report its failure only now.
  SysResult r = sys.close(out.fd);
  out.fd = -1;
  if (!r.ok() && !failure) failure = {r.err, pc::IoOp::Write, out.target.path};
  if (failure) discardOutputFile(sys, out);
  return failure;
}

FileFailure publishOutputFiles(Syscalls& sys, std::vector<OutputFile>& files,
                               const TargetDone& released) {
  FatalSignalsHeld held;
  const size_t n = files.size();
  auto replaces = [&](size_t i) {
    return files[i].mode == OutputMode::Replace && !files[i].tempName.empty() && files[i].fd < 0;
  };
  // A second name for each target being replaced, so that a failed set can be taken back.
  std::vector<std::string> kept(n);
  for (size_t i = 0; i < n; ++i) {
    if (!replaces(i) || !files[i].target.exists) continue;
    const WriteTarget& t = files[i].target;
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
      std::string name = tempNameFor(t.name);
      SysResult r = sys.linkat(t.dirFd, t.name.c_str(), t.dirFd, name.c_str());
      if (r.ok()) kept[i] = std::move(name);
      if (r.ok() || r.err != EEXIST) break;  // without a second name it cannot be taken back
    }
  }
  FileFailure failure;
  std::vector<bool> renamed(n, false);
  for (size_t i = 0; i < n && !failure; ++i) {
    if (!replaces(i)) continue;
    const WriteTarget& t = files[i].target;
    SysResult r = sys.renameat(t.dirFd, files[i].tempName.c_str(), t.dirFd, t.name.c_str());
    if (r.ok())
      renamed[i] = true;
    else
      failure = {r.err, pc::IoOp::Write, t.path};
  }
  for (size_t i = 0; i < n; ++i) {
    OutputFile& f = files[i];
    const WriteTarget& t = f.target;
    if (failure && renamed[i]) {
      if (!kept[i].empty()) {
        if (sys.renameat(t.dirFd, kept[i].c_str(), t.dirFd, t.name.c_str()).ok()) kept[i].clear();
      } else if (!t.exists) {
        sys.unlinkat(t.dirFd, t.name.c_str());  // a new target goes again
      }
    }
    if (replaces(i) && !renamed[i]) removeTempName(sys, f, f.tempName);
    if (!kept[i].empty()) removeTempName(sys, f, kept[i]);
    if (f.mode == OutputMode::Replace) unregisterTempFile(f.slot);
    if (f.fd >= 0) sys.close(f.fd);
    if (released) released(t);
    forget(f);
  }
  return failure;
}

void discardOutputFile(Syscalls& sys, OutputFile& out) {
  if (out.fd >= 0) sys.close(out.fd);
  if (out.mode == OutputMode::Replace && !out.tempName.empty()) {
    // Removed before its entry goes, so that a signal in between still finds it.
    removeTempName(sys, out, out.tempName);
    unregisterTempFile(out.slot);
  }
  forget(out);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd(other.fd),
      target(std::move(other.target)),
      mode(other.mode),
      tempName(std::move(other.tempName)),
      slot(other.slot),
      sys(other.sys) {
  forget(other);
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this == &other) return *this;
  if (sys) discardOutputFile(*sys, *this);
  fd = other.fd;
  target = std::move(other.target);
  mode = other.mode;
  tempName = std::move(other.tempName);
  slot = other.slot;
  sys = other.sys;
  forget(other);
  return *this;
}

OutputFile::~OutputFile() {
  if (sys) discardOutputFile(*sys, *this);
}

void StaleTempFiles::removeFor(Syscalls& sys, const WriteTarget& target) {
  if (dirFd_ < 0) return;
  if (!sameDirectory(sys, dirFd_, target.dirFd)) {
    for (const std::string& entry : tempShapedNames(sys, target.dirFd))
      if (isTempNameFor(entry, target.name, true)) sys.unlinkat(target.dirFd, entry.c_str());
    return;
  }
  if (!read_) {
    read_ = true;
    left_ = tempShapedNames(sys, dirFd_);
  }
  std::erase_if(left_, [&](const std::string& entry) {
    if (!isTempNameFor(entry, target.name)) return false;
    // Another spelling's file is that spelling's writer's while it holds its own lock.
    TargetLock other;
    if (!isTempNameFor(entry, target.name, true)) {
      WaitBound none(0);
      const std::string_view spelling(entry.data() + 1, entry.size() - 2 - kSuffixDigits);
      if (other.acquire(sys, dirFd_, spelling, none) != TargetLock::Outcome::Held) return false;
    }
    SysResult r = sys.unlinkat(dirFd_, entry.c_str());
    return r.ok() || r.err == ENOENT;
  });
}

TargetLock::TargetLock(TargetLock&& other) noexcept
    : sys_(other.sys_),
      dirFd_(std::exchange(other.dirFd_, -1)),
      ownsDirFd_(other.ownsDirFd_),
      fd_(std::exchange(other.fd_, -1)),
      slot_(std::exchange(other.slot_, -1)),
      leftBehind_(other.leftBehind_),
      made_(other.made_),
      name_(std::move(other.name_)) {}

TargetLock& TargetLock::operator=(TargetLock&& other) noexcept {
  if (this != &other) {
    release();
    sys_ = other.sys_;
    dirFd_ = std::exchange(other.dirFd_, -1);
    ownsDirFd_ = other.ownsDirFd_;
    fd_ = std::exchange(other.fd_, -1);
    slot_ = std::exchange(other.slot_, -1);
    leftBehind_ = other.leftBehind_;
    made_ = other.made_;
    name_ = std::move(other.name_);
  }
  return *this;
}

TargetLock::~TargetLock() {
  release();
}

std::string TargetLock::nameFor(std::string_view name) {
  std::string lockName(1, '.');
  lockName.append(name.substr(0, kMaxTempBase));
  lockName += ".lock";
  return lockName;
}

TargetLock::Outcome TargetLock::acquire(Syscalls& sys, int dirFd, std::string_view name,
                                        WaitBound& bound, std::string* holder, int keptDirFd) {
  release();
  std::string lockName = nameFor(name);
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    // Never a link followed, never a wait for a FIFO's writer.
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    SysResult fd = sys.openat(dirFd, lockName.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
    const bool created = fd.ok();
    if (!fd.ok() && fd.err == EEXIST) {
      fd = sys.openat(dirFd, lockName.c_str(), kFlags, 0);
      if (!fd.ok() && fd.err == ENOENT) continue;  // its holder let go meanwhile
    }
    if (!fd.ok()) return Outcome::None;
    const int lockFd = static_cast<int>(fd.value);
    struct stat mine, named;
    if (!sys.fstat(lockFd, &mine).ok() || !S_ISREG(mine.st_mode)) {
      sys.close(lockFd);
      return Outcome::None;
    }
    if (FileFailure f = lockWithin(sys, lockFd, bound)) {
      const int err = f.err;
      if (err == EWOULDBLOCK && holder) *holder = lockHolder(sys, lockFd);
      sys.close(lockFd);
      return err == EWOULDBLOCK ? Outcome::TimedOut : Outcome::None;
    }
    // Held; but the holder before may have removed the name meanwhile, or a new file may have
    // taken it: only the file the name still stands for is the lock.
    if (sys.fstatat(dirFd, lockName.c_str(), &named, AT_SYMLINK_NOFOLLOW).ok() &&
        named.st_dev == mine.st_dev && named.st_ino == mine.st_ino) {
      SysResult dup =
          keptDirFd >= 0 ? SysResult{keptDirFd, 0} : sys.fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
      if (!dup.ok()) {
        sys.close(lockFd);
        return Outcome::None;
      }
      // The mark of a holder that did not make the file: the owner's execute bit, which no
      // creation of it sets. Only the file's maker reads it (every other holder counts the
      // file as left behind anyway), and a file has one maker, so the maker never marks it.
      leftBehind_ = !created || (named.st_mode & S_IXUSR) != 0;
      if (!created && (named.st_mode & S_IXUSR) == 0)
        sys.fchmod(lockFd, (named.st_mode & 07777) | S_IXUSR);
      FatalSignalsHeld held;
      sys_ = &sys;
      dirFd_ = static_cast<int>(dup.value);
      ownsDirFd_ = keptDirFd < 0;
      made_ = created;
      fd_ = lockFd;
      name_ = std::move(lockName);
      slot_ = registerTempFile(dirFd_, name_.c_str());
      return Outcome::Held;
    }
    sys.close(lockFd);
  }
  return Outcome::None;
}

void TargetLock::release() {
  if (fd_ < 0) return;
  {
    // Removed before it is let go: a waiter then finds the name gone and makes a new lock.
    FatalSignalsHeld held;
    sys_->unlinkat(dirFd_, name_.c_str());
    unregisterTempFile(slot_);
  }
  sys_->close(fd_);
  if (ownsDirFd_) sys_->close(dirFd_);
  fd_ = dirFd_ = slot_ = -1;
  name_.clear();
}

}  // namespace host
