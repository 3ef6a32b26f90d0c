#include "platform/dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace platform {

namespace {

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string toLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// The characters a DOS file name may hold (besides letters and digits).
bool allowedInDosName(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

bool allAllowed(std::string_view s) {
  return std::all_of(s.begin(), s.end(), allowedInDosName);
}

std::string keepAllowed(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (allowedInDosName(c)) out += upper(c);
  }
  return out;
}

bool isHidden(std::string_view hostName) {
  return !hostName.empty() && hostName[0] == '.';
}

// A valid 8.3 name split into its DOS parts.
DosName splitValid(std::string_view name) {
  auto point = name.find('.');
  if (point == std::string_view::npos) return {toUpper(name), ""};
  return {toUpper(name.substr(0, point)), toUpper(name.substr(point + 1))};
}

int digitCount(unsigned n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

// The names of a directory, without "." and "..". Empty with `err` set when it cannot be read.
std::vector<std::string> readNames(const std::string& dir, int& err) {
  std::vector<std::string> names;
  err = 0;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) {
    err = errno;
    return names;
  }
  errno = 0;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view n(e->d_name);
    if (n == "." || n == "..") continue;
    names.emplace_back(n);
  }
  if (errno != 0) err = errno;
  ::closedir(d);
  return names;
}

std::string joinPath(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// The host name in `dir` that DOS name component `component` (trailing point already
// dropped) stands for, or the lower-case new name. One pass over the directory: the entries
// equal to the component without regard to case are the only candidates, since a DOS name
// that is not an alias is an entry's own name; only a name with `~` that no entry holds needs
// the directory's alias table, gathered in the same pass. An unreadable directory (search
// permission only) still finds an entry of exactly that name.
std::string resolveComponent(const std::string& dir, std::string_view component) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) {
    struct stat st;
    if (::lstat(joinPath(dir, component).c_str(), &st) == 0) return std::string(component);
    return toLower(component);
  }
  const bool mayBeAlias = component.find('~') != std::string_view::npos && isValid83(component);
  std::string best;
  bool found = false;
  std::vector<std::string> names;  // only for an alias
  while (struct dirent* e = ::readdir(d)) {
    std::string_view n(e->d_name);
    if (n == "." || n == "..") continue;
    if (equalsNoCase(n, component) && (!found || n < best)) {
      best = n;
      found = true;
    }
    if (mayBeAlias && !found) names.emplace_back(n);
  }
  ::closedir(d);
  if (found) return best;
  if (mayBeAlias) {
    for (const NamedEntry& e : dosNamesOf(names)) {
      if (equalsNoCase(e.dos.text(), component)) return e.hostName;
    }
  }
  return toLower(component);
}

}  // namespace

std::string toUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper(c);
  return out;
}

bool isValid83(std::string_view name) {
  auto point = name.find('.');
  std::string_view base = name.substr(0, point);
  if (base.empty() || base.size() > 8 || !allAllowed(base)) return false;
  if (point == std::string_view::npos) return true;
  std::string_view ext = name.substr(point + 1);
  return !ext.empty() && ext.size() <= 3 && allAllowed(ext);
}

