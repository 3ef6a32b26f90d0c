// The DOS view of the host file system: which host file a DOS name stands for, the entries of a
// directory as DIR lists them (their DOS names by pc/dos_aliases.h), and a host path as DOS shows
// it. Both programs resolve names here and nowhere else; every call goes through `sys`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/syscalls.h"
#include "pc/dos_error.h"
#include "pc/dos_names.h"

namespace host {

// The names of one host directory, "." and ".." left out, in one buffer: each name is followed by
// a zero byte, so it can be passed to the system as it stands. Offsets are 32-bit (a listing's
// entries refer to their names by them); a directory whose names pass 4 GiB cannot be held.
struct NameList {
  std::string chars;
  std::vector<uint32_t> starts{0};  // name i is chars[starts[i]] up to starts[i + 1] - 1

  size_t size() const { return starts.size() - 1; }
  std::string_view operator[](size_t i) const {
    return {chars.data() + starts[i], starts[i + 1] - starts[i] - 1};
  }
  const char* cString(size_t i) const { return chars.c_str() + starts[i]; }
  // False, and nothing added, past 4 GiB of names.
  bool add(std::string_view name) {
    if (chars.size() + name.size() + 1 > UINT32_MAX) return false;
    chars.append(name.data(), name.size()).push_back('\0');
    starts.push_back(static_cast<uint32_t>(chars.size()));
    return true;
  }
  // The same for a name of `size` bytes followed by its zero byte, as the system gives it.
  bool addTerminated(const char* name, size_t size) {
    if (chars.size() + size + 1 > UINT32_MAX) return false;
    chars.append(name, size + 1);
    starts.push_back(static_cast<uint32_t>(chars.size()));
    return true;
  }
};

// One pass over host directory `dir` ("" for the current one) shared by the steps of one
// command line that would each read it: the names of the line's redirections made there and
// DIR's listing of it (`DIR *.LOG > LOG.TMP`). Read by the first step that needs it, and kept
// open; each entry the line makes in the directory meanwhile is noted, so the listing holds
// what a pass made after them would. The pass is only for a line whose every output is made
// by a name settled from it (else an entry made another way would be missing).
struct FolderPass {
  FolderPass(Syscalls& sys, std::string dir) : sys(sys), dir(std::move(dir)) {}
  ~FolderPass() {
    if (fd >= 0) sys.close(fd);
  }
  FolderPass(const FolderPass&) = delete;
  FolderPass& operator=(const FolderPass&) = delete;

  bool read() const { return fd >= 0; }
  // Entry `hostName` of the directory (a name settled from the pass) exists now.
  void note(std::string_view hostName);

  Syscalls& sys;
  const std::string dir;
  int fd = -1;  // the directory, open once its names are read
  NameList names;
  std::vector<std::string> unheld;  // names settled from the pass that no entry held
};

// The host path a DOS name stands for, relative to the current directory (or absolute).
// Never fails: a name with no existing entry gives the lower-case new name.
// Components are separated by `\` or `/`; a leading `\` or "C:\" starts at the root. In each
// component a trailing point means an empty extension and is dropped ("BLT." is BLT). A
// component names the same entry however its letters are written: among the entries whose
// host names equal it without regard to case, the first in byte order of host names ("BLT"
// before "Blt" before "blt"; the others are never reached by that name); failing that, the
// entry whose alias it is; otherwise the new name in lower case. At most one pass over each
// directory on the way. A component in `pass`'s directory is settled from its names, which are
// read if they are not yet.
std::string resolveDosName(Syscalls& sys, std::string_view dosName, FolderPass* pass = nullptr);

// One entry of a directory as DIR lists it.
struct DosEntry {
  pc::DosKey dos;
  bool directory = false;
  uint32_t hostNameAt = 0;  // where its host name starts in the listing's `names`
  uint64_t size = 0;        // bytes; 0 for a directory
  int64_t mtime = 0;        // modification time, seconds since the epoch
};

// The entries DIR lists from one directory. The host names of the whole directory are held
// once, each ended by a zero byte, and an entry refers to its own: a listing of n entries costs
// a few tens of bytes per entry, not a copy of every name per step.
struct DosListing {
  std::vector<DosEntry> entries;
  // The selected entries that are symbolic links to a missing file, sorted: not listed, since
  // they have no size or date.
  std::vector<pc::DosKey> missingLinks;
  std::string names;
  std::string_view hostName(const DosEntry& e) const { return names.c_str() + e.hostNameAt; }
};

// The entries of host directory `hostDir` that `pattern` selects (pc/dos_wildcards.h), sorted
// by DOS name, with "." and ".." first where DOS has them (every directory but the root) and
// the pattern matches them. Only files and directories are entries (a link counts as what it
// points to); a FIFO, socket or device is left out, as is an entry that vanishes meanwhile. The
// directory is read once and only matching entries are examined further (its names taken from
// `pass` where that read them). nullopt with `failure` when the directory cannot be read.
std::optional<DosListing> listDosDirectory(Syscalls& sys, const std::string& hostDir,
                                           std::string_view pattern, FileFailure& failure,
                                           FolderPass* pass = nullptr);

// Absolute host path `hostPath` as DOS shows it: "C:\" for the root, each component by its
// DOS name in its parent directory, `\` between them ("C:\HOME\BBS").
std::string dosPathOf(Syscalls& sys, const std::string& hostPath);

// The current directory in DOS form; "C:\" when it cannot be found.
std::string dosCurrentDirectory(Syscalls& sys);

// The absolute host path of host path `path` (relative ones against the current directory).
std::string absoluteHostPath(Syscalls& sys, const std::string& path);

// What DIR tells about the file system that holds `hostDir`.
struct VolumeInfo {
  uint32_t serial = 0;     // from the file system's id
  uint64_t freeBytes = 0;  // bytes available to this user
};
VolumeInfo volumeOf(Syscalls& sys, const std::string& hostDir);

// The DOS error for errno `err` met by `op` on host path `path`: pc/dos_error.h's, with an
// ENOENT told apart as a missing directory on the way (3) from a missing file (2).
uint16_t dosErrorOf(Syscalls& sys, int err, pc::IoOp op, std::string_view path);

}  // namespace host
