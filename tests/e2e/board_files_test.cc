// doorrpt and the files around the board: run as root it writes through no link of the board's
// user; the web page never overwrites a file of the board; and the page's folder loses what
// killed runs left there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
  EXPECT_EQ(run.err, "Error 75 at pgm-ctr: 360 (path/file access error: www)\n");
  EXPECT_TRUE(dir.exists("text/blt"));
  EXPECT_FALSE(dir.exists("secret/doors.html"));
}

}  // namespace
