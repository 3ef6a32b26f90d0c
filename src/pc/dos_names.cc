#include "pc/dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <unordered_map>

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

// The key of base `base` and extension `ext` (at most 8 and 3 characters), upper case.
DosKey keyOf(std::string_view base, std::string_view ext) {
  DosKey k;
  k.bytes.fill(' ');
  for (size_t i = 0; i < base.size() && i < 8; ++i) k.bytes[i] = upper(base[i]);
  for (size_t i = 0; i < ext.size() && i < 3; ++i) k.bytes[8 + i] = upper(ext[i]);
  return k;
}

// The key of a valid 8.3 name.
DosKey validKey(std::string_view name) {
  auto point = name.find('.');
  if (point == std::string_view::npos) return keyOf(name, "");
  return keyOf(name.substr(0, point), name.substr(point + 1));
}

// No DOS name: the key of a name DOS hides. A real key is padded with blanks, never zero.
constexpr DosKey kNoKey = {};

std::string_view trimmed(const char* field, size_t width) {
  while (width > 0 && field[width - 1] == ' ') --width;
  return {field, width};
}

int digitCount(unsigned n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

// The host names of one directory, "." and ".." left out, in one buffer: each name is followed
// by a zero byte, so it can be passed to the system as it stands.
struct NameList {
  std::string chars;
  std::vector<size_t> starts{0};  // name i is chars[starts[i]] up to starts[i + 1] - 1

  size_t size() const { return starts.size() - 1; }
  std::string_view operator[](size_t i) const {
    return {chars.data() + starts[i], starts[i + 1] - starts[i] - 1};
  }
  const char* cString(size_t i) const { return chars.c_str() + starts[i]; }
  void add(std::string_view name) {
    chars += name;
    chars += '\0';
    starts.push_back(chars.size());
  }
};

// The names of a directory, read in one pass. Empty with `err` set when it cannot be read.
NameList readNames(const std::string& dir, int& err) {
  NameList names;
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
    names.add(n);
  }
  if (errno != 0) err = errno;
  ::closedir(d);
  return names;
}

// The DOS names already held while aliases are handed out: open addressing over keys, with a
// zero key for a free slot. Room for twice the names keeps the probe sequences short.
class TakenNames {
 public:
  explicit TakenNames(size_t names) : slots_(std::bit_ceil(2 * names + 16), kNoKey) {}

  // False when `key` was held already.
  bool insert(const DosKey& key) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == key) return false;
      if (slots_[i] == kNoKey) {
        slots_[i] = key;
        return true;
      }
    }
  }

 private:
  static size_t hash(const DosKey& key) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (char c : key.bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
  std::vector<DosKey> slots_;
};

// The stem (at most 6 characters) and extension (at most 3) an alias of `name` is made of.
std::pair<std::string, std::string> aliasParts(std::string_view name) {
  auto lastPoint = name.rfind('.');
  std::string stem = keepAllowed(name.substr(0, lastPoint));
  std::string ext =
      lastPoint == std::string::npos ? std::string() : keepAllowed(name.substr(lastPoint + 1));
  if (ext.size() > 3) ext.resize(3);
  if (stem.size() > 6) stem.resize(6);
  return {std::move(stem), std::move(ext)};
}

// The rule of dosNamesOf (in the header) for the `count` names `nameAt(0)` to
// `nameAt(count - 1)`: their keys in that order, kNoKey for the names DOS hides.
template <typename NameAt>
std::vector<DosKey> dosKeysOf(size_t count, NameAt nameAt) {
  std::vector<size_t> order;
  order.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string_view n = nameAt(i);
    if (n != "." && n != ".." && !isHidden(n)) order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return nameAt(a) < nameAt(b); });

  std::vector<DosKey> keys(count, kNoKey);
  std::vector<bool> needsAlias(count, false);
  TakenNames taken(order.size());
  // Valid names first, so that no alias can take a name a real entry holds.
  for (size_t i : order) {
    std::string_view n = nameAt(i);
    if (isValid83(n)) {
      keys[i] = validKey(n);
      if (taken.insert(keys[i])) continue;
    }
    needsAlias[i] = true;
  }
  // Per stem and extension the next number to try: the numbers only grow, so handing out n
  // aliases of one stem costs O(n), not O(n^2).
  std::unordered_map<std::string, unsigned> nextNumber;
  for (size_t i : order) {
    if (!needsAlias[i]) continue;
    auto [stem, ext] = aliasParts(nameAt(i));
    unsigned& number = nextNumber.try_emplace(stem + "." + ext, 1).first->second;
    for (;; ++number) {
      size_t keep = std::min<size_t>(stem.size(), 8 - 1 - digitCount(number));
      DosKey candidate = keyOf(stem.substr(0, keep) + "~" + std::to_string(number), ext);
      if (taken.insert(candidate)) {
        keys[i] = candidate;
        ++number;
        break;
      }
    }
  }
  return keys;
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

