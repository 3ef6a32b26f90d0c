// A publication's set of files, all or none: every step that can fail or be cut by a signal
// leaves all targets old or all new and no temporary file; targets with other hard links, in a
// directory without room for a new file, behind links another user planted; and the claim's
// locks and its removal of what killed writers left.
#include "host/publication.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/fatal_signals.h"
#include "host/write_target.h"
#include "support/fakes.h"
#include "support/fault_syscalls.h"

namespace {

using host::OutputFile;
using host::Publication;
using testing_support::FaultSyscalls;
using testing_support::inChild;
using testing_support::ScratchDir;
using Fault = FaultSyscalls::Fault;

// One write of all of `bytes`: 0, the errno, or ENOSPC for a short write (a full disk).
int writeAll(host::Syscalls& sys, const OutputFile& f, std::string_view bytes) {
  host::SysResult r = sys.write(f.fd, bytes.data(), bytes.size());
  if (!r.ok()) return r.err;
  return static_cast<size_t>(r.value) < bytes.size() ? ENOSPC : 0;
}

// How publishBoth writes a history first: none, whole (in two pieces, staged, always replaced
// whole), or appended (" and more" staged for the end of the 11 bytes of "old history").
enum class History { None, Whole, Appended };

// The report's order: both bulletins opened, a line each, the plain one staged, then the colour
// one, then the commit; the history before them. The errno of the step that failed, or 0 once
// the set is published.
int publishBoth(FaultSyscalls& sys, History history = History::None) {
  Publication pub(sys);
  OutputFile his, plain, colour;
  if (history == History::Appended &&
      pub.stageAppend("doorrpt.his", 11, " and more") != Publication::Append::Staged)
    return -1;
  if (history == History::Whole) {
    if (host::FileFailure f =
            pub.open("doorrpt.his", his, host::kUmaskedMode, host::InPlace::Never))
      return f.err;
    for (std::string_view piece : {"new ", "history"})
      if (int err = writeAll(sys, his, piece)) return err;
    if (host::FileFailure f = pub.stage(std::move(his))) return f.err;
  }
  if (host::FileFailure f = pub.open("blt", plain)) return f.err;
  if (host::FileFailure f = pub.open("bltg", colour)) return f.err;
  if (int err = writeAll(sys, plain, "new plain")) return err;
  if (int err = writeAll(sys, colour, "new colour")) return err;
  if (host::FileFailure f = pub.stage(std::move(plain))) return f.err;
  if (host::FileFailure f = pub.stage(std::move(colour))) return f.err;
  return pub.commit().err;
}

// Whatever step of the publishing fails, the bulletins are both old or both new, and no
// temporary file stays: with earlier bulletins, and without (then none or both exist).
TEST(Publication, AFailedStepLeavesBothOldOrBothNew) {
  const struct Case {
    const char* what;
    Fault fault;
    int err;
  } cases[] = {
      {"completes", {}, 0},
      {"the colour bulletin's temporary file, disk full", {"create", 2, ENOSPC}, ENOSPC},
      {"the plain bulletin's write", {"write", 1, EIO}, EIO},
      {"the colour bulletin's write", {"write", 2, ENOSPC}, ENOSPC},
      {"the plain bulletin's flush", {"fsync", 1, EIO}, EIO},
      {"the colour bulletin's flush", {"fsync", 2, EIO}, EIO},
      {"the colour bulletin's close", {"close", 2, EIO}, EIO},
      {"the first rename", {"renameat", 1, EIO}, EIO},
      {"the second rename", {"renameat", 2, EIO}, EIO},
      {"the second rename, no second name kept", {"linkat", 1, EPERM}, 0},
  };
  for (bool earlier : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (earlier ? ", earlier bulletins" : ", none before"));
      ScratchDir dir;
      if (earlier) {
        dir.write("blt", "old plain");
        dir.write("bltg", "old colour");
      }
      FaultSyscalls sys;
      sys.fault = c.fault;
      // The check of each existing target opens it for writing and closes it first.
      if (earlier && sys.fault.call == "close") sys.fault.nth += 2;
      EXPECT_EQ(publishBoth(sys), c.err);
      if (c.err == 0) {
        EXPECT_EQ(dir.read("blt"), "new plain");
        EXPECT_EQ(dir.read("bltg"), "new colour");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"blt", "bltg"}));
      } else if (earlier) {
        EXPECT_EQ(dir.read("blt"), "old plain");
        EXPECT_EQ(dir.read("bltg"), "old colour");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"blt", "bltg"}));
      } else {
        EXPECT_EQ(dir.entries(), std::vector<std::string>{});
      }
    }
  }
}