std::vector<NamedEntry> dosNamesOf(const std::vector<std::string>& hostNames) {
  std::vector<size_t> order;
  order.reserve(hostNames.size());
  for (size_t i = 0; i < hostNames.size(); ++i) {
    const std::string& n = hostNames[i];
    if (n != "." && n != ".." && !isHidden(n)) order.push_back(i);
  }
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return hostNames[a] < hostNames[b]; });

  std::vector<DosName> dos(hostNames.size());
  std::vector<bool> needsAlias(hostNames.size(), false);
  std::unordered_set<std::string> taken;
  taken.reserve(order.size() * 2);
  // Valid names first, so that no alias can take a name a real entry holds.
  for (size_t i : order) {
    if (isValid83(hostNames[i])) {
      dos[i] = splitValid(hostNames[i]);
      if (taken.insert(dos[i].text()).second) continue;
    }
    needsAlias[i] = true;
  }
  // Per stem and extension the next number to try: the numbers only grow, so handing out n
  // aliases of one stem costs O(n), not O(n^2).
  std::unordered_map<std::string, unsigned> nextNumber;
  for (size_t i : order) {
    if (!needsAlias[i]) continue;
    const std::string& n = hostNames[i];
    auto lastPoint = n.rfind('.');
    std::string stem = keepAllowed(n.substr(0, lastPoint));
    std::string ext =
        lastPoint == std::string::npos ? std::string() : keepAllowed(n.substr(lastPoint + 1));
    if (ext.size() > 3) ext.resize(3);
    if (stem.size() > 6) stem.resize(6);
    unsigned& number = nextNumber.try_emplace(stem + "." + ext, 1).first->second;
    for (;; ++number) {
      size_t keep = std::min<size_t>(stem.size(), 8 - 1 - digitCount(number));
      DosName candidate{stem.substr(0, keep) + "~" + std::to_string(number), ext};
      if (taken.insert(candidate.text()).second) {
        dos[i] = std::move(candidate);
        ++number;
        break;
      }
    }
  }

  std::vector<NamedEntry> out;
  out.reserve(hostNames.size());
  for (size_t i = 0; i < hostNames.size(); ++i) {
    if (dos[i].base.empty()) continue;  // left out: ".", ".." and hidden names
    out.push_back({hostNames[i], std::move(dos[i])});
  }
  return out;
}

bool dosWildcardMatch(std::string_view pattern, const DosName& name) {
  auto point = pattern.rfind('.');
  std::string_view pbase = pattern.substr(0, point);
  std::string_view pext =
      point == std::string_view::npos ? std::string_view() : pattern.substr(point + 1);
  // Both sides as FCB fields: padded with blanks, `*` spread to the end of the field.
  auto field = [](std::string_view s, size_t width, bool isPattern) {
    std::string f(width, ' ');
    for (size_t i = 0; i < s.size() && i < width; ++i) {
      if (isPattern && s[i] == '*') {
        std::fill(f.begin() + static_cast<std::ptrdiff_t>(i), f.end(), '?');
        break;
      }
      f[i] = upper(s[i]);
    }
    return f;
  };
  auto matches = [&](std::string_view p, std::string_view n, size_t width) {
    std::string pf = field(p, width, true);
    std::string nf = field(n, width, false);
    for (size_t i = 0; i < width; ++i) {
      if (pf[i] != '?' && pf[i] != nf[i]) return false;
    }
    return true;
  };
  return matches(pbase, name.base, 8) && matches(pext, name.ext, 3);
}

bool dosPatternSelects(std::string_view pattern, std::string_view hostName) {
  if (isValid83(hostName)) return dosWildcardMatch(pattern, splitValid(hostName));
  auto split = [](std::string_view s) {
    auto point = s.rfind('.');
    if (point == std::string_view::npos) return std::pair(s, std::string_view());
    return std::pair(s.substr(0, point), s.substr(point + 1));
  };
  // As an FCB field of unbounded width: a `?` past the end of the name matches the padding.
  auto partMatches = [](std::string_view p, std::string_view n) {
    for (size_t i = 0; i < p.size(); ++i) {
      if (p[i] == '*') return true;
      if (p[i] == '?') continue;
      if (i >= n.size() || upper(p[i]) != upper(n[i])) return false;
    }
    return n.size() <= p.size();
  };
  auto [pbase, pext] = split(pattern);
  auto [nbase, next] = split(hostName);
  return partMatches(pbase, nbase) && partMatches(pext, next);
}