// The first in byte order of the entries of directory `dirFd` whose names are spellings of
// `component` (the same bytes, letters in either case), found by trying the spellings in byte
// order: every letter upper case before lower case, the first letter deciding first. nullopt
// when no spelling exists, and also when the answer is not certain, which a pass then settles:
// the component has too many letters for the directory's size, a stat fails otherwise than
// for a missing name (a directory that can be read but not searched), or two spellings are one
// file (a file system that ignores case, or hard links), where the name the entry is stored
// under is unknown.
std::optional<std::string> firstSpelling(int dirFd, std::string_view component, bool& certain) {
  certain = false;
  std::vector<size_t> letters;
  for (size_t i = 0; i < component.size(); ++i) {
    if (upper(component[i]) != lower(component[i])) letters.push_back(i);
  }
  const size_t k = letters.size();
  struct stat directory;
  if (k > kProbedLetters || ::fstat(dirFd, &directory) != 0 ||
      (int64_t{1} << k) * kDirectoryBytesPerStat > directory.st_size) {
    return std::nullopt;
  }
  std::string spelling(component);
  auto spell = [&](unsigned bits) {
    for (size_t j = 0; j < k; ++j) {
      char c = spelling[letters[j]];
      spelling[letters[j]] = (bits >> (k - 1 - j)) & 1 ? lower(c) : upper(c);
    }
  };
  const unsigned last = (1u << k) - 1;
  struct stat hit;
  for (unsigned bits = 0; bits <= last; ++bits) {
    spell(bits);
    if (::fstatat(dirFd, spelling.c_str(), &hit, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return std::nullopt;
      continue;
    }
    if (bits != last) {
      std::string found = spelling;
      spell(last);
      struct stat other;
      if (::fstatat(dirFd, spelling.c_str(), &other, AT_SYMLINK_NOFOLLOW) == 0 &&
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

// The host name in `dir` that DOS name component `component` (trailing point already
// dropped) stands for, or the lower-case new name. The entries equal to the component without
// regard to case are the only candidates, since a DOS name that is not an alias is an entry's
// own name: a short name is settled by trying its spellings, any other by one pass over the
// directory. Only a name with `~` that no entry holds needs the directory's alias table,
// gathered in that pass. An unreadable directory (search permission only) still finds an entry
// of exactly that name.
std::string resolveComponent(const std::string& dir, std::string_view component) {
  int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = dirFd < 0 ? nullptr : ::fdopendir(dirFd);
  if (d == nullptr) {
    if (dirFd >= 0) ::close(dirFd);
    struct stat st;
    if (::lstat(joinPath(dir, component).c_str(), &st) == 0) return std::string(component);
    return toLower(component);
  }
  const bool mayBeAlias = component.find('~') != std::string_view::npos && isValid83(component);
  bool certain = false;
  std::optional<std::string> spelled = firstSpelling(dirFd, component, certain);
  if (certain && (spelled || !mayBeAlias)) {
    ::closedir(d);
    return spelled ? *spelled : toLower(component);
  }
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

// The names of a directory whose DOS names can depend on one another. Every key a name can be
// given (its own, or an alias with any number) begins with the same byte and has the same
// extension while its numbers stay below 1,000,000 (a stem cut to nothing would begin with
// `~`), and a name's key only ever meets keys already taken, so names of another first byte
// or extension neither take an alias a name wants nor shift its numbers. A directory with
// that many names is taken whole.
class KinOf {
 public:
  KinOf(std::string_view name, size_t directorySize)
      : all_(directorySize >= 900'000), class_(classOf(name)) {}
  bool operator()(std::string_view other) const { return all_ || classOf(other) == class_; }

 private:
  // The first byte and the extension of keyOf(stem + "~1", ext) for aliasParts' parts, read in
  // place: this runs for every name of the directory. A valid name's own key has the same
  // ones, as its one point is its last and all its characters are allowed.
  static std::array<char, 4> classOf(std::string_view name) {
    std::array<char, 4> c = {'~', ' ', ' ', ' '};
    const size_t point = name.rfind('.');
    std::string_view base = name.substr(0, point);
    std::string_view ext = point == std::string_view::npos ? "" : name.substr(point + 1);
    auto first = std::find_if(base.begin(), base.end(), allowedInDosName);
    if (first != base.end()) c[0] = upper(*first);
    size_t n = 1;
    for (char ch : ext) {
      if (n == c.size()) break;
      if (allowedInDosName(ch)) c[n++] = upper(ch);
    }
    return c;
  }
  bool all_;
  std::array<char, 4> class_;
};

// Whether the entry `component` of directory `dir` is certain to be shown by its own name, found
// without a pass: a valid 8.3 name keeps it unless an earlier entry in byte order holds the
// same name, and only its other spellings can, so it keeps its name when it is the first of its
// spellings that exists. False when that is not certain (a pass then settles it).
bool keepsOwnName(const std::string& dir, const std::string& component) {
  if (!isValid83(component)) return false;
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  bool certain = false;
  std::optional<std::string> first = firstSpelling(dirFd, component, certain);
  ::close(dirFd);
  return certain && first && *first == component;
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

std::string_view DosKey::base() const {
  return trimmed(bytes.data(), 8);
}
std::string_view DosKey::ext() const {
  return trimmed(bytes.data() + 8, 3);
}

std::vector<NamedEntry> dosNamesOf(const std::vector<std::string>& hostNames) {
  std::vector<DosKey> keys =
      dosKeysOf(hostNames.size(), [&](size_t i) -> std::string_view { return hostNames[i]; });
  std::vector<NamedEntry> out;
  out.reserve(hostNames.size());
  for (size_t i = 0; i < hostNames.size(); ++i) {
    if (keys[i] == kNoKey) continue;  // left out: ".", ".." and hidden names
    out.push_back({hostNames[i], {std::string(keys[i].base()), std::string(keys[i].ext())}});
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

std::optional<DosListing> listDosDirectory(const std::string& hostDir, std::string_view pattern,
                                           int& err) {
  NameList names = readNames(hostDir, err);
  if (err != 0) return std::nullopt;
  int dirFd = ::open(hostDir.empty() ? "." : hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    err = errno;
    return std::nullopt;
  }
  const size_t count = names.size();
  std::vector<DosKey> keys = dosKeysOf(count, [&](size_t i) { return names[i]; });

  DosListing listing;
  listing.entries.reserve(count + 2);
  auto add = [&](size_t i, const DosKey& key) {
    struct stat st;
    if (::fstatat(dirFd, names.cString(i), &st, 0) != 0) {
      // Vanished meanwhile, or a link to nothing, which the listing names apart.
      if (errno == ENOENT && ::fstatat(dirFd, names.cString(i), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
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

  // The root of the drive has no "." and "..".
  bool isRoot = absoluteHostPath(hostDir) == "/";
  if (!isRoot) {
    for (const char* dot : {".", ".."}) {
      if (dosWildcardMatch(pattern, DosName{dot, ""})) {
        names.add(dot);
        add(names.size() - 1, keyOf(dot, ""));
      }
    }
  }
  const size_t dots = listing.entries.size();
  for (size_t i = 0; i < count; ++i) {
    if (keys[i] != kNoKey && dosPatternSelects(pattern, names[i])) add(i, keys[i]);
  }
  ::close(dirFd);
  // DOS names are unique within a directory, so the order is total.
  std::sort(listing.entries.begin() + static_cast<std::ptrdiff_t>(dots), listing.entries.end(),
            [](const DosEntry& a, const DosEntry& b) { return a.dos < b.dos; });
  std::sort(listing.missingLinks.begin(), listing.missingLinks.end());
  listing.names = std::move(names.chars);
  return listing;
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
    if (!isHidden(component) && !keepsOwnName(parent, component)) {
      int err = 0;
      NameList names = readNames(parent, err);
      if (err != 0) {  // an unreadable parent: the component alone
        names = NameList();
        names.add(component);
      }
      // Only the names of the component's kin take part (see KinOf): the others cannot change
      // its DOS name.
      std::vector<size_t> kin;
      KinOf kinOf(component, names.size());
      for (size_t i = 0; i < names.size(); ++i) {
        if (kinOf(names[i])) kin.push_back(i);
      }
      std::vector<DosKey> keys = dosKeysOf(kin.size(), [&](size_t j) { return names[kin[j]]; });
      for (size_t j = 0; j < kin.size(); ++j) {
        if (names[kin[j]] == component) {
          shown = keys[j].text();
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