// A fatal signal before the renames leaves both old bulletins; one that comes while they are
// made waits until both are done. Either way the process dies by it and leaves no temporary file.
TEST(Publication, AFatalSignalAtEachPointLeavesBothOldOrBothNew) {
  const struct Case {
    const char* what;
    Fault fault;
    bool bothNew;
  } cases[] = {
      {"writing the plain bulletin", {"write", 1, 0, SIGTERM}, false},
      {"writing the colour bulletin", {"write", 2, 0, SIGHUP}, false},
      {"flushing the plain bulletin", {"fsync", 1, 0, SIGINT}, false},
      {"flushing the colour bulletin", {"fsync", 2, 0, SIGTERM}, false},
      {"closing the colour bulletin", {"close", 4, 0, SIGTERM}, false},  // after the checks
      {"keeping the old plain bulletin", {"linkat", 1, 0, SIGTERM}, true},
      {"the first rename", {"renameat", 1, 0, SIGTERM}, true},
      {"the second rename", {"renameat", 2, 0, SIGQUIT}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("blt", "old plain");
    dir.write("bltg", "old colour");
    int status = inChild([&] {
      host::installFatalSignalHandlers();
      FaultSyscalls sys;
      sys.fault = c.fault;
      publishBoth(sys);
      return 0;
    });
    EXPECT_EQ(status, 128 + c.fault.signal);
    EXPECT_EQ(dir.read("blt"), c.bothNew ? "new plain" : "old plain");
    EXPECT_EQ(dir.read("bltg"), c.bothNew ? "new colour" : "old colour");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"blt", "bltg"}));
  }
}

