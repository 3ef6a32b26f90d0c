// A publication: the set of files one run puts in place together, all or none, and everything
// that takes. It owns the run's locks (host/run_locks.h: the directory's and each target's),
// the files completed and waiting (staged), the bytes waiting to be appended to existing files
// (staged appends), and their commit and rollback. A reader of the targets sees every old file
// or every new one, never a mix and never a part of one; a run that fails, throws or is killed
// leaves every target it had not committed as it was.
//
// Calling sequence
// ----------------
//
//   Publication pub(sys);
//   pub.claim(".", targets, waitSeconds);   // optional: every lock, in the run's one order
//   OutputFile f;
//   pub.open(path, f);                      // a temporary file beside the target, its lock held
//   sys.write(f.fd, ...);                   // the bytes, as many writes as needed
//   pub.stage(std::move(f));                // synced, closed, waiting for the commit
//   pub.stageAppend(path, size, bytes);     // optional: bytes for the end of an existing file
//   ...                                     // more files opened, written and staged
//   pub.commit();                           // every append made, then every staged file in
//                                           // place at once
//
// A file open for writing belongs to its OutputFile, which drops it when it goes (its target as
// it was); a staged file or append belongs to the publication. commit() and rollback() each
// empty the staged set (appends included; rollback and the destructor truncate nothing, as
// nothing is appended before the commit), so a publication may publish several sets one after
// another. publishAlone() puts one file in place by itself, leaving the staged set alone.
// releaseTargets() ends the run's writing: the targets' locks are let go, the directory's is kept
// until the publication goes.
//
// Error handling
// --------------
//
// Every call that can fail returns a FileFailure (false when nothing failed), never throws,
// and leaves the targets as they were:
//   - open: nothing was made; the OutputFile is empty. Nothing staged is touched.
//   - stage: the file could not be completed (a late write error at its sync or close); it is
//     dropped, and with it the staged set, which can no longer be published whole.
//   - stageAppend: nothing is written before the commit. A file that is not there as it was
//     scanned (another size) says so; one that cannot be appended to here (not a regular file
//     of one name, not writable, no lock) is left to the caller, who writes it whole, which
//     fails as it always did where it fails.
//   - commit: first the appends, each checked to have still the size it was staged with (else
//     ESTALE, "changed while the run read it"), its bytes written at its end and synced; a
//     failure truncates each appended file back to its old size (and syncs it) and drops the
//     staged files, nothing renamed. Then the renames: when one fails, those before it are
//     taken back (each replaced target was kept under a second name first) and the appended
//     files truncated back, so every target is as it was, and no temporary file stays.
// Fatal signals that can be held are held from the first append to the last rename, so a set
// is never cut in two by one; a signal before the commit removes the temporary files
// (host/temp_registry.h) and SIGKILL leaves them to the next run's claim (StaleTempFiles).
// SIGKILL or a power cut inside the commit can still leave an append made and a rename not
// (as it can leave one rename made and not the next): the appended file then holds bytes that
// no other target shows. For the history this is meant for, that is a true snapshot of the
// logs at the time of the run, harmless to later runs; an append cut off within its bytes
// leaves a line that does not read, which the next run reports by its number.
//
// Life cycle of one file
// ----------------------
//
//           open                stage              commit
//   (none) ------> open for ---------> staged -----------------> published
//                  writing      |        |                       (target new, lock let go)
//                     |         |        | rollback, commit
//                     |         | fails  | fails, a failed stage,
//                     | dropped v        v the publication's end
//                     +-----> dropped: temporary file gone, target as it was
//
// An append is staged (its target found, locked, opened for writing and checked) and then, at
// the commit, written or, at a failure, its file truncated back; at the rollback it is only
// closed. Either way its descriptor is closed and its lock let go by the commit.
//
// The publication's destructor rolls back whatever is still staged, then lets go of every
// lock, the directory's last. Every call goes through the Syscalls it was made with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/atomic_output.h"
#include "host/run_locks.h"
#include "host/syscalls.h"
#include "host/write_target.h"

namespace host {

class Publication {
 public:
  explicit Publication(Syscalls& sys) : sys_(sys), locks_(sys) {}
  ~Publication();  // rolls back what is staged; then every lock let go
  Publication(const Publication&) = delete;
  Publication& operator=(const Publication&) = delete;

  // Takes the lock of directory `dirPath` and of every one of `targets` in the run's order,
  // waiting for all of them at most `waitSeconds`, and removes what killed writers left for
  // each (RunLocks::claim, whose failures it returns). Without a claim nothing is locked and no
  // leftover removed.
  FileFailure claim(const std::string& dirPath, const std::vector<const WriteTarget*>& targets,
                    int waitSeconds);
  bool claimed() const { return locks_.claimed(); }
  // Whether the claim made a lock file in the claimed directory: this user may create files
  // there (and no further check need ask).
  bool directoryTakesFiles() const { return locks_.madeFileInDirectory(); }

  // Opens host path `path` for output into `out` (openOutputFile), under the target's lock once
  // the publication is claimed.
  FileFailure open(const std::string& path, OutputFile& out, int newFileMode = kUmaskedMode,
                   InPlace inPlace = InPlace::Allowed);
  // Completes `out` and adds it to the staged set. On failure the file and the staged set are
  // dropped.
  FileFailure stage(OutputFile&& out);
  bool hasStaged() const { return !staged_.empty() || !appends_.empty(); }

  // Stages `bytes` to be added to the end of the existing file at host path `path` by the next
  // commit, which finds it at `expectedSize` bytes. Its links are followed to the file
  // (findWriteTarget); that file keeps its name, mode, owner and other content. NotAppendable
  // (nothing staged, nothing held open) for anything but a regular file of one link that this
  // user may write and whose owner's write bit is set, or whose lock cannot be had: the caller
  // then writes it whole, with that path's failures. SizeChanged when it has another size.
  enum class Append { Staged, SizeChanged, NotAppendable };
  Append stageAppend(const std::string& path, uint64_t expectedSize, std::string_view bytes);
  // Makes every staged append, then puts every staged file in place, all or none, and empties
  // the set; each target's lock is let go.
  FileFailure commit();
  // Drops every staged file: their targets stay as they were. Never fails.
  void rollback();
  // Completes `out` and puts it in place by itself, its lock let go; the staged set is not
  // touched. On failure the target is as it was.
  FileFailure publishAlone(OutputFile&& out);
  // Lets go of every target's lock; the directory's stays held.
  void releaseTargets() { locks_.releaseTargets(); }

 private:
  // What lets go of a target's lock once its file is in place or dropped.
  TargetDone releaseLock();
  // The appends' part of the commit: all made, or every one undone and the failure given.
  FileFailure makeAppends();
  // Truncates each appended file back to the size it had; failures are ignored.
  void takeBackAppends();
  // Closes each append's file, its lock let go when `release`.
  void dropAppends(bool release);

  struct StagedAppend {
    int fd = -1;
    WriteTarget target;
    uint64_t size = 0;  // the file's size when staged, and to go back to
    std::string bytes;
    bool written = false;  // bytes may have reached the file
  };

  Syscalls& sys_;
  RunLocks locks_;
  std::vector<OutputFile> staged_;  // declared after the locks: dropped before they go
  std::vector<StagedAppend> appends_;
};

}  // namespace host
