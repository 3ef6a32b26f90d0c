// doorrpt's locks and outputs: a run never waits for itself, nor for a run that waits for it,
// however the boards' links cross; every wait for a lock, and an unattended run's wait for its
// interpreter, ends at the run's bound with its own code and a line saying what it waited for;
// an output that is not a regular file is refused before anything is written; and a run
// removes what killed writers left of a target only while it holds that target's lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/pty_harness.h"

namespace {

namespace fs = std::filesystem;
using testing_support::DetachedRun;
using testing_support::ScratchDir;

const std::string kComspec = std::string("COMSPEC=") + DOSCMD_BIN;

testing_support::DetachedChild startIn(const std::string& dir,
                                       const std::vector<std::string>& args = {},
                                       const std::string& comspec = kComspec) {
  std::vector<std::string> argv = {DOORRPT_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::DetachedChild(argv, {"PATH=/usr/bin:/bin", "TZ=UTC", comspec}, dir);
}

DetachedRun runIn(const std::string& dir, const std::vector<std::string>& args = {},
                  const std::string& comspec = kComspec) {
  return startIn(dir, args, comspec).finish();
}

// Every entry under `root` with what it is: a link's target, a file's bytes, a FIFO, a
// directory. What a refused run must leave as it was.
std::map<std::string, std::string> tree(const std::string& root) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().lexically_relative(root).string();
    if (e.is_symlink())
      entries[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      entries[name] = testing_support::readFile(e.path().string());
    else
      entries[name] = e.is_directory() ? "directory" : "special";
  }
  return entries;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void link(const std::string& target, const std::string& path) {
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

// A board in folder `name` of `root`: its logs.
void makeBoardIn(const std::string& root, const std::string& name) {
  ASSERT_EQ(::mkdir((root + "/" + name).c_str(), 0755), 0);
  writeFile(root + "/" + name + "/ARENA.LOG", std::string(950, 'a'));
  writeFile(root + "/" + name + "/Lord.Log", std::string(1200, 'c'));
}

// The line of a failed run in board folder `board`:
// "doorrpt: BOARD: Error CODE at pgm-ctr: PLACE (WHAT: SUBJECT)".
std::string failureLine(const std::string& board, int code, int place, const std::string& what,
                        const std::string& subject) {
  return "doorrpt: " + board + ": Error " + std::to_string(code) +
         " at pgm-ctr: " + std::to_string(place) + " (" + what + ": " + subject + ")\n";
}

// This process as /proc/locks and a failure's line name a holder.
std::string thisProcess() {
  std::string comm = testing_support::readFile("/proc/self/comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return "process " + std::to_string(::getpid()) + " (" + comm + ")";
}

// Two outputs of one run that are one file, by any path, are refused with 55 before anything
// is written: a run that took the file's lock for the first would otherwise wait for ever for
// the second, and one written through hard links would keep only the last.
TEST(RunLocks, OutputsThatAreOneFileAreRefusedBeforeAnythingIsWritten) {
  const struct Case {
    const char* what;
    std::function<void(const ScratchDir&)> make;  // in A and C
    std::vector<std::string> args;
    std::string subject;
  } cases[] = {
      {"two links to one new file",
       [](const ScratchDir& d) {
         link("../C/same", d.path() + "/A/blt");
         link("../C/same", d.path() + "/A/bltg");
       },
       {},
       "blt (../C/same) and bltg (../C/same) are one file"},
      {"a chain of links and a link",
       [](const ScratchDir& d) {
         link("hop", d.path() + "/A/blt");
         link("../C/hop", d.path() + "/A/hop");
         link("same", d.path() + "/C/hop");
         link("../C/same", d.path() + "/A/bltg");
         d.write("C/same", "old");
       },
       {},
       "blt (../C/same) and bltg (../C/same) are one file"},
      {"hard links",
       [](const ScratchDir& d) {
         d.write("A/blt", "old");
         ASSERT_EQ(::link((d.path() + "/A/blt").c_str(), (d.path() + "/A/bltg").c_str()), 0);
       },
       {},
       "blt and bltg are one file"},
      {"a bulletin and the history",
       [](const ScratchDir& d) {
         link("../C/same", d.path() + "/A/blt");
         link("../C/same", d.path() + "/A/doorrpt.his");
       },
       {"--days", "7"},
       "blt (../C/same) and doorrpt.his (../C/same) are one file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    makeBoardIn(dir.path(), "A");
    ASSERT_EQ(::mkdir((dir.path() + "/C").c_str(), 0755), 0);
    c.make(dir);
    const auto before = tree(dir.path());
    DetachedRun run = runIn(dir.path() + "/A", c.args);
    EXPECT_TRUE(run.outcome.exitedWith(55)) << run.outcome.describe();
    EXPECT_EQ(run.err, failureLine(dir.path() + "/A", 55, 373, "channel already open", c.subject));
    EXPECT_EQ(tree(dir.path()), before);
  }
}

// `copies` copies of a fixture of boards, each made by `make` in a folder of its own under
// `dir`, and a run in each board of every copy, all started together: the exit status and
// standard error of every run that did not complete. Each copy is one meeting of the runs of
// its boards, so the copies stand for as many tries, at the cost of one.
constexpr int kCopies = 12;
std::vector<std::string> runTogether(const ScratchDir& dir, const std::vector<std::string>& boards,
                                     const std::function<void(const std::string&)>& make) {
  std::vector<std::string> folders;
  for (int copy = 0; copy < kCopies; ++copy) {
    const std::string root = dir.path() + "/" + std::to_string(copy);
    if (::mkdir(root.c_str(), 0755) != 0) return {"cannot make " + root};
    make(root);
    for (const std::string& board : boards) folders.push_back(root + "/" + board);
  }
  std::vector<testing_support::DetachedChild> started;
  for (const std::string& folder : folders) started.push_back(startIn(folder, {"--wait", "20"}));
  std::vector<DetachedRun> runs;
  for (testing_support::DetachedChild& child : started) runs.push_back(child.finish());
  std::vector<std::string> failed;
  for (size_t r = 0; r < folders.size(); ++r)
    if (!runs[r].outcome.exitedWith(0))
      failed.push_back(folders[r] + ": " + runs[r].outcome.describe() + " " + runs[r].err);
  return failed;
}

// Whether `bytes` is a whole plain bulletin: 22 lines, each ended by CR LF.
bool wholePlainBulletin(const std::string& bytes) {
  size_t lines = 0;
  for (size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  return lines == 22 && bytes.ends_with("\r\n");
}

// Board A's bulletins lead to C/p and D/q, board B's to D/q and C/p: runs of both started
// together each take the two target locks in the same order, so neither ever holds one while
// it waits for the other's. Bounded by the rounds and by each run's own wait.
TEST(RunLocks, TwoBoardsWhoseLinksCrossNeverWaitForEachOther) {
  ScratchDir dir;
  const std::vector<std::string> failed = runTogether(dir, {"A", "B"}, [](const std::string& at) {
    for (const char* board : {"A", "B"}) makeBoardIn(at, board);
    for (const char* folder : {"C", "D"}) ASSERT_EQ(::mkdir((at + "/" + folder).c_str(), 0755), 0);
    link("../C/p", at + "/A/blt");
    link("../D/q", at + "/A/bltg");
    link("../D/q", at + "/B/blt");
    link("../C/p", at + "/B/bltg");
  });
  EXPECT_TRUE(failed.empty()) << failed.size() << " runs failed, first: " << failed[0];
  for (int copy = 0; copy < kCopies; ++copy) {
    const std::string at = dir.path() + "/" + std::to_string(copy);
    EXPECT_TRUE(wholePlainBulletin(testing_support::readFile(at + "/C/p")) ||
                wholePlainBulletin(testing_support::readFile(at + "/D/q")));
    EXPECT_EQ(tree(at + "/C").size() + tree(at + "/D").size(), 2u) << "left behind in " << at;
  }
}

// Board A's bulletins are links to board B's: B's run removes what killed writers left of its
// bulletins only while it holds their locks, as A's run does, so neither removes the other's
// temporary file in flight, and every run of both completes.
TEST(RunLocks, ABoardLinkedIntoAnotherKeepsItsFilesInFlight) {
  ScratchDir dir;
  const std::vector<std::string> failed = runTogether(dir, {"A", "B"}, [](const std::string& at) {
    for (const char* board : {"A", "B"}) makeBoardIn(at, board);
    link("../B/blt", at + "/A/blt");
    link("../B/bltg", at + "/A/bltg");
  });
  EXPECT_TRUE(failed.empty()) << failed.size() << " runs failed, first: " << failed[0];
  for (int copy = 0; copy < kCopies; ++copy) {
    const std::string at = dir.path() + "/" + std::to_string(copy);
    EXPECT_TRUE(wholePlainBulletin(testing_support::readFile(at + "/B/blt")));
    for (const char* board : {"A", "B"})
      for (const auto& [entry, what] : tree(at + "/" + board))
        EXPECT_NE(entry[0], '.') << "left behind: " << at << "/" << board << "/" << entry;
  }
}

// A lock another process keeps (anyone who may read a folder may lock it) holds a run at most
// its --wait bound: then it fails with 70 and a line naming the lock and its holder, before
// anything is written, and what a live writer has beside the lock stays. Once the writer is
// killed (its lock files stay), the next run completes and removes what the writer left.
TEST(RunLocks, AHeldLockEndsTheRunAtItsBound) {
  const struct Case {
    const char* what;
    std::string locked;  // under the scratch directory
    std::vector<std::string> args;
    std::string subject;  // the lock as the line names it ({} for the board's folder)
  } cases[] = {
      {"the board's folder", "A", {}, {}},
      {"a bulletin's target", "www/.blt.lock", {}, "../www/.blt.lock"},
      {"the page",
       "www/.doors.html.lock",
       {"--html", "../www/doors.html"},
       "../www/.doors.html.lock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    makeBoardIn(dir.path(), "A");
    ASSERT_EQ(::mkdir((dir.path() + "/www").c_str(), 0755), 0);
    link("../www/blt", dir.path() + "/A/blt");
    dir.write("www/blt", "old plain");
    dir.write("www/.blt.0123456789ab", "a live writer's bulletin");
    dir.write("www/doors.html", "old page");
    dir.write("www/.doors.html.0123456789ab", "a live writer's page");
    const std::string locked = dir.path() + "/" + c.locked;
    const int lock =
        ::open(locked.c_str(), O_RDONLY | O_CLOEXEC | (c.subject.empty() ? 0 : O_CREAT), 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const auto before = tree(dir.path());

    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--wait", "1"});
    DetachedRun run = runIn(dir.path() + "/A", args);
    EXPECT_TRUE(run.outcome.exitedWith(70)) << run.outcome.describe();
    EXPECT_EQ(run.err,
              failureLine(dir.path() + "/A", 70, 370, "permission denied",
                          (c.subject.empty() ? dir.path() + "/A" : c.subject) + " (held by " +
                              thisProcess() + ", not let go within 1 second)"));
    EXPECT_EQ(tree(dir.path()), before);

    // The writer is killed: its lock files stay beside what it left, for the next run. That run
    // waits for nobody, but the bound is also the one its interpreter's listing must end
    // within, so it gets a bound no listing of two logs reaches even on a loaded machine (one
    // second is not: DIR then ends with 24), and still below the test's own time limit.
    for (const char* left : {"www/.blt.lock", "www/.doors.html.lock"}) dir.write(left, "");
    ::close(lock);
    args = c.args;
    args.insert(args.end(), {"--wait", "60"});
    run = runIn(dir.path() + "/A", args);
    EXPECT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
    const auto www = tree(dir.path() + "/www");
    EXPECT_EQ(www.count(".doors.html.0123456789ab"), c.args.empty() ? 1u : 0u);
    EXPECT_EQ(www.count(".blt.0123456789ab"), 0u);
    EXPECT_TRUE(wholePlainBulletin(www.at("blt")));
  }
}

// Without a terminal nobody is there to press Ctrl-C: an interpreter that never ends (a script
// that hangs, a listing of a hung mount) is ended at the run's bound, with everything it
// started, even one that ignores SIGTERM; the run fails with 24 and keeps the old bulletins.
TEST(RunLocks, AnUnattendedInterpreterIsEndedAtTheBound) {
  for (const char* ignoring : {"", "trap '' TERM; "}) {
    SCOPED_TRACE(ignoring);
    ScratchDir dir;
    makeBoardIn(dir.path(), "A");
    dir.write("A/blt", "old plain");
    dir.write("hang",
              std::string("#!/bin/sh\n") + ignoring + "sleep 600 & echo $! > started; wait\n");
    ASSERT_EQ(::chmod((dir.path() + "/hang").c_str(), 0755), 0);
    // The bound leaves a loaded machine time to start the script and its sleep before it.
    DetachedRun run = runIn(dir.path() + "/A", {"--wait", "5"}, "COMSPEC=" + dir.path() + "/hang");
    EXPECT_TRUE(run.outcome.exitedWith(24)) << run.outcome.describe();
    EXPECT_EQ(run.err, failureLine(dir.path() + "/A", 24, 413, "device timeout",
                                   "dir *.log > log.tmp (not ended within 5 seconds)"));
    EXPECT_EQ(dir.read("A/blt"), "old plain");
    // What the script started was sent the same signals: it ends (gone, or a zombie its new
    // parent has yet to reap) as soon as the kernel delivers them, which a loaded machine may
    // take a moment to do; a sleep that was not signalled would run for ten minutes.
    const std::string started = dir.read("A/started");
    ASSERT_FALSE(started.empty());
    const std::string statPath = "/proc/" + std::to_string(std::stoi(started)) + "/stat";
    std::string stat = testing_support::readFile(statPath);
    for (int look = 0; look < 1000 && !stat.empty() && stat.find(") Z ") == std::string::npos;
         ++look) {
      ::usleep(10 * 1000);
      stat = testing_support::readFile(statPath);
    }
    EXPECT_TRUE(stat.empty() || stat.find(") Z ") != std::string::npos) << stat;
  }
}

// No output is written but a regular file or a link to one: a FIFO (even one whose reader keeps
// it full, which would hold a write for ever), a device, a directory is refused with 75 before
// anything is written, the listing included.
TEST(RunLocks, OnlyRegularFilesAreWritten) {
  const struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void(const ScratchDir&)> make;  // in A
    std::string subject;
  } cases[] = {
      {"a plain bulletin that is a full FIFO",
       {},
       [](const ScratchDir& d) { ASSERT_EQ(::mkfifo((d.path() + "/A/blt").c_str(), 0644), 0); },
       "blt (not a regular file)"},
      {"a feed that is a full FIFO",
       {"--json", "doors.json"},
       [](const ScratchDir& d) {
         ASSERT_EQ(::mkfifo((d.path() + "/A/doors.json").c_str(), 0644), 0);
       },
       "doors.json (not a regular file)"},
      {"a colour bulletin that leads to a device",
       {},
       [](const ScratchDir& d) { link("/dev/null", d.path() + "/A/bltg"); },
       "/dev/null (not a regular file)"},
      {"the history of --days that is a directory",
       {"--days", "7"},
       [](const ScratchDir& d) {
         ASSERT_EQ(::mkdir((d.path() + "/A/doorrpt.his").c_str(), 0755), 0);
       },
       "doorrpt.his (not a regular file)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    makeBoardIn(dir.path(), "A");
    dir.write("A/log.tmp", "an earlier listing");
    c.make(dir);
    // A reader that keeps each FIFO open and full.
    std::vector<int> readers;
    for (const char* fifo : {"/A/blt", "/A/doors.json"}) {
      struct stat st;
      if (::stat((dir.path() + fifo).c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) continue;
      const int fd = ::open((dir.path() + fifo).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      const std::string block(4096, 'x');
      while (::write(fd, block.data(), block.size()) > 0) {
      }
      readers.push_back(fd);
    }
    const auto before = tree(dir.path());
    DetachedRun run = runIn(dir.path() + "/A", c.args);
    for (int fd : readers) ::close(fd);
    EXPECT_TRUE(run.outcome.exitedWith(75)) << run.outcome.describe();
    EXPECT_EQ(run.err,
              failureLine(dir.path() + "/A", 75, 372, "path/file access error", c.subject));
    EXPECT_EQ(tree(dir.path()), before);
  }
}

}  // namespace