// The three files of a run killed or failed at each step of writing and publishing: all three
// old or all three new, and no temporary file left; the history keeps its mode. A signal is held
// off once publishing began. A history replaced whole is written and synced first; one appended
// to is written and synced within the commit, after the bulletins (their writes and syncs 1 and
// 2, the append's 3), and truncated back when it or a rename after it fails.
TEST(Publication, TheHistoryAndBothBulletinsAreAllOldOrAllNew) {
  const struct Case {
    const char* what;
    History history;
    Fault fault;
    int status;  // of a failure, its errno; for a signal, 1 when all three are new
  } cases[] = {
      {"the history's temporary file, disk full", History::Whole, {"create", 1, ENOSPC}, ENOSPC},
      {"the history's write", History::Whole, {"write", 1, EIO}, EIO},
      {"the history's flush", History::Whole, {"fsync", 1, EIO}, EIO},
      {"the plain bulletin's flush", History::Whole, {"fsync", 2, EIO}, EIO},
      {"the history's rename", History::Whole, {"renameat", 1, EIO}, EIO},
      {"the plain bulletin's rename", History::Whole, {"renameat", 2, EIO}, EIO},
      {"the colour bulletin's rename", History::Whole, {"renameat", 3, EIO}, EIO},
      {"killed writing the history", History::Whole, {"write", 1, 0, SIGTERM}, 0},
      {"killed flushing the history", History::Whole, {"fsync", 1, 0, SIGHUP}, 0},
      {"killed writing the plain bulletin", History::Whole, {"write", 3, 0, SIGINT}, 0},
      {"killed flushing the colour bulletin", History::Whole, {"fsync", 3, 0, SIGTERM}, 0},
      {"killed keeping the old history", History::Whole, {"linkat", 1, 0, SIGTERM}, 1},
      {"killed keeping the old colour bulletin", History::Whole, {"linkat", 3, 0, SIGTERM}, 1},
      {"killed at the history's rename", History::Whole, {"renameat", 1, 0, SIGTERM}, 1},
      {"killed at the plain bulletin's rename", History::Whole, {"renameat", 2, 0, SIGQUIT}, 1},
      {"killed at the colour bulletin's rename", History::Whole, {"renameat", 3, 0, SIGTERM}, 1},
      {"appended, completes", History::Appended, {}, 0},
      {"the append's write", History::Appended, {"write", 3, EIO}, EIO},
      {"the append's write, disk full", History::Appended, {"write", 3, ENOSPC}, ENOSPC},
      {"the append's sync", History::Appended, {"fsync", 3, EIO}, EIO},
      {"appended, the plain bulletin's rename", History::Appended, {"renameat", 1, EIO}, EIO},
      {"appended, the colour bulletin's rename", History::Appended, {"renameat", 2, EIO}, EIO},
      {"appended, killed writing the plain bulletin",
       History::Appended,
       {"write", 1, 0, SIGTERM},
       0},
      {"appended, killed flushing the colour bulletin",
       History::Appended,
       {"fsync", 2, 0, SIGHUP},
       0},
      {"killed at the append's write", History::Appended, {"write", 3, 0, SIGTERM}, 1},
      {"killed at the append's sync", History::Appended, {"fsync", 3, 0, SIGINT}, 1},
      {"appended, killed at the colour bulletin's rename",
       History::Appended,
       {"renameat", 2, 0, SIGTERM},
       1},
  };
  const std::vector<std::string> names{"blt", "bltg", "doorrpt.his"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("blt", "old plain");
    dir.write("bltg", "old colour");
    dir.write("doorrpt.his", "old history");
    ASSERT_EQ(::chmod("doorrpt.his", 0640), 0);
    int status = inChild([&] {
      host::installFatalSignalHandlers();
      FaultSyscalls sys;
      sys.fault = c.fault;
      return publishBoth(sys, c.history);
    });
    const bool allNew = c.fault.signal != 0 ? c.status == 1 : c.status == 0;
    EXPECT_EQ(status, c.fault.signal != 0 ? 128 + c.fault.signal : c.status);
    EXPECT_EQ(dir.read("blt"), allNew ? "new plain" : "old plain");
    EXPECT_EQ(dir.read("bltg"), allNew ? "new colour" : "old colour");
    const char* const newHistory =
        c.history == History::Whole ? "new history" : "old history and more";
    EXPECT_EQ(dir.read("doorrpt.his"), allNew ? newHistory : "old history");
    struct stat st;
    ASSERT_EQ(::stat("doorrpt.his", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.entries(), names);
  }
}

// An append is staged only to a regular file of one name that its owner may write, found at the
// size the caller expects; anything else is left to be written whole (NotAppendable) or is
// reported as changed. A file that changes size between the staging and the commit fails the
// commit: nothing appended, nothing renamed, the change kept.
TEST(Publication, AnAppendIsStagedOnlyToTheFileAsItWasRead) {
  using Append = Publication::Append;
  const struct Case {
    const char* what;
    void (*lay)();
    uint64_t size;
    Append outcome;
    const char* after;  // doorrpt.his once committed
  } cases[] = {
      {"the file as read", [] {}, 3, Append::Staged, "old new"},
      {"another size", [] {}, 2, Append::SizeChanged, "old"},
      {"through a link, to the file it names",
       [] {
         ASSERT_EQ(::rename("doorrpt.his", "real.his"), 0);
         ASSERT_EQ(::symlink("real.his", "doorrpt.his"), 0);
       },
       3, Append::Staged, "old new"},
      {"a file of two names", [] { ASSERT_EQ(::link("doorrpt.his", "copy.his"), 0); }, 3,
       Append::NotAppendable, "old"},
      {"read-only", [] { ASSERT_EQ(::chmod("doorrpt.his", 0444), 0); }, 3, Append::NotAppendable,
       "old"},
      {"no file", [] { ASSERT_EQ(::unlink("doorrpt.his"), 0); }, 0, Append::NotAppendable, nullptr},
      {"a directory",
       [] {
         ASSERT_EQ(::unlink("doorrpt.his"), 0);
         ASSERT_EQ(::mkdir("doorrpt.his", 0755), 0);
       },
       0, Append::NotAppendable, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("doorrpt.his", "old");
    c.lay();
    Publication pub(host::realSyscalls());
    EXPECT_EQ(pub.stageAppend("doorrpt.his", c.size, " new"), c.outcome);
    EXPECT_EQ(pub.hasStaged(), c.outcome == Append::Staged);
    EXPECT_FALSE(pub.commit());
    if (c.after) {
      EXPECT_EQ(dir.read("doorrpt.his"), c.after);
    }
  }
  ScratchDir dir;
  dir.write("doorrpt.his", "old");
  dir.write("blt", "old plain");
  FaultSyscalls sys;
  Publication pub(sys);
  ASSERT_EQ(pub.stageAppend("doorrpt.his", 3, " new"), Append::Staged);
  OutputFile plain;
  ASSERT_FALSE(pub.open("blt", plain));
  ASSERT_EQ(writeAll(sys, plain, "new plain"), 0);
  ASSERT_FALSE(pub.stage(std::move(plain)));
  dir.write("doorrpt.his", "edited");
  const host::FileFailure f = pub.commit();
  EXPECT_EQ(f.err, ESTALE);
  EXPECT_EQ(f.detail, "changed while the run read it");
  EXPECT_EQ(dir.read("doorrpt.his"), "edited");
  EXPECT_EQ(dir.read("blt"), "old plain");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"blt", "doorrpt.his"}));
}

