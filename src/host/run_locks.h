// The locks of one run: the directory it works in (host/directory_lock.h) and the lock of each
// target it writes (TargetLock), all taken at the run's start in one order that every run
// follows, by the device and inode of the directory each lock is in and then the lock's name (a
// directory's own lock before the lock files in it). A run asks only for locks later in that
// order than every lock it holds, so no two runs can each hold what the other waits for,
// however their links cross; a link that leads two outputs of one run to one file is one lock,
// never one asked for twice. Each wait is bounded: past the bound the run fails, naming the
// lock and, where it can be known, its holder. Once every lock is held, each target loses what
// killed writers left for it (StaleTempFiles), under its own lock, when a killed writer's lock
// file was among them (TargetLock::leftBehind). A target not known at the
// start (a link swapped meanwhile) is locked when it is opened, out of the order but within
// the bound. A target's lock is held until its file is in place or the run ends
// (releaseTargets), the directory's for the life of the object.
#pragma once

#include <sys/types.h>

#include <compare>
#include <string>
#include <vector>

#include "host/atomic_output.h"
#include "host/directory_lock.h"
#include "host/syscalls.h"
#include "host/write_target.h"

namespace host {

class RunLocks {
 public:
  explicit RunLocks(Syscalls& sys) : sys_(sys), directory_(sys) {}
  ~RunLocks() = default;  // every lock let go, the directory's last
  RunLocks(const RunLocks&) = delete;
  RunLocks& operator=(const RunLocks&) = delete;

  // Takes the lock of directory `dirPath` and of every target of `targets` (found by
  // findWriteTarget), in the order above, waiting for all of them at most `waitSeconds`; then
  // removes the leftovers of each target. A lock kept past the bound fails with EWOULDBLOCK,
  // the lock's path and a detail naming the holder; a directory that cannot be opened or
  // locked with its errno.
  FileFailure claim(const std::string& dirPath, const std::vector<const WriteTarget*>& targets,
                    int waitSeconds);
  bool claimed() const { return directory_.held(); }
  // The claimed directory's descriptor, or -1.
  int directoryFd() const { return directory_.held() ? directory_.fd() : -1; }
  // Whether a lock file the run holds was made in the claimed directory: this user may create
  // files there.
  bool madeFileInDirectory() const;

  // Holds the lock of `target` for an output: one claim took, or one taken now within the
  // bound (its leftovers then removed). Nothing before a claim.
  FileFailure hold(const WriteTarget& target);
  // Lets go of the lock of `target`, its file put in place (the lock file removed first).
  void release(const WriteTarget& target);
  // Lets go of every target's lock; the directory stays held.
  void releaseTargets() { held_.clear(); }

 private:
  // A lock's place in the order: its directory, then its name ("" for the directory's own).
  struct Key {
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;
    auto operator<=>(const Key&) const = default;
  };
  struct Held {
    Key key;
    TargetLock lock;  // not held where no lock file can be made
  };
  // The place of `target`'s lock; false when its directory cannot be looked at.
  bool keyOf(const WriteTarget& target, Key& key);
  bool holds(const Key& key) const;
  // Takes `key`'s lock of `target` into held_, within `bound`; whether it is held.
  FileFailure take(Key key, const WriteTarget& target, WaitBound& bound);
  std::string waitDetail(const std::string& holder) const;

  // Whether `key` names a lock file in the claimed directory.
  bool inDirectory(const Key& key) const {
    return directory_.fd() >= 0 && key.dev == directoryKey_.dev && key.ino == directoryKey_.ino;
  }

  Syscalls& sys_;
  int waitSeconds_ = kDefaultWaitSeconds;
  DirectoryLock directory_;
  Key directoryKey_;  // the claimed directory's own lock's place
  StaleTempFiles stale_;
  std::vector<Held> held_;  // declared last: let go before the directory
};

}  // namespace host
