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
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/bounded_wait.h"
#include "host/syscalls.h"
#include "host/write_target.h"

namespace host {

// How an output file reaches its target.
enum class OutputMode {
  Replace,  // a temporary file, renamed onto the target when published
  InPlace,  // the target itself, emptied at the open: its other hard links stay its names
};

// The lock on the temporary files of one target: an exclusive flock(2) on ".<name>.lock" beside
// the target. Every writer of the target holds it from before its temporary file exists until
// that file and any second name of the old target are gone, so its holder may remove the
// temporary files it finds for that target: no live writer owns them (two boards whose links
// lead into one folder, or into each other's, lock the files they write, not the folder). The
// holder removes the lock file before it lets go, and a waiter that then finds the name gone or
// new tries again, so the lock file is beside the target only while a run writes it; one a
// killed run left is taken over by the next. host/run_locks.h orders a run's locks.
class TargetLock {
 public:
  TargetLock() = default;
  TargetLock(TargetLock&& other) noexcept;
  TargetLock& operator=(TargetLock&& other) noexcept;
  ~TargetLock();  // lets go
  TargetLock(const TargetLock&) = delete;
  TargetLock& operator=(const TargetLock&) = delete;

  // The lock file's name for target name `name`.
  static std::string nameFor(std::string_view name);

  enum class Outcome {
    Held,
    None,      // no lock file can be made or used there (a directory this user may not write,
               // something else of that name): the target goes unlocked
    TimedOut,  // another holder kept it past the bound; `holder` says who, where known
  };
  // Takes the lock of the entry `name` of directory `dirFd`, waiting while another holds it
  // until `bound` passes. The lock keeps a copy of `dirFd` for its release, unless given
  // `keptDirFd`: a descriptor of the same directory that stays open while the lock is held.
  Outcome acquire(Syscalls& sys, int dirFd, std::string_view name, WaitBound& bound,
                  std::string* holder = nullptr, int keptDirFd = -1);
  bool held() const { return fd_ >= 0; }
  // Whether this holder made the lock file (so this user may create files in its directory).
  bool made() const { return fd_ >= 0 && made_; }
  // Whether the held lock file was there before this holder made it, or another held it since:
  // one that never let go (a killed run) had it, and what that run wrote may still be beside
  // the target. A lock file is made before any temporary file of its target and removed only
  // after they are gone, so with no such lock file there is nothing of a killed run to remove
  // (a file of that shape planted by hand without one stays: the board's own clutter).
  bool leftBehind() const { return fd_ >= 0 && leftBehind_; }

 private:
  void release();
  Syscalls* sys_ = nullptr;  // the calls it was taken with, for the release
  int dirFd_ = -1;           // the directory's descriptor, for the release
  bool ownsDirFd_ = false;   // whether dirFd_ is the lock's own copy
  int fd_ = -1;
  int slot_ = -1;  // the lock file's registry slot: a fatal signal removes it too
  bool leftBehind_ = false;
  bool made_ = false;
  std::string name_;
};

// An output file being written, or completed and waiting to be published. One that goes
// without being published or discarded is discarded then: a temporary file never outlives its
// owner, and its target stays as it was. Moved, it leaves an empty one behind.
struct OutputFile {
  int fd = -1;
  WriteTarget target;  // the file that receives the bytes; a symbolic link followed to its end
  OutputMode mode = OutputMode::Replace;
  std::string tempName;     // Replace: the temporary file, in the target's directory
  int slot = -1;            // Replace: the temporary file's registry slot
  Syscalls* sys = nullptr;  // the calls it was opened with, for the drop

  OutputFile() = default;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;  // this one discarded first
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
};

// Opens host path `path` for output. The target is found by findWriteTarget (run as root, a
// link root does not own is refused with EACCES). Anything there but a regular file (a FIFO,
// a device, a socket, a directory: a write to it could wait for ever, or a name in it that is
// no file) is refused with EACCES and the detail "not a regular file", before it is opened for
// writing. An existing target is first checked to be writable by opening it for writing, never
// following a link, without truncating it and without blocking: a file this user may not
// write, and a regular file without its owner's write bit (DOS's read-only attribute, refused
// even for root) fail with EACCES; a non-regular file swapped in meanwhile is refused as above.
// A regular or missing target gets a new temporary file in the target's directory with
// the old file's permission bits and, where this user may set it, its owner; a new file gets
// `newFileMode` exactly, or with kUmaskedMode 0666 less the umask. A regular target with other
// hard links, or one beside which no new file can be made (a directory this user may not
// write), is written in place, as DOS writes a file: emptied now, its bytes not all-or-nothing;
// a second name that a killed run kept of it (shaped like its temporary files) is no other
// link.
// `beforeWriting`, where given, is called with the target once it is found to be a regular
// file or none, before anything is opened or made beside it (a publication takes the target's
// lock there); its failure is the open's.
// With InPlace::Never a regular target is always replaced whole: other hard links keep the old
// file, and a directory where no new file can be made fails the open.
constexpr int kUmaskedMode = -1;
enum class InPlace { Allowed, Never };
using TargetStep = std::function<FileFailure(const WriteTarget&)>;
FileFailure openOutputFile(Syscalls& sys, const std::string& path, OutputFile& out,
                           int newFileMode = kUmaskedMode, InPlace inPlace = InPlace::Allowed,
                           const TargetStep& beforeWriting = {});

// Syncs and closes the file; a temporary file then waits for publishOutputFiles. On failure the
// temporary file is removed and the target is as it was. The descriptor is released in every
// case.
FileFailure completeOutputFile(Syscalls& sys, OutputFile& out);

// Puts every completed temporary file of `files` onto its target, in their order, with all
// signals that can be held held until the set is done. When a rename fails, the renames before
// it are taken back (each replaced target was kept under a second name first), so the targets
// are all as they were. Every file is released in every case, and no temporary file remains;
// `released`, where given, is then called with each file's target, before the file lets go of
// it (a publication lets go of the target's lock there).
using TargetDone = std::function<void(const WriteTarget&)>;
FileFailure publishOutputFiles(Syscalls& sys, std::vector<OutputFile>& files,
                               const TargetDone& released = {});

// Closes the file and removes its temporary file; the target stays as it was (an in-place
// target keeps what was written to it). Never fails.
void discardOutputFile(Syscalls& sys, OutputFile& out);

// The temporary files that killed writers left beside the targets of a run, removed for each
// target while the run holds that target's lock (no live writer can own them then). In the
// locked directory a target loses those made for it whatever their letter case: those of its
// own spelling at once, those of another spelling ("BLT" beside "blt") only while their own
// lock can be had without waiting; finding them takes one pass over the directory, at the first
// target there, before any temporary file of this run exists, so a board of thousands of logs is
// read once for all its targets. A target elsewhere loses those made for exactly its name.
// Failures are ignored: a file that stays is removed by a later run.
class StaleTempFiles {
 public:
  explicit StaleTempFiles(int dirFd = -1) : dirFd_(dirFd) {}
  // Removes those left for `target`, whose lock the caller holds.
  void removeFor(Syscalls& sys, const WriteTarget& target);

 private:
  int dirFd_;  // the locked directory
  bool read_ = false;
  std::vector<std::string> left_;  // its names shaped like temporary ones, not yet removed
};

}  // namespace host