// A file replaced whole that has another hard link: a run killed by SIGKILL (which nothing
// catches) at either write of it leaves the old file under both names; a completed run puts the
// new one in place and the other name keeps the old.
TEST(Publication, AHardLinkedFileReplacedWholeIsNeverCutByAKill) {
  for (int write = 1; write <= 3; ++write) {  // the history's two pieces, then a bulletin's
    SCOPED_TRACE(write);
    ScratchDir dir;
    dir.write("doorrpt.his", "old history");
    ASSERT_EQ(::link("doorrpt.his", "copy.his"), 0);
    const int status = inChild([&] {
      FaultSyscalls sys;
      sys.fault = {"write", write, 0, SIGKILL};
      return publishBoth(sys, History::Whole);
    });
    EXPECT_EQ(status, 128 + SIGKILL);
    EXPECT_EQ(dir.read("doorrpt.his"), "old history");
    EXPECT_EQ(dir.read("copy.his"), "old history");
  }
  ScratchDir dir;
  dir.write("doorrpt.his", "old history");
  ASSERT_EQ(::link("doorrpt.his", "copy.his"), 0);
  FaultSyscalls sys;
  EXPECT_EQ(publishBoth(sys, History::Whole), 0);
  EXPECT_EQ(dir.read("doorrpt.his"), "new history");
  EXPECT_EQ(dir.read("copy.his"), "old history");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"blt", "bltg", "copy.his", "doorrpt.his"}));
}

// What is not committed is rolled back: a file never staged, and a staged set (an append
// among it) the publication goes with, whether it ends by its destructor or by rollback(). A failed
// stage drops the files staged before it, which can no longer be published whole.
TEST(Publication, WhatIsNotCommittedIsRolledBack) {
  for (const char* ending : {"destructor", "rollback", "failed stage"}) {
    SCOPED_TRACE(ending);
    ScratchDir dir;
    dir.write("blt", "old plain");
    dir.write("doorrpt.his", "old history");
    FaultSyscalls sys;
    {
      Publication pub(sys);
      ASSERT_EQ(pub.stageAppend("doorrpt.his", 11, " and more"), Publication::Append::Staged);
      OutputFile plain, colour, never;
      ASSERT_FALSE(pub.open("blt", plain));
      ASSERT_FALSE(pub.open("bltg", colour));
      ASSERT_FALSE(pub.open("new", never));
      ASSERT_EQ(writeAll(sys, plain, "new plain"), 0);
      ASSERT_FALSE(pub.stage(std::move(plain)));
      EXPECT_TRUE(pub.hasStaged());
      if (std::string_view(ending) == "rollback") {
        pub.rollback();
        EXPECT_FALSE(pub.hasStaged());
        EXPECT_FALSE(pub.commit());  // an empty set: nothing changes
      } else if (std::string_view(ending) == "failed stage") {
        sys.fault = {"fsync", 1, EIO};
        EXPECT_EQ(pub.stage(std::move(colour)).err, EIO);
        EXPECT_FALSE(pub.hasStaged());
      }
    }
    EXPECT_EQ(dir.read("blt"), "old plain");
    EXPECT_EQ(dir.read("doorrpt.his"), "old history");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"blt", "doorrpt.his"}));
  }
}

// ---- Written in place ------------------------------------------------------------------------

nlink_t linksOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_nlink : 0;
}

