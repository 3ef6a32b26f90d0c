#include "host/dos_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "pc/dos_aliases.h"
#include "pc/dos_listing.h"
#include "pc/dos_wildcards.h"

namespace host {

namespace {

SysResult openDirectory(Syscalls& sys, const std::string& dir) {
  return sys.open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The names of the directory open on `dirFd`, read in one pass.
FileFailure readNames(Syscalls& sys, int dirFd, NameList& names) {
  // The directory's size bounds its names and their count (each entry takes a dozen bytes at
  // least on the disk) on the usual file systems, so the room is taken once and never copied;
  // what is not written is never touched. Elsewhere it grows as usual. The size a file system
  // reports may be far more than its names (a folder once crowded, a file system of its own
  // reckoning): no more than 16 MiB is taken ahead, so a folder is never refused for it.
  constexpr int64_t kMostTakenAhead = int64_t{16} << 20;
  struct stat st;
  if (sys.fstat(dirFd, &st).ok() && st.st_size > 0) {
    const size_t bytes = static_cast<size_t>(std::min<int64_t>(st.st_size, kMostTakenAhead));
    names.chars.reserve(bytes);
    names.starts.reserve(bytes / 12 + 2);
  }
  bool room = true;
  FileFailure f = forEachName(sys, dirFd, [&](std::string_view n) {
    if (room && n != "." && n != "..") room = names.addTerminated(n.data(), n.size());
  });
  if (!f && !room) f = {ENOMEM, pc::IoOp::Read, {}};
  return f;
}

// The same for directory `dir`.
FileFailure readNames(Syscalls& sys, const std::string& dir, NameList& names) {
  SysResult d = openDirectory(sys, dir);
  if (!d.ok()) return {d.err, pc::IoOp::Open, dir};
  const int dirFd = static_cast<int>(d.value);
  FileFailure f = readNames(sys, dirFd, names);
  f.path = dir;
  sys.close(dirFd);
  return f;
}

std::string joinPath(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// A component with at most this many letters may be looked up by its spellings (below): 64
// stats at most, where a pass over a board's directory reads thousands of entries. A stat
// costs about what reading kDirectoryBytesPerStat bytes of directory entries does, so a small
// directory is read instead.
constexpr size_t kProbedLetters = 6;
constexpr int64_t kDirectoryBytesPerStat = 96;
// A folder on the way to a listing is often one that was crowded once and never gave its room
// back (a temporary folder), whose size then counts its entries two or three times over: a
// heading's many spellings of a long name are tried only against twice the size.
constexpr int64_t kParentBytesPerStat = 2 * kDirectoryBytesPerStat;

// The first in byte order of the entries of directory `dirFd` whose names are spellings of
// `component` (the same bytes, letters in either case), found by trying the spellings in byte
// order: every letter upper case before lower case, the first letter deciding first. nullopt
// when no spelling exists, and also when the answer is not certain, which a pass then settles:
// the component has too many letters for the directory's size, a stat fails otherwise than
// for a missing name (a directory that can be read but not searched), or two spellings are one
// file (a file system that ignores case, or hard links), where the name the entry is stored
// under is unknown.
std::optional<std::string> firstSpelling(Syscalls& sys, int dirFd, std::string_view component,
                                         bool& certain) {
  certain = false;
  std::vector<size_t> letters;
  for (size_t i = 0; i < component.size(); ++i) {
    if (pc::toUpper(component[i]) != pc::toLower(component[i])) letters.push_back(i);
  }
  const size_t k = letters.size();
  struct stat directory;
  if (k > kProbedLetters || !sys.fstat(dirFd, &directory).ok() ||
      (int64_t{1} << k) * kDirectoryBytesPerStat > directory.st_size) {
    return std::nullopt;
  }
  std::string spelling(component);
  auto spell = [&](unsigned bits) {
    for (size_t j = 0; j < k; ++j) {
      char c = spelling[letters[j]];
      spelling[letters[j]] = (bits >> (k - 1 - j)) & 1 ? pc::toLower(c) : pc::toUpper(c);
    }
  };
  const unsigned last = (1u << k) - 1;
  struct stat hit;
  for (unsigned bits = 0; bits <= last; ++bits) {
    spell(bits);
    SysResult r = sys.fstatat(dirFd, spelling.c_str(), &hit, AT_SYMLINK_NOFOLLOW);
    if (!r.ok()) {
      if (r.err != ENOENT) return std::nullopt;
      continue;
    }
    if (bits != last) {
      std::string found = spelling;
      spell(last);
      struct stat other;
      if (sys.fstatat(dirFd, spelling.c_str(), &other, AT_SYMLINK_NOFOLLOW).ok() &&
          other.st_dev == hit.st_dev && other.st_ino == hit.st_ino) {
        return std::nullopt;
      }
      spelling = std::move(found);
    }
    certain = true;
    return spelling;
  }
  certain = true;
  return std::nullopt;
}

// The host name among the names `names` of a directory that DOS name component `component`
// stands for (resolveDosName's rule), or the lower-case new name (then `isNew`).
std::string componentAmong(const NameList& names, std::string_view component, bool& isNew) {
  isNew = false;
  std::string_view best;
  bool found = false;
  for (size_t i = 0; i < names.size(); ++i) {
    // Most names of a board's folder differ in length from the one looked for.
    if (names.starts[i + 1] - names.starts[i] != component.size() + 1) continue;
    const std::string_view n = names[i];
    if (pc::equalsNoCase(n, component) && (!found || n < best)) {
      best = n;
      found = true;
    }
  }
  if (found) return std::string(best);
  if (component.find('~') != std::string_view::npos && pc::isValid83(component)) {
    std::vector<std::string> all;
    all.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) all.emplace_back(names[i]);
    for (const pc::NamedEntry& e : pc::dosNamesOf(all)) {
      if (pc::equalsNoCase(e.dos.text(), component)) return e.hostName;
    }
  }
  isNew = true;
  return pc::toLower(component);
}

// Reads `pass`'s names unless it holds them; false when its directory cannot be read, which the
// steps then meet as they do without a pass.
bool readPass(FolderPass& pass) {
  if (pass.read()) return true;
  SysResult d = openDirectory(pass.sys, pass.dir);
  if (!d.ok()) return false;
  const int dirFd = static_cast<int>(d.value);
  if (readNames(pass.sys, dirFd, pass.names)) {
    pass.sys.close(dirFd);
    pass.names = NameList();
    return false;
  }
  pass.fd = dirFd;
  return true;
}

// The host name in `dir` that DOS name component `component` (trailing point already
// dropped) stands for, or the lower-case new name. The entries equal to the component without
// regard to case are the only candidates, since a DOS name that is not an alias is an entry's
// own name: a short name is settled by trying its spellings, any other by one pass over the
// directory. Only a name with `~` that no entry holds needs the directory's alias table,
// gathered in that pass. An unreadable directory (search permission only) still finds an entry
// of exactly that name.
std::string resolveComponent(Syscalls& sys, const std::string& dir, std::string_view component) {
  SysResult d = openDirectory(sys, dir);
  if (!d.ok()) {
    struct stat st;
    if (sys.fstatat(AT_FDCWD, joinPath(dir, component).c_str(), &st, AT_SYMLINK_NOFOLLOW).ok())
      return std::string(component);
    return pc::toLower(component);
  }
  const int dirFd = static_cast<int>(d.value);
  const bool mayBeAlias = component.find('~') != std::string_view::npos && pc::isValid83(component);
  bool certain = false;
  std::optional<std::string> spelled = firstSpelling(sys, dirFd, component, certain);
  if (certain && (spelled || !mayBeAlias)) {
    sys.close(dirFd);
    return spelled ? *spelled : pc::toLower(component);
  }
  NameList names;
  readNames(sys, dirFd, names);  // a read that fails midway: the names before it
  sys.close(dirFd);
  bool isNew = false;
  return componentAmong(names, component, isNew);
}

// Whether the entry `component` of directory `dir` is certain to be shown by its own name, found
// without a pass: a valid 8.3 name keeps it unless an entry earlier in byte order holds the
// same name, and only its other spellings can, so it keeps it when none of the spellings
// before its own exists. Those are tried (its own first, which must exist) when that costs less
// than the pass; any other answer, or one that is not certain (a spelling that exists, which
// on a file system that ignores case may be the entry itself), is false, and a pass settles it.
bool keepsOwnName(Syscalls& sys, const std::string& dir, const std::string& component) {
  if (!pc::isValid83(component)) return false;
  // The spellings in byte order are the numbers of their letters' cases, a capital 0 and a
  // small letter 1, the first letter the highest bit: those before its own are the numbers
  // below its own.
  std::vector<size_t> letters;
  uint32_t own = 0;
  for (size_t i = 0; i < component.size(); ++i) {
    const char c = component[i];
    if (pc::toUpper(c) == pc::toLower(c)) continue;
    letters.push_back(i);
    own = own << 1 | (c == pc::toLower(c) ? 1u : 0u);
  }
  SysResult d = openDirectory(sys, dir);
  if (!d.ok()) return false;
  const int dirFd = static_cast<int>(d.value);
  struct stat st;
  bool keeps = sys.fstat(dirFd, &st).ok() &&
               (int64_t{own} + 1) * kParentBytesPerStat <= st.st_size &&
               sys.fstatat(dirFd, component.c_str(), &st, AT_SYMLINK_NOFOLLOW).ok();
  std::string spelling = component;
  for (uint32_t bits = 0; keeps && bits < own; ++bits) {
    for (size_t j = 0; j < letters.size(); ++j) {
      const char c = spelling[letters[j]];
      spelling[letters[j]] =
          (bits >> (letters.size() - 1 - j)) & 1 ? pc::toLower(c) : pc::toUpper(c);
    }
    SysResult r = sys.fstatat(dirFd, spelling.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    keeps = !r.ok() && r.err == ENOENT;
  }
  sys.close(dirFd);
  return keeps;
}

// True when the directory that would hold `path` exists.
bool parentExists(Syscalls& sys, std::string_view path) {
  std::string p(path);
  while (!p.empty() && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  if (slash == std::string::npos) return true;  // the current directory
  std::string dir = slash == 0 ? std::string("/") : p.substr(0, slash);
  struct stat st;
  return sys.fstatat(AT_FDCWD, dir.c_str(), &st, 0).ok() && S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<DosListing> listDosDirectory(Syscalls& sys, const std::string& hostDir,
                                           std::string_view pattern, FileFailure& failure,
                                           FolderPass* pass) {
  int dirFd = -1;
  NameList names;
  failure = {};
  if (pass && pass->read() && pass->dir == hostDir) {
    // The pass's directory stays open with it: the entries are looked at through it.
    dirFd = std::exchange(pass->fd, -1);
    names = std::move(pass->names);
  } else {
    SysResult d = openDirectory(sys, hostDir);
    if (!d.ok()) {
      failure = {d.err, pc::IoOp::Open, hostDir};
      return std::nullopt;
    }
    dirFd = static_cast<int>(d.value);
    failure = readNames(sys, dirFd, names);
    failure.path = hostDir;
    if (failure) {
      sys.close(dirFd);
      return std::nullopt;
    }
  }
  const size_t count = names.size();
  const pc::DosPattern selector(pattern);
  pc::DosSelection selection = pc::selectDosNames(
      count, [&](uint32_t i) { return names[i]; }, selector);

  DosListing listing;
  listing.entries.reserve(selection.order.size() + 2);
  auto add = [&](size_t i, const pc::DosKey& key) {
    struct stat st;
    SysResult r = sys.fstatat(dirFd, names.cString(i), &st, 0);
    if (!r.ok()) {
      // Vanished meanwhile, or a link to nothing, which the listing names apart.
      if (r.err == ENOENT && sys.fstatat(dirFd, names.cString(i), &st, AT_SYMLINK_NOFOLLOW).ok() &&
          S_ISLNK(st.st_mode))
        listing.missingLinks.push_back(key);
      return;
    }
    // DOS knows files and directories only: a FIFO, socket or device (or a link to one) is
    // left out, so that a FIFO named like a log is never taken for one.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return;
    DosEntry e;
    e.dos = key;
    e.directory = S_ISDIR(st.st_mode);
    e.hostNameAt = names.starts[i];
    e.size = e.directory ? 0 : static_cast<uint64_t>(st.st_size);
    e.mtime = st.st_mtim.tv_sec;
    listing.entries.push_back(e);
  };

  // The root of the drive has no "." and "..", which come first elsewhere.
  bool isRoot = absoluteHostPath(sys, hostDir) == "/";
  if (!isRoot) {
    for (const char* dot : {".", ".."}) {
      if (selector.matchesKey(pc::dosKeyOf(dot, "")) && names.add(dot))
        add(names.size() - 1, pc::dosKeyOf(dot, ""));
    }
  }
  // In DIR's order already, so the missing links come out sorted too.
  for (uint32_t i : selection.order) add(i, selection.keys[i]);
  sys.close(dirFd);
  listing.names = std::move(names.chars);
  return listing;
}

void FolderPass::note(std::string_view hostName) {
  auto at = std::find(unheld.begin(), unheld.end(), hostName);
  if (at == unheld.end()) return;  // held already, or not a name of the pass's directory
  names.add(hostName);
  unheld.erase(at);
}

std::string resolveDosName(Syscalls& sys, std::string_view dosName, FolderPass* pass) {
  std::string path;
  std::string_view rest = dosName;
  if (rest.size() >= 2 && (rest[0] == 'C' || rest[0] == 'c') && rest[1] == ':') {
    rest.remove_prefix(2);
  }
  if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
    // Not `path = "/"`: g++ 12 at -O3 reports a false -Wrestrict overlap for a one-character
    // literal assigned to a string.
    path.push_back('/');
    while (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) rest.remove_prefix(1);
  }
  while (!rest.empty()) {
    auto sep = rest.find_first_of("\\/");
    std::string_view component = rest.substr(0, sep);
    rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
    if (component.empty()) continue;
    std::string hostPath;
    if (component == "." || component == "..") {
      hostPath = std::string(component);
    } else {
      if (component.back() == '.') component.remove_suffix(1);
      if (component.empty()) {
        hostPath = ".";
      } else if (pass && path == pass->dir && readPass(*pass)) {
        bool isNew = false;
        hostPath = componentAmong(pass->names, component, isNew);
        if (isNew) pass->unheld.push_back(hostPath);
      } else {
        hostPath = resolveComponent(sys, path, component);
      }
    }
    path = joinPath(path, hostPath);
  }
  return path;
}

std::string absoluteHostPath(Syscalls& sys, const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  const std::string cwd = currentDirectory(sys);
  if (path.empty() || path == ".") return cwd.empty() ? "/" : cwd;
  return joinPath(cwd.empty() ? "/" : cwd, path);
}

std::string dosPathOf(Syscalls& sys, const std::string& hostPath) {
  // The components, "." and ".." taken lexically: DOS shows the way it was named.
  std::vector<std::string> components;
  size_t pos = 0;
  while (pos <= hostPath.size()) {
    size_t end = std::min(hostPath.find('/', pos), hostPath.size());
    std::string component = hostPath.substr(pos, end - pos);
    pos = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (!components.empty()) components.pop_back();
      continue;
    }
    components.push_back(std::move(component));
  }
  if (components.empty()) return "C:\\";

  std::string dos = "C:";
  std::string parent = "/";
  for (const std::string& component : components) {
    std::string shown = pc::toUpper(component);  // a hidden component shows as it is named
    if (!pc::isHiddenName(component) && !keepsOwnName(sys, parent, component)) {
      NameList names;
      if (readNames(sys, parent, names)) {  // an unreadable parent: the component alone
        names = NameList();
        names.add(component);
      }
      // Only the names of the component's kin take part (pc/dos_aliases.h): the others cannot
      // change its DOS name.
      std::vector<uint32_t> visible;
      for (uint32_t i = 0; i < names.size(); ++i) {
        if (!pc::isHiddenName(names[i])) visible.push_back(i);
      }
      const uint32_t wanted[] = {pc::aliasClassOf(component)};
      const std::vector<uint32_t> kin =
          pc::aliasKinOf(visible, wanted, [&](uint32_t i) { return pc::aliasClassOf(names[i]); });
      std::vector<pc::DosKey> keys(names.size(), pc::kNoKey);
      for (uint32_t i : kin) {
        if (pc::isValid83(names[i])) keys[i] = pc::dosKeyOfValid(names[i]);
      }
      pc::settleDosKeys([&](uint32_t i) { return names[i]; }, kin, keys);
      for (uint32_t i : kin) {
        if (names[i] == component) {
          shown = keys[i].text();
          break;
        }
      }
    }
    dos += "\\" + shown;
    parent = joinPath(parent, component);
  }
  return dos;
}

std::string dosCurrentDirectory(Syscalls& sys) {
  return dosPathOf(sys, absoluteHostPath(sys, "."));
}

VolumeInfo volumeOf(Syscalls& sys, const std::string& hostDir) {
  VolumeInfo v;
  struct statvfs sv;
  if (sys.statvfs(hostDir.empty() ? "." : hostDir.c_str(), &sv).ok()) {
    uint64_t fsid = sv.f_fsid;
    v.serial = static_cast<uint32_t>(fsid ^ (fsid >> 32));
    v.freeBytes = static_cast<uint64_t>(sv.f_bavail) * sv.f_frsize;
  }
  return v;
}

uint16_t dosErrorOf(Syscalls& sys, int err, pc::IoOp op, std::string_view path) {
  const bool directoryMissing = err == ENOENT && !path.empty() && !parentExists(sys, path);
  return pc::dosErrorFromErrno(err, op, directoryMissing);
}

}  // namespace host