std::optional<std::vector<DosEntry>> listDosDirectory(const std::string& hostDir,
                                                      std::string_view pattern, int& err) {
  std::vector<std::string> names = readNames(hostDir, err);
  if (err != 0) return std::nullopt;
  int dirFd = ::open(hostDir.empty() ? "." : hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    err = errno;
    return std::nullopt;
  }

  std::vector<DosEntry> entries;
  auto add = [&](const std::string& hostName, DosName dos) {
    struct stat st;
    if (::fstatat(dirFd, hostName.c_str(), &st, 0) != 0) return;  // vanished or dangling link
    DosEntry e;
    e.hostName = hostName;
    e.dos = std::move(dos);
    e.directory = S_ISDIR(st.st_mode);
    e.size = e.directory ? 0 : static_cast<uint64_t>(st.st_size);
    e.mtime = st.st_mtim.tv_sec;
    entries.push_back(std::move(e));
  };

  // The root of the drive has no "." and "..".
  bool isRoot = absoluteHostPath(hostDir) == "/";
  if (!isRoot) {
    for (const char* dot : {".", ".."}) {
      DosName d{dot, ""};
      if (dosWildcardMatch(pattern, d)) add(dot, d);
    }
  }
  size_t dots = entries.size();
  for (NamedEntry& n : dosNamesOf(names)) {
    if (dosPatternSelects(pattern, n.hostName)) add(n.hostName, std::move(n.dos));
  }
  ::close(dirFd);
  // Sorted by an 11-byte key, base and extension padded with blanks: a blank sorts below every
  // character a DOS name holds, so the key orders as (base, extension) does.
  std::vector<std::pair<std::array<char, 11>, size_t>> keys;
  keys.reserve(entries.size() - dots);
  for (size_t i = dots; i < entries.size(); ++i) {
    std::array<char, 11> key;
    key.fill(' ');
    std::copy_n(entries[i].dos.base.begin(), std::min<size_t>(8, entries[i].dos.base.size()),
                key.begin());
    std::copy_n(entries[i].dos.ext.begin(), std::min<size_t>(3, entries[i].dos.ext.size()),
                key.begin() + 8);
    keys.emplace_back(key, i);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<DosEntry> sorted;
  sorted.reserve(entries.size());
  for (size_t i = 0; i < dots; ++i) sorted.push_back(std::move(entries[i]));
  for (const auto& k : keys) sorted.push_back(std::move(entries[k.second]));
  return sorted;
}

std::string resolveDosName(std::string_view dosName) {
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
    std::string host;
    if (component == "." || component == "..") {
      host = std::string(component);
    } else {
      if (component.back() == '.') component.remove_suffix(1);
      host = component.empty() ? std::string(".") : resolveComponent(path, component);
    }
    path = joinPath(path, host);
  }
  return path;
}

std::string absoluteHostPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string cwd;
  if (char* c = ::getcwd(nullptr, 0)) {
    cwd = c;
    ::free(c);
  }
  if (path.empty() || path == ".") return cwd.empty() ? "/" : cwd;
  return joinPath(cwd.empty() ? "/" : cwd, path);
}

std::string dosPathOf(const std::string& hostPath) {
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
    std::string shown = toUpper(component);  // a hidden component shows as it is named
    if (!isHidden(component)) {
      int err = 0;
      std::vector<std::string> names = readNames(parent, err);
      if (err != 0) names = {component};  // an unreadable parent: the component alone
      for (const NamedEntry& e : dosNamesOf(names)) {
        if (e.hostName == component) {
          shown = e.dos.text();
          break;
        }
      }
    }
    dos += "\\" + shown;
    parent = joinPath(parent, component);
  }
  return dos;
}

std::string dosCurrentDirectory() {
  return dosPathOf(absoluteHostPath("."));
}

VolumeInfo volumeOf(const std::string& hostDir) {
  VolumeInfo v;
  struct statvfs sv;
  if (::statvfs(hostDir.empty() ? "." : hostDir.c_str(), &sv) == 0) {
    uint64_t fsid = sv.f_fsid;
    v.serial = static_cast<uint32_t>(fsid ^ (fsid >> 32));
    v.freeBytes = static_cast<uint64_t>(sv.f_bavail) * sv.f_frsize;
  }
  return v;
}

}  // namespace platform
