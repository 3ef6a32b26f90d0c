// Where the bytes written to a host path land, found so that nothing swapped in afterwards is
// followed: the path is walked component by component, its symbolic links followed one hop at a
// time to the entry they end at, that entry's directory is held open, and the entry is named
// within it, to be opened (with O_NOFOLLOW), renamed or removed relative to the directory's
// descriptor. Run as root, a link that root does not own is refused wherever it is met: a user
// who may write the directory holding it could otherwise point it at any file, or any
// directory, and have root create or overwrite a file there.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/file_failure.h"
#include "host/syscalls.h"
#include "pc/dos_error.h"

namespace host {

// The entry a path ends at. Owns the directory's descriptor.
struct WriteTarget {
  int dirFd = -1;    // the entry's directory (O_PATH)
  std::string path;  // the entry's path, for messages and DOS errors
  std::string name;  // the entry's name in its directory
  bool exists = false;
  struct stat st = {};  // the entry's own status (not followed) when it exists
  // The directory's device and inode once known (directoryIdOf): looked up at most once.
  mutable bool dirKnown = false;
  mutable dev_t dirDev = 0;
  mutable ino_t dirIno = 0;

  WriteTarget() = default;
  WriteTarget(WriteTarget&& other) noexcept;
  WriteTarget& operator=(WriteTarget&& other) noexcept;
  ~WriteTarget();
  WriteTarget(const WriteTarget&) = delete;
  WriteTarget& operator=(const WriteTarget&) = delete;
};

// Finds the entry host path `path` ends at, walking it one component at a time from the
// current directory (or the root) by descriptors, never letting the kernel follow a link: each
// symbolic link met, in the directory part as at the end and in the targets of links as well,
// is read and its target walked in its place (at most 40 links, as the kernel's own limit).
// A missing entry is a new file (`exists` false); a dangling link ends at the entry it names.
// A missing directory fails with ENOENT for that path, a path naming a directory itself
// ("dir/") with EISDIR, and, run as root, any link on the way that root does not own with
// EACCES.
FileFailure findWriteTarget(Syscalls& sys, const std::string& path, WriteTarget& out);

// Opens the entry `target` names with `flags` (and `mode` for a creation), never following a
// link and never waiting (openWithoutWaiting): a link swapped into its place since it was found
// fails with EACCES, as a link root does not own.
// With Blocking::Kept the descriptor stays non-blocking (openNonBlocking), for an open that
// only checks the entry or whose caller makes it block before use.
enum class Blocking { Restored, Kept };
SysResult openWriteTarget(Syscalls& sys, const WriteTarget& target, int flags, unsigned mode = 0,
                          Blocking blocking = Blocking::Restored);

// The entry of the current directory that a write to host path `path` would replace or
// create, among those `guarded` accepts by host name: the entry the path names, or the one its
// links end at, when it lies in the current directory and `guarded` accepts its name; or an
// accepted entry of the current directory that is the same file by another path (compared by
// device and inode where the file exists, else by the directory and name a write would give
// it). Its host name, or nullopt. A path that cannot be walked reaches nothing here: its own
// write says why. Writes nothing.
std::optional<std::string> guardedEntryWrittenBy(
    Syscalls& sys, const std::string& path, const std::function<bool(std::string_view)>& guarded);

// The device and inode of `target`'s directory, into `dev` and `ino`; false when it cannot be
// looked at. Known without a call for a directory the walk went into.
bool directoryIdOf(Syscalls& sys, const WriteTarget& target, dev_t& dev, ino_t& ino);

// True when targets `a` and `b` are one file: the same entry (the same directory and name), or,
// where both exist, the same file by two hard links. Writes nothing.
bool sameTarget(Syscalls& sys, const WriteTarget& a, const WriteTarget& b);

// True when writes to host paths `a` and `b` would land in one file: the same entry (its
// directory and name, once their links are followed), or, where both exist, the same file by
// two hard links. A path that cannot be walked matches nothing: its own write says why.
// Writes nothing.
bool sameWriteTarget(Syscalls& sys, const std::string& a, const std::string& b);

}  // namespace host
