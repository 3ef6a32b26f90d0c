#include "doscmd/dir_command.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "host/dos_directory.h"
#include "host/input_file.h"
#include "host/tick_clock.h"
#include "pc/digit_groups.h"
#include "pc/dos_error.h"

namespace doscmd {

namespace {

void padLeft(std::string& out, std::string_view s, size_t width) {
  if (s.size() < width) out.append(width - s.size(), ' ');
  out += s;
}

bool hasWildcard(std::string_view s) {
  return s.find_first_of("*?") != std::string_view::npos;
}

std::string heading(const std::string& dosDir, uint32_t serial) {
  char serialText[16];
  std::snprintf(serialText, sizeof serialText, "%04X-%04X", static_cast<unsigned>(serial >> 16),
                static_cast<unsigned>(serial & 0xFFFF));
  std::string h;
  h += kLineEnd;
  h += " Volume in drive C has no label";
  h += kLineEnd;
  h += " Volume Serial Number is ";
  h += serialText;
  h += kLineEnd;
  h += " Directory of " + dosDir;
  h += kLineEnd;
  h += kLineEnd;
  return h;
}

// Where to list and what: the host directory, its DOS form, the pattern, and (for a name
// without wildcards that is a file) that one host name.
struct Target {
  std::string hostDir;
  std::string pattern = "*.*";
  std::string onlyHostName;
};

Target targetOf(const std::string& arg, host::Syscalls& sys) {
  Target t;
  if (arg.empty()) return t;
  auto sep = arg.find_last_of("\\/");
  std::string dirPart = sep == std::string::npos ? std::string() : arg.substr(0, sep + 1);
  std::string namePart = sep == std::string::npos ? arg : arg.substr(sep + 1);
  if (dirPart.size() == 2 && dirPart[1] == ':') dirPart += '\\';  // "C:" is the root here
  if (!dirPart.empty()) t.hostDir = host::resolveDosName(sys, dirPart);
  if (namePart.empty()) return t;
  std::string_view bare = namePart;
  if (bare.ends_with('.')) bare.remove_suffix(1);
  if (!hasWildcard(namePart)) {
    std::string hostPath = host::resolveDosName(sys, dirPart + namePart);
    host::PathKind kind = host::kindOf(sys, hostPath);
    if (kind == host::PathKind::Directory) {
      t.hostDir = hostPath;
      return t;
    }
    auto slash = hostPath.rfind('/');
    std::string hostName = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    if (kind == host::PathKind::File &&
        (!pc::isValid83(bare) || pc::toUpper(hostName) != pc::toUpper(bare))) {
      // A host name that is not 8.3 named in full, or an entry named by its alias: that entry
      // alone.
      t.onlyHostName = hostName;
      return t;
    }
  }
  t.pattern = namePart;
  if (namePart.find('.') == std::string::npos) t.pattern += ".*";
  return t;
}

// Two digits of `n` (0 to 99) at `at`; `lead` stands in for a leading zero.
void twoDigits(char* at, int n, char lead) {
  at[0] = n < 10 ? lead : static_cast<char>('0' + n / 10);
  at[1] = static_cast<char>('0' + n % 10);
}

// The date and time columns of a modification time, "MM-DD-YY  HH:MMa", at `at` (16 bytes).
// Entries of one directory share times often, so the last one converted is kept.
constexpr size_t kStampWidth = 16;
void putStamp(char* at, int64_t mtime) {
  static int64_t lastTime = INT64_MIN;
  static char lastStamp[kStampWidth];
  if (mtime != lastTime) {
    const std::tm tm = host::localTime(mtime);
    int hour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    char* p = lastStamp;
    twoDigits(p, tm.tm_mon + 1, '0');
    p[2] = '-';
    twoDigits(p + 3, tm.tm_mday, '0');
    p[5] = '-';
    twoDigits(p + 6, ((tm.tm_year % 100) + 100) % 100, '0');
    p[8] = ' ';
    p[9] = ' ';
    twoDigits(p + 10, hour, ' ');
    p[12] = ':';
    twoDigits(p + 13, tm.tm_min, '0');
    p[15] = tm.tm_hour < 12 ? 'a' : 'p';
    lastTime = mtime;
  }
  std::memcpy(at, lastStamp, kStampWidth);
}

// The size column is 13 wide and doorrpt's scan reads it as one right-aligned number: a listing
// that holds a size of 11 digits or more writes every size of it without commas, and a size of
// 14 digits cannot be listed at all.
constexpr uint64_t kSizeWithoutCommas = 10'000'000'000ull;
constexpr uint64_t kSizeTooLarge = 10'000'000'000'000ull;
constexpr size_t kSizeWidth = 13;

// "00" to "99": the sizes are most of a long listing's digits, written two at a time.
constexpr auto kTwoDigits = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// `n` right-aligned ending before `end`, a comma between groups of three digits if `commas`.
void putSize(char* end, uint64_t n, bool commas) {
  char* at = end;
  while (n >= 1000) {
    const unsigned group = static_cast<unsigned>(n % 1000);
    n /= 1000;
    at -= 3;
    at[0] = static_cast<char>('0' + group / 100);
    std::memcpy(at + 1, &kTwoDigits[2 * (group % 100)], 2);
    if (commas) *--at = ',';
  }
  const unsigned lead = static_cast<unsigned>(n);  // 1 to 3 digits
  if (lead >= 100) {
    at -= 3;
    at[0] = static_cast<char>('0' + lead / 100);
    std::memcpy(at + 1, &kTwoDigits[2 * (lead % 100)], 2);
  } else if (lead >= 10) {
    at -= 2;
    std::memcpy(at, &kTwoDigits[2 * lead], 2);
  } else {
    *--at = static_cast<char>('0' + lead);
  }
}

// An entry's line: name, blank, extension, blank, size, blank, stamp, line end.
constexpr size_t kEntryLineLength = 8 + 1 + 3 + 1 + kSizeWidth + 1 + kStampWidth + 2;

// One entry's line at `line` (kEntryLineLength bytes): a listing of thousands of entries spends
// most of its own work here.
void putDirEntryLine(char* line, const host::DosEntry& e, bool commas) {
  std::memset(line, ' ', kEntryLineLength);
  std::memcpy(line, e.dos.bytes.data(), 8);  // the key's fields are the padded columns
  std::memcpy(line + 9, e.dos.bytes.data() + 8, 3);
  char* size = line + 13;
  if (e.directory) {
    std::memcpy(size, "<DIR>", 5);
  } else {
    putSize(size + kSizeWidth, e.size, commas);
  }
  putStamp(line + 14 + kSizeWidth, e.mtime);
  std::memcpy(line + 14 + kSizeWidth + kStampWidth, kLineEnd.data(), kLineEnd.size());
}

// One entry's bare line ("NAME.EXT") at `line`; its length, at most kEntryLineLength.
size_t putBareLine(char* line, const host::DosEntry& e) {
  const std::string_view base = e.dos.base(), ext = e.dos.ext();
  char* at = line;
  at = std::copy(base.begin(), base.end(), at);
  if (!ext.empty()) {
    *at++ = '.';
    at = std::copy(ext.begin(), ext.end(), at);
  }
  at = std::copy(kLineEnd.begin(), kLineEnd.end(), at);
  return static_cast<size_t>(at - line);
}

}  // namespace

bool listsCurrentDirectory(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a[0] != '/' && (!hasWildcard(a) || a.find_first_of("\\/:") != std::string::npos))
      return false;
  }
  return true;
}

