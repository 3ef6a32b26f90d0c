// doorrpt and the files around the board: run as root it writes through no link of the board's
// user; the web page never overwrites a file of the board; and the page's folder loses what
// killed runs left there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/pty_harness.h"

namespace {

using testing_support::ScratchDir;
using testing_support::writeThreeLogBoard;

const std::vector<std::string> kEnv = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8",
                                       std::string("COMSPEC=") + DOSCMD_BIN};

testing_support::DetachedRun runDoorrpt(const ScratchDir& dir,
                                        const std::vector<std::string>& args = {}) {
  std::vector<std::string> argv = {DOORRPT_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::runWithoutTerminal(argv, kEnv, dir.path());
}

// The board's user (a scratch uid) owns the board and swaps a directory of the sysop's
// bulletin link, and of the page's path, for a link into a directory only root may enter.
TEST(DoorrptAsRoot, FollowsNoLinkOfTheBoardsUserOnTheWay) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  constexpr uid_t kBoardUser = 65534;
  ScratchDir dir;
  writeThreeLogBoard(dir);
  const std::string at = dir.path() + "/";
  ASSERT_EQ(::mkdir((at + "secret").c_str(), 0700), 0);
  dir.write("secret/blt", "root's own");
  ASSERT_EQ(::mkdir((at + "text.old").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("text/blt", (at + "blt").c_str()), 0);  // root's, as the README advises
  for (const char* name : {"text", "www"}) {
    ASSERT_EQ(::symlink("secret", (at + name).c_str()), 0);
    ASSERT_EQ(::lchown((at + name).c_str(), kBoardUser, kBoardUser), 0);
  }
  ASSERT_EQ(::chown(dir.path().c_str(), kBoardUser, kBoardUser), 0);

  auto run = runDoorrpt(dir);
  EXPECT_TRUE(run.outcome.exitedWith(75)) << run.outcome.describe() << run.err;
  EXPECT_EQ(dir.read("secret/blt"), "root's own");

  // With the bulletin's link the sysop's again, the page's path is walked the same way.
  ASSERT_EQ(::unlink((at + "text").c_str()), 0);
  ASSERT_EQ(::rename((at + "text.old").c_str(), (at + "text").c_str()), 0);
  run = runDoorrpt(dir, {"--html", "www/doors.html"});
  EXPECT_TRUE(run.outcome.exitedWith(75)) << run.outcome.describe() << run.err;
  EXPECT_EQ(run.err, "doorrpt: " + dir.path() +
                         ": Error 75 at pgm-ctr: 360 (path/file access error: www)\n");
  EXPECT_TRUE(dir.exists("text/blt"));
  EXPECT_FALSE(dir.exists("secret/doors.html"));
}

// Names in `folder` of the scratch directory and below, with their bytes (links as their
// target's text), sorted: what a refused run must leave as it was.
std::string treeOf(const std::string& folder) {
  std::string tree;
  std::vector<std::string> paths;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    paths.push_back(e.path().string());
  std::sort(paths.begin(), paths.end());
  for (const std::string& p : paths) {
    tree += p.substr(folder.size()) + ": ";
    if (std::filesystem::is_symlink(p))
      tree += "-> " + std::filesystem::read_symlink(p).string();
    else if (std::filesystem::is_regular_file(p))
      tree += testing_support::readFile(p);
    tree += "\n";
  }
  return tree;
}

// A page, a feed or a log that would write into a file of the board, by any spelling of its name
// in the board's directory or as the same file by another path, and a second --html or --json,
// are refused before anything is written.
TEST(DoorrptPage, ABoardFileIsNoPage) {
  struct Case {
    std::vector<std::string> args;
    std::string hit;  // the board's file the refusal names ("" : a repeated option)
  };
  const std::vector<Case> cases = {
      {{"--html", "Lord.Log"}, "Lord.Log"},
      {{"--html", "LORD.LOG"}, "LORD.LOG"},  // a new file, which the next DIR would list
      {{"--html=blt"}, "blt"},
      {{"--html", "BLT"}, "BLT"},
      {{"--html", "Bltg"}, "Bltg"},
      {{"--html", "log.tmp"}, "log.tmp"},
      {{"--html", "Doorrpt.His", "--days", "7"}, "Doorrpt.His"},  // the history of --days
      {{"--html", "www/../BLT"}, "BLT"},
      {{"--html", "{DIR}/bre.log"}, "bre.log"},
      {{"--html", "www/page.html"}, "blt"},        // a link to the bulletin
      {{"--html", "copy.html"}, "ARENA.LOG"},      // a second name of a log
      {{"--html", "doors/door.log"}, "DOOR.LOG"},  // the file a log's link points to
      {{"--html", "text/bltg"}, "bltg"},           // where the bulletin's link will make it
      {{"--html", "a.html", "--html", "b.html"}, ""},
      // The feed is guarded as the page is.
      {{"--json", "Lord.Log"}, "Lord.Log"},
      {{"--json=BLTG"}, "BLTG"},
      {{"--html", "doors.html", "--json", "www/page.html"}, "blt"},
      {{"--json", "a.json", "--json", "b.json"}, ""},
      // So is the log, which would append its lines to the file.
      {{"--log", "Lord.Log"}, "Lord.Log"},
      {{"--log", "doorrpt.log"}, "doorrpt.log"},  // a new file, which the next DIR would list
      {{"--log=bltg"}, "bltg"},
      {{"--log", "LOG.TMP"}, "LOG.TMP"},
      {{"--log", "doorrpt.his"}, "doorrpt.his"},
      {{"--log", "www/page.html"}, "blt"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    writeThreeLogBoard(dir);
    dir.write("blt", "old plain");
    const std::string at = dir.path() + "/";
    for (const char* folder : {"www", "doors", "text"})
      ASSERT_EQ(::mkdir((at + folder).c_str(), 0755), 0);
    dir.write("doors/door.log", "a door's log");
    ASSERT_EQ(::symlink("doors/door.log", (at + "DOOR.LOG").c_str()), 0);
    ASSERT_EQ(::symlink("text/bltg", (at + "bltg").c_str()), 0);
    ASSERT_EQ(::symlink("../blt", (at + "www/page.html").c_str()), 0);
    ASSERT_EQ(::link((at + "ARENA.LOG").c_str(), (at + "copy.html").c_str()), 0);
    const std::string before = treeOf(dir.path());
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a.starts_with("{DIR}")) a.replace(0, 5, dir.path());
    SCOPED_TRACE(args.back());
    auto run = runDoorrpt(dir, args);
    EXPECT_TRUE(run.outcome.exitedWith(2)) << run.outcome.describe();
    EXPECT_EQ(run.out, "");
    const std::string expected = c.hit.empty()
                                     ? "doorrpt: option '" + c.args[0] + "' given more than once\n"
                                     : " the board's file '" + c.hit + "'\n";
    EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
    EXPECT_EQ(treeOf(dir.path()), before);
  }
}

ino_t inodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// What killed runs left beside the page and beside a bulletin reached through a link into
// another folder goes: their temporary files and the second names they kept of the old files,
// which must not make the next run write the old file in place. Another page's leftovers stay.
TEST(DoorrptPage, LeftoversOfKilledRunsGoAndPublishingStaysWhole) {
  ScratchDir dir;
  writeThreeLogBoard(dir);
  const std::string at = dir.path() + "/";
  for (const char* folder : {"www", "text"}) ASSERT_EQ(::mkdir((at + folder).c_str(), 0755), 0);
  dir.write("www/doors.html", "old page");
  ASSERT_EQ(::link((at + "www/doors.html").c_str(), (at + "www/.doors.html.ba9876543210").c_str()),
            0);
  dir.write("www/.doors.html.0123456789ab", "a killed run's page");
  dir.write("www/.DOORS.HTML.0123456789ab", "another page's");
  dir.write("www/.other.html.0123456789ab", "another page's");
  dir.write("text/blt", "old plain");
  ASSERT_EQ(::link((at + "text/blt").c_str(), (at + "text/.blt.0123456789ab").c_str()), 0);
  ASSERT_EQ(::symlink("text/blt", (at + "blt").c_str()), 0);
  for (const char* left : {"www/.doors.html.lock", "text/.blt.lock"}) dir.write(left, "");
  const ino_t oldPage = inodeOf(at + "www/doors.html");
  const ino_t oldPlain = inodeOf(at + "text/blt");

  auto run = runDoorrpt(dir, {"--html", "www/doors.html"});
  ASSERT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  EXPECT_EQ(namesIn(at + "www"),
            (std::vector<std::string>{".DOORS.HTML.0123456789ab", ".other.html.0123456789ab",
                                      "doors.html"}));
  EXPECT_EQ(namesIn(at + "text"), std::vector<std::string>{"blt"});
  // Replaced by new files, not written in place.
  EXPECT_NE(inodeOf(at + "www/doors.html"), oldPage);
  EXPECT_NE(inodeOf(at + "text/blt"), oldPlain);
  EXPECT_NE(dir.read("www/doors.html").find("<!DOCTYPE html>"), std::string::npos);
  EXPECT_EQ(dir.read("text/blt"),
            testing_support::readFile(std::string(TEST_DATA_DIR) + "/golden/three_logs/blt"));
}

// A board folder the run's user may not write (root's, a BBS event run as the BBS's user): found
// before the listing, the failure names the folder and who may write it, and nothing is
// written. Where its files are there for that user to write, the run writes them in place.
TEST(DoorrptAsAnotherUser, AFolderItMayNotWriteIsFoundBeforeTheListing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  constexpr uid_t kBoardUser = 65534;
  const char* const kFiles[] = {"log.tmp", "blt", "bltg"};
  for (const bool filesThere : {false, true}) {
    SCOPED_TRACE(filesThere ? "its files the user's own" : "a folder without its files");
    ScratchDir dir;
    writeThreeLogBoard(dir);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // root's, for others to read
    if (filesThere) {
      for (const char* name : kFiles) {
        dir.write(name, "an earlier run's");
        ASSERT_EQ(::chown((dir.path() + "/" + name).c_str(), kBoardUser, kBoardUser), 0);
      }
    }
    const std::string before = treeOf(dir.path());
    auto run = testing_support::runWithoutTerminal(
        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", DOORRPT_BIN}, kEnv,
        dir.path());
    const std::string user = testing_support::userName(kBoardUser);
    if (filesThere) {
      EXPECT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(dir.read("blt"),
                testing_support::readFile(std::string(TEST_DATA_DIR) + "/golden/three_logs/blt"));
    } else {
      EXPECT_TRUE(run.outcome.exitedWith(75)) << run.outcome.describe();
      // doorrpt's line alone: the interpreter never ran to say "Access denied".
      EXPECT_EQ(run.err, "doorrpt: " + dir.path() +
                             ": Error 75 at pgm-ctr: 371 (path/file access error: user " + user +
                             " may not create files in this folder); give " + user +
                             " write permission on it, or run doorrpt as root\n");
      EXPECT_EQ(treeOf(dir.path()), before);
    }
  }
}

// Under a umask that keeps files to their owner, the run's new files are still readable by
// everyone, as the page is: a BBS running as another user shows the bulletins. An existing file
// keeps its bits.
TEST(DoorrptUnderAStrictUmask, NewBulletinsAndListingAreReadableByAll) {
  const auto modeOf = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  };
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "files of an earlier run" : "a new board");
    ScratchDir dir;
    writeThreeLogBoard(dir);
    if (earlier) {
      for (const auto& [name, mode] : {std::pair{"log.tmp", 0600}, {"blt", 0640}, {"bltg", 0604}}) {
        dir.write(name, "an earlier run's");
        ASSERT_EQ(::chmod((dir.path() + "/" + name).c_str(), static_cast<mode_t>(mode)), 0);
      }
    }
    auto run = testing_support::runWithoutTerminal(
        {"/bin/sh", "-c", std::string("umask 077; exec '") + DOORRPT_BIN + "' --html doors.html"},
        kEnv, dir.path());
    ASSERT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
    EXPECT_EQ(modeOf(dir.path() + "/log.tmp"), earlier ? 0600u : 0644u);
    EXPECT_EQ(modeOf(dir.path() + "/blt"), earlier ? 0640u : 0644u);
    EXPECT_EQ(modeOf(dir.path() + "/bltg"), earlier ? 0604u : 0644u);
    EXPECT_EQ(modeOf(dir.path() + "/doors.html"), 0644u);
  }
}

}  // namespace