// Opens, writes, stages and commits `bytes` to host path `path` alone: 0 or the errno.
int publishOne(Publication& pub, const std::string& path, std::string_view bytes) {
  OutputFile f;
  if (host::FileFailure failure = pub.open(path, f)) return failure.err;
  if (int err = writeAll(host::realSyscalls(), f, bytes)) return err;
  if (host::FileFailure failure = pub.stage(std::move(f))) return failure.err;
  return pub.commit().err;
}

// A bulletin with other hard links keeps them: it is emptied and written where it is.
TEST(PublicationInPlace, AHardLinkedTargetKeepsItsLinks) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir("menu", 0755), 0);
  dir.write("blt", "old plain");
  ASSERT_EQ(::link("blt", "menu/bulletin"), 0);
  Publication pub(host::realSyscalls());
  EXPECT_EQ(publishOne(pub, "blt", "new plain"), 0);
  EXPECT_EQ(dir.read("blt"), "new plain");
  EXPECT_EQ(dir.read("menu/bulletin"), "new plain");
  EXPECT_EQ(linksOf("blt"), 2u);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"blt", "menu"}));
}

// A second name that a killed publication kept of the old bulletin is no other link: the
// bulletin is still replaced whole, even where nothing removes that name (an unclaimed
// publication).
TEST(PublicationInPlace, AKeptSecondNameIsNoOtherLink) {
  ScratchDir dir;
  dir.write("blt", "old plain");
  ASSERT_EQ(::link("blt", ".blt.0123456789ab"), 0);
  struct stat before;
  ASSERT_EQ(::stat("blt", &before), 0);
  Publication pub(host::realSyscalls());
  EXPECT_EQ(publishOne(pub, "blt", "new plain"), 0);
  struct stat after;
  ASSERT_EQ(::stat("blt", &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(dir.read(".blt.0123456789ab"), "old plain");
  EXPECT_EQ(dir.read("blt"), "new plain");
}

// A bulletin the user may write in a directory the user may not: written in place, as DOS
// would; a new one cannot be made there. Run as root, the run is made by another user (root
// may write any directory).
TEST(PublicationInPlace, ADirectoryWithoutRoomForANewFile) {
  ScratchDir dir;
  dir.write("blt", "old plain");
  const bool asRoot = ::geteuid() == 0;
  if (asRoot) {
    ASSERT_EQ(::chown("blt", 65534, 65534), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  } else {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  }
  int status = inChild([&] {
    if (asRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 98;
    Publication pub(host::realSyscalls());
    OutputFile colour;
    if (pub.open("bltg", colour).err != EACCES) return 97;
    return publishOne(pub, "blt", "new plain");
  });
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dir.read("blt"), "new plain");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"blt"});
}

// ---- Links planted by another user ------------------------------------------------------------

// Run as root, a link that root does not own is not written through, nor one root owns that
// leads on to it; one root owns is followed, and stays a link.
TEST(PublicationRootLinks, ALinkRootDoesNotOwnIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  ScratchDir dir;
  dir.write("victim", "precious");
  ASSERT_EQ(::symlink("victim", "blt"), 0);
  ASSERT_EQ(::lchown("blt", 65534, 65534), 0);
  ASSERT_EQ(::symlink("victim", "bltg"), 0);  // root's own: followed
  ASSERT_EQ(::symlink("blt", "hop"), 0);      // root's, but on to the planted one
  Publication pub(host::realSyscalls());
  OutputFile f;
  EXPECT_EQ(pub.open("blt", f).err, EACCES);
  EXPECT_EQ(pub.open("hop", f).err, EACCES);
  EXPECT_EQ(publishOne(pub, "bltg", "colour"), 0);
  EXPECT_EQ(dir.read("victim"), "colour");
  struct stat st;
  ASSERT_EQ(::lstat("bltg", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Run as root, every link on the way to a bulletin must be root's: one in the directory part,
// and one met inside the target of a root-owned link, are refused as the last one is.
TEST(PublicationRootLinks, EveryLinkOnTheWayMustBeRoots) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  ScratchDir dir;
  ASSERT_EQ(::mkdir("secret", 0700), 0);
  dir.write("secret/blt", "precious");
  ASSERT_EQ(::mkdir("menu", 0755), 0);
  ASSERT_EQ(::symlink("secret", "text"), 0);  // the board user's, into root's directory
  ASSERT_EQ(::lchown("text", 65534, 65534), 0);
  ASSERT_EQ(::symlink("text/blt", "blt"), 0);  // root's, as the sysop made it
  ASSERT_EQ(::symlink("menu", "shown"), 0);    // root's, on the way to a new bulletin
  ASSERT_EQ(::symlink("shown/bltg", "bltg"), 0);
  Publication pub(host::realSyscalls());
  OutputFile f;
  EXPECT_EQ(pub.open("blt", f).err, EACCES);
  EXPECT_EQ(pub.open("text/blt", f).err, EACCES);
  EXPECT_EQ(publishOne(pub, "bltg", "colour"), 0);
  EXPECT_EQ(dir.read("secret/blt"), "precious");
  EXPECT_EQ(dir.read("menu/bltg"), "colour");
}

// A link put in a bulletin's place after it was found is not followed, and is refused as a
// link root does not own is, whoever runs.
TEST(PublicationRootLinks, ALinkSwappedInAfterTheCheckIsRefused) {
  ScratchDir dir;
  dir.write("blt", "old plain");
  dir.write("victim", "precious");
  FaultSyscalls sys;
  sys.beforeOpenat = [](const char* name, int flags) {
    if (std::string_view(name) == "blt" && (flags & O_ACCMODE) == O_WRONLY) {
      ::unlink("blt");
      if (::symlink("victim", "blt") != 0) std::abort();
    }
  };
  Publication pub(sys);
  OutputFile f;
  EXPECT_EQ(pub.open("blt", f).err, EACCES);
  EXPECT_EQ(dir.read("victim"), "precious");
}

// ---- The claim ------------------------------------------------------------------------------

// A temporary file a killed run left is removed by the next run that claims the directory,
// whatever the case of its name; other hidden files stay, and so does the target's lock file
// only while it is held. A killed run leaves its lock file too, and only a lock file left
// behind sends the claim looking: files of that shape without one are not a run's and stay.
TEST(PublicationClaim, StaleTemporaryFilesGoOnceClaimed) {
  ScratchDir dir;
  dir.write(".blt.0123456789ab", "killed run");
  dir.write(".BLT.ba9876543210", "killed run");
  dir.write(".blt.keepme", "not ours");
  dir.write(".bltg.0123456789ab", "another target's");
  auto claimAndPublish = [&] {
    host::WriteTarget blt;
    ASSERT_FALSE(host::findWriteTarget(host::realSyscalls(), "blt", blt));
    Publication pub(host::realSyscalls());
    ASSERT_FALSE(pub.claim(".", {&blt}, host::kDefaultWaitSeconds));
    EXPECT_TRUE(pub.claimed());
    EXPECT_EQ(publishOne(pub, "blt", ""), 0);
    pub.releaseTargets();
  };
  {
    Publication unclaimed(host::realSyscalls());
    EXPECT_EQ(publishOne(unclaimed, "blt", ""), 0);
  }
  EXPECT_TRUE(dir.exists(".blt.0123456789ab")) << "only a publication that is claimed cleans";
  claimAndPublish();
  EXPECT_TRUE(dir.exists(".blt.0123456789ab")) << "no lock file was left: no killed run's";
  EXPECT_FALSE(dir.exists(".blt.lock"));

  dir.write(".blt.lock", "");
  claimAndPublish();
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{".blt.keepme", ".bltg.0123456789ab", "blt"}));
}

// The directory is held until the publication goes: another claim waits for it.
TEST(PublicationClaim, ASecondClaimWaitsForTheFirst) {
  ScratchDir dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    Publication pub(host::realSyscalls());
    if (pub.claim(".", {}, host::kDefaultWaitSeconds)) ::_exit(1);
    char go = 'x';
    if (::write(ready[1], &go, 1) != 1) ::_exit(1);
    ::usleep(300 * 1000);
    dir.write("order", "first ");
    ::_exit(0);
  }
  char go = 0;
  ASSERT_EQ(::read(ready[0], &go, 1), 1);
  {
    Publication pub(host::realSyscalls());
    ASSERT_FALSE(pub.claim(".", {}, host::kDefaultWaitSeconds));  // once the holder has ended
    std::string before = dir.read("order");
    dir.write("order", before + "second");
  }
  int status = 0;
  ::waitpid(holder, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(dir.read("order"), "first second");
}

}  // namespace