int runDir(const std::vector<std::string>& args, Streams& s, host::FolderPass* pass) {
  bool bare = false;
  std::string patternArg;
  for (const std::string& a : args) {
    if (a[0] == '/') {
      const std::string sw = pc::toUpper(a.substr(1));
      if (sw == "P") continue;
      if (sw == "B") {
        bare = true;
        continue;
      }
      tell(s, "Invalid switch - " + a);
      return kFailed;
    }
    if (!patternArg.empty()) {
      tell(s, "Too many parameters - " + a);
      return kFailed;
    }
    patternArg = a;
  }

  Target t = targetOf(patternArg, s.sys);
  host::FileFailure failure;
  auto listing = host::listDosDirectory(s.sys, t.hostDir, t.pattern, failure, pass);
  if (!listing) {
    uint16_t dosError = host::dosErrorOf(s.sys, failure.err, pc::IoOp::Open, t.hostDir);
    tell(s, dosError == pc::kDosFileNotFound ? "Path not found" : pc::dosErrorMessage(dosError));
    return kFailed;
  }
  // Told, not listed: a door whose log went away would otherwise drop out of the ranking unseen.
  for (const pc::DosKey& key : listing->missingLinks)
    tell(s, "Not found - " + key.text() + " (link to a missing file)");
  std::vector<host::DosEntry>& entries = listing->entries;
  if (!t.onlyHostName.empty()) {
    std::erase_if(entries,
                  [&](const host::DosEntry& e) { return listing->hostName(e) != t.onlyHostName; });
  }
  if (bare) std::erase_if(entries, [](const host::DosEntry& e) { return e.dos.bytes[0] == '.'; });

  bool commas = true;
  if (!bare) {
    for (const host::DosEntry& e : entries) {
      if (e.size >= kSizeTooLarge) {
        tell(s, "File too large to list - " + e.dos.text());
        return kFailed;
      }
      if (e.size >= kSizeWithoutCommas) commas = false;
    }
  }

  std::string out;
  host::VolumeInfo volume;
  if (!bare) {
    volume = host::volumeOf(s.sys, t.hostDir);
    out = heading(host::dosPathOf(s.sys, host::absoluteHostPath(s.sys, t.hostDir)), volume.serial);
  }
  if (entries.empty()) {
    // Nothing to list is work done, as DOS's DIR sets no error level for it.
    if (writeOut(s, out) != kDone) return kFailed;
    tell(s, "File not found");
    return kDone;
  }

  // The lines go out in pieces as they are formed, so a long listing is never held whole; each
  // is formed where it stands in the piece, after the heading in the first.
  constexpr size_t kPiece = 64 * 1024;
  constexpr size_t kTailRoom = 128;  // the two closing lines
  const size_t room = out.size() + std::min(kPiece, entries.size() * kEntryLineLength) + kTailRoom;
  std::unique_ptr<char[]> piece(new char[room + kEntryLineLength]);
  std::memcpy(piece.get(), out.data(), out.size());
  size_t used = out.size();
  uint64_t bytes = 0;
  for (const host::DosEntry& e : entries) {
    char* line = piece.get() + used;
    if (bare) {
      used += putBareLine(line, e);
    } else {
      putDirEntryLine(line, e, commas);
      used += kEntryLineLength;
    }
    bytes += e.size;
    if (used >= room - kTailRoom) {
      if (writeOut(s, {piece.get(), used}) != kDone) return kFailed;
      used = 0;
    }
  }
  out.assign(piece.get(), used);
  piece.reset();
  if (!bare) {
    padLeft(out, std::to_string(entries.size()), 9);
    out += " file(s) ";  // a blank stays between count and bytes even when they widen
    padLeft(out, pc::groupThousands(bytes), 14);
    out += " bytes";
    out += kLineEnd;
    padLeft(out, pc::groupThousands(volume.freeBytes), 32);
    out += " bytes free";
    out += kLineEnd;
  }
  return writeOut(s, out);
}

}  // namespace doscmd
