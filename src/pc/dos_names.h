// The DOS view of the host file system: which host file a DOS name stands for, the DOS name
// (8.3, upper case, or an alias) of every entry of a directory, DOS wildcards, and the current
// directory as DOS shows it. Both programs resolve names here and nowhere else.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The host path a DOS name stands for, relative to the current directory (or absolute).
// Never fails: a name with no existing entry gives the lower-case new name.
// Components are separated by `\` or `/`; a leading `\` or "C:\" starts at the root. In each
// component a trailing point means an empty extension and is dropped ("BLT." is BLT). A
// component names the same entry however its letters are written: among the entries whose
// host names equal it without regard to case, the first in byte order of host names ("BLT"
// before "Blt" before "blt"; the others are never reached by that name); failing that, the
// entry whose alias it is; otherwise the new name in lower case. At most one pass over each
// directory on the way.
std::string resolveDosName(std::string_view dosName);

// `s` with the letters a to z made capitals, as DOS compares names and command words; no
// other byte changes.
std::string toUpper(std::string_view s);

// True when `name` is a DOS 8.3 name as it stands, letter case aside: a base of 1 to 8
// characters DOS allows, then optionally a point and an extension of 1 to 3 of them. Bytes
// 128 and above are not allowed: a host name is UTF-8, which DOS would show as other glyphs.
bool isValid83(std::string_view name);

// A DOS name split as DIR shows it: base and extension, upper case, without the point.
struct DosName {
  std::string base;  // 1 to 8 characters (or "." / "..")
  std::string ext;   // 0 to 3 characters
  std::string text() const { return ext.empty() ? base : base + "." + ext; }
  friend bool operator==(const DosName&, const DosName&) = default;
  friend auto operator<=>(const DosName&, const DosName&) = default;
};

// The DOS names of the entries of one directory, given their host names (any order; "." and
// ".." and names starting with a point are left out, as DOS hides them). The result is in
// the order of `hostNames`. Valid 8.3 names keep their own name; every other name, and each
// valid name that another valid name (earlier in byte order) already holds, gets an alias:
// allowed characters only, the first 6 of the base, "~1" ("~2" and on where taken; the base
// shortens to keep 8 characters from "~10"), the first 3 of the last extension. Aliases are
// handed out in byte order of the host names and never take a name a valid entry holds, so
// the result is the same on every run. O(n log n) in the number of names.
struct NamedEntry {
  std::string hostName;
  DosName dos;
};
std::vector<NamedEntry> dosNamesOf(const std::vector<std::string>& hostNames);

// DOS wildcard matching in the FCB manner, without regard to case. `pattern` is split at its
// last point into base and extension (no point: an empty extension); in each part `*` fills the
// rest of the part with `?`, `?` matches one character or none at the end of the part.
// "*.*" matches every name, "*.log" every name with extension LOG, "blt." only BLT.
bool dosWildcardMatch(std::string_view pattern, const DosName& name);

// Whether DIR's `pattern` selects the entry of host name `hostName`: by what the host name is,
// never by its alias. A valid 8.3 name is matched as dosWildcardMatch matches its own DOS name.
// Any other name is split at its last point into base and extension, each part as long as it
// is (the extension of "lord.log~" is LOG~, of "LORD.LOG-20261221" LOG-20261221), and matched
// part by part with the same `*` and `?` rules without the 8 and 3 character bounds; so
// "VeryLongDoorName.log" is selected by "*.log" and a rotated or backup log is not.
bool dosPatternSelects(std::string_view pattern, std::string_view hostName);

// A DOS name in the 11 bytes a directory entry gives it: the base padded with blanks to 8, the
// extension padded to 3. A blank sorts below every character a DOS name holds, so keys order
// as (base, extension) does, and the two padded fields are DIR's name columns as they stand.
struct DosKey {
  std::array<char, 11> bytes;
  std::string_view base() const;  // without the padding
  std::string_view ext() const;
  std::string text() const { return DosName{std::string(base()), std::string(ext())}.text(); }
  friend bool operator==(const DosKey&, const DosKey&) = default;
  friend auto operator<=>(const DosKey&, const DosKey&) = default;
};

// One entry of a directory as DIR lists it.
struct DosEntry {
  DosKey dos;
  bool directory = false;
  size_t hostNameAt = 0;  // where its host name starts in the listing's `names`
  uint64_t size = 0;      // bytes; 0 for a directory
  int64_t mtime = 0;      // modification time, seconds since the epoch
};

// The entries DIR lists from one directory. The host names of the whole directory are held
// once, each ended by a zero byte, and an entry refers to its own: a listing of n entries costs
// a few tens of bytes per entry, not a copy of every name per step.
struct DosListing {
  std::vector<DosEntry> entries;
  // The selected entries that are symbolic links to a missing file, sorted: not listed, since
  // they have no size or date.
  std::vector<DosKey> missingLinks;
  std::string names;
  std::string_view hostName(const DosEntry& e) const { return names.c_str() + e.hostNameAt; }
};

// The entries of host directory `hostDir` that `pattern` selects, sorted by DOS name,
// with "." and ".." first where DOS has them (every directory but the root) and the pattern
// matches them. Only files and directories are entries (a link counts as what it points to); a
// FIFO, socket or device is left out, as is an entry that vanishes meanwhile. The directory is
// read once and only matching entries are examined further. nullopt with `err` (an errno) when
// the directory cannot be read.
std::optional<DosListing> listDosDirectory(const std::string& hostDir, std::string_view pattern,
                                           int& err);

// Absolute host path `hostPath` as DOS shows it: "C:\" for the root, each component by its
// DOS name in its parent directory, `\` between them ("C:\HOME\BBS").
std::string dosPathOf(const std::string& hostPath);

// The current directory in DOS form; "C:\" when it cannot be found.
std::string dosCurrentDirectory();

// The absolute host path of host path `path` (relative ones against the current directory).
std::string absoluteHostPath(const std::string& path);

// What DIR tells about the file system that holds `hostDir`.
struct VolumeInfo {
  uint32_t serial = 0;     // from the file system's id
  uint64_t freeBytes = 0;  // bytes available to this user
};
VolumeInfo volumeOf(const std::string& hostDir);

}  // namespace platform
