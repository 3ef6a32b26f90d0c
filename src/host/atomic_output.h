// Output files that replace their targets only when complete, and together: the bytes go into
// a new hidden temporary file beside each target; completing a file syncs and closes it, and
// publishing puts a set of completed files in place by renames that either all happen or, when
// one fails, are taken back, with every signal that could end the process held off meanwhile.
// A reader sees the old files or the new ones, never a part of one. Each temporary file is in
// the registry of host/temp_registry.h while it exists, so that a fatal signal removes it; those
// that a killed process (SIGKILL) did leave are removed by StaleTempFiles. Every call goes through
// the caller's Syscalls.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/syscalls.h"
#include "host/write_target.h"

namespace host {

// How an output file reaches its target.
enum class OutputMode {
  Replace,  // a temporary file, renamed onto the target when published
  InPlace,  // the target itself, emptied at the open: its other hard links stay its names
  Direct,   // a FIFO or a device, written as it is
};

// The lock on the temporary files of one target outside the claimed directory (a bulletin's
// link into another folder, the web page): an exclusive flock(2) on ".<name>.lock" beside the
// target. Every writer of the target holds it from before its temporary file exists until that
// file and any second name of the old target are gone, so its holder may remove the temporary
// files it finds for that target: no live writer owns them (two boards publishing pages into
// one folder lock their own pages, not the folder). The holder removes the lock file before it
// lets go, and a waiter that then finds the name gone or new tries again, so the lock file is
// beside the target only while a run writes it; one a killed run left is taken over by the
// next. A run takes these locks after its claimed directory's, in the order it opens its
// targets, and holds them only until its files are published: two runs could wait for each
// other only if each wrote the other's targets.
class TargetLock {
 public:
  TargetLock() = default;
  TargetLock(TargetLock&& other) noexcept;
  TargetLock& operator=(TargetLock&& other) noexcept;
  ~TargetLock();  // lets go
  TargetLock(const TargetLock&) = delete;
  TargetLock& operator=(const TargetLock&) = delete;

  // Takes the lock of the entry `name` of directory `dirFd`, waiting while another holds it.
  // False, without a lock, when no lock file can be made or used there (a directory this user
  // may not write, something else of that name).
  bool acquire(Syscalls& sys, int dirFd, const std::string& name);
  bool held() const { return fd_ >= 0; }

 private:
  void release();
  Syscalls* sys_ = nullptr;  // the calls it was taken with, for the release
  int dirFd_ = -1;           // a copy of the directory's descriptor, for the release
  int fd_ = -1;
  int slot_ = -1;  // the lock file's registry slot: a fatal signal removes it too
  std::string name_;
};

class StaleTempFiles;

// An output file being written.
struct OutputFile {
  TargetLock lock;  // for a target outside the claimed directory, while it is written
  int fd = -1;
  WriteTarget target;  // the file that receives the bytes; a symbolic link followed to its end
  OutputMode mode = OutputMode::Replace;
  std::string tempName;  // Replace: the temporary file, in the target's directory
  int slot = -1;         // Replace: the temporary file's registry slot
  // Replace in the locked directory: its stale files, told of a name that could not be removed.
  StaleTempFiles* stale = nullptr;
};

// Opens host path `path` for output. The target is found by findWriteTarget (run as root, a
// link root does not own is refused with EACCES). An existing target is first checked to be
// writable by opening it for writing, never following a link, without truncating it and
// without blocking: a directory, a file this user may not write, and a regular file without
// its owner's write bit (DOS's read-only attribute, refused even for root) fail with EISDIR or
// EACCES. A regular or missing target gets a new temporary file in the target's directory with
// the old file's permission bits and, where this user may set it, its owner; a new file gets
// `newFileMode` exactly, or with kUmaskedMode 0666 less the umask. A regular target with other
// hard links, or one beside which no new file can be made (a directory this user may not
// write), is written in place, as DOS writes a file: emptied now, its bytes not all-or-nothing;
// a second name that a killed run kept of it (shaped like its temporary files) is no other
// link.
// Any other existing target (a FIFO, a device) is opened for plain blocking writes and written
// directly.
// With `stale`, the target first loses the temporary files that a killed writer left beside
// it (a target outside the locked directory is locked for that, until it is released).
// With InPlace::Never a regular target is always replaced whole: other hard links keep the old
// file, and a directory where no new file can be made fails the open.
constexpr int kUmaskedMode = -1;
enum class InPlace { Allowed, Never };
FileFailure openOutputFile(Syscalls& sys, const std::string& path, OutputFile& out,
                           int newFileMode = kUmaskedMode, StaleTempFiles* stale = nullptr,
                           InPlace inPlace = InPlace::Allowed);

// Syncs and closes the file; a temporary file then waits for publishOutputFiles. On failure the
// temporary file is removed and the target is as it was. The descriptor is released in every
// case.
FileFailure completeOutputFile(Syscalls& sys, OutputFile& out);

// Puts every completed temporary file of `files` onto its target, in their order, with all
// signals that can be held held until the set is done. When a rename fails, the renames before
// it are taken back (each replaced target was kept under a second name first), so the targets
// are all as they were. Every file is released in every case, and no temporary file remains.
FileFailure publishOutputFiles(Syscalls& sys, std::vector<OutputFile>& files);

// Closes the file and removes its temporary file; the target stays as it was (an in-place
// target keeps what was written to it). Never fails.
void discardOutputFile(Syscalls& sys, OutputFile& out);

// The temporary files that killed writers left beside the targets of a run. In directory
// `dirFd`, which the caller holds locked so that no live writer can own them, each target loses
// the ones made for it (matched without regard to letter case). Finding them takes one pass over
// the directory, when the first target there is opened, before any temporary file of this holder
// exists; a board of thousands of logs is read once for both bulletins and the web page.
// The pass is skipped where the last holder left the directory marked clean and nothing has
// changed its entries since. The mark is the extended attribute kCleanMark on the directory,
// holding the directory's modification time as that holder left it; it is set only by a holder
// that found no stale file there it did not remove and left none of its own, and it is taken
// away before this holder makes a temporary file there. So a holder killed after that leaves no
// mark, and any file that appeared since (a power cut that kept a temporary file, a copy, a
// writer of another kind) changed the modification time the mark must match: every such file
// is still found. A file system without extended attributes, or a user who may not set them,
// gets the pass on every holder.
// A target elsewhere loses those made for exactly its name while its TargetLock is held.
// Failures are otherwise ignored: a file that stays is removed by a later run. Without a locked
// directory nothing is removed and no target is locked.
inline constexpr const char* kCleanMark = "user.doorrpt.clean";
class StaleTempFiles {
 public:
  explicit StaleTempFiles(int dirFd = -1) : dirFd_(dirFd) {}
  // Removes those left for `target`; a target outside the locked directory is locked first,
  // into `lock`, for as long as it is written. Whether the target is in the locked directory.
  bool removeFor(Syscalls& sys, const WriteTarget& target, TargetLock& lock);
  // A temporary name of this holder in the locked directory could not be removed.
  void noteLeft() { clean_ = false; }
  // The holder's end, every output file released: marks the locked directory clean when it is.
  void finish(Syscalls& sys);

 private:
  int dirFd_;
  bool read_ = false;
  bool clean_ = true;
  std::vector<std::string> left_;  // the names shaped like temporary ones, not yet removed
};

}  // namespace host
