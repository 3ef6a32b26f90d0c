// The whole program on a real pseudo-terminal: the real doscmd over a real directory of logs,
// and a stand-in interpreter that hands the scan crafted listings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/pty_harness.h"

namespace {

using testing_support::ChildOutcome;
using testing_support::CursorPosition;
using testing_support::doorrptLaunch;
using testing_support::kFakeInterpreter;
using testing_support::PtySession;
using testing_support::ScratchDir;

const std::string kGolden = std::string(TEST_DATA_DIR) + "/golden";

// A plain listing line: name, extension and size in their columns, then a date and time.
std::string listingLine(const std::string& name, const std::string& size) {
  std::string line = name + std::string(9 - name.size(), ' ') + "LOG ";
  line += std::string(13 - size.size(), ' ') + size + " 12-22-26  11:25a";
  return line;
}

TEST(DoorrptWithDoscmd, RealLogsGiveTheExpectedBulletinsAndScreen) {
  ScratchDir dir;
  // The three-log golden board as real files: DIR lists them in name order, as its listing has.
  testing_support::writeThreeLogBoard(dir);
  dir.write("README.TXT", "not a log");
  PtySession s(doorrptLaunch(dir.path(), DOSCMD_BIN));
  ChildOutcome o = s.wait();
  ASSERT_TRUE(o.exitedWith(0)) << o.describe() << "\n" << s.screenText();

  EXPECT_EQ(dir.read("blt"), testing_support::readFile(kGolden + "/three_logs/blt"));
  EXPECT_EQ(dir.read("bltg"), testing_support::readFile(kGolden + "/three_logs/bltg"));
  EXPECT_TRUE(dir.exists("log.tmp"));

  // The colour bulletin as TYPE drew it: frame, title, the first rank's red bar and blue band.
  auto frame = s.cell(1, 1);
  EXPECT_EQ(frame.glyph, U'\u2593');
  EXPECT_TRUE(frame.bright());
  EXPECT_EQ(frame.background.index, 7);
  EXPECT_EQ(s.cell(1, 78).glyph, U'\u2592');
  EXPECT_EQ(s.textAt(2, 3, 8), "LORD    ") << s.screenText();
  auto bar = s.cell(2, 14);
  EXPECT_EQ(bar.glyph, U'\u2584');
  EXPECT_EQ(bar.foreground.index, 1);
  EXPECT_EQ(bar.background.index, 0);
  auto band = s.cell(2, 78);
  EXPECT_EQ(band.background.index, 4);
  // Parked at row 22, column 80, then at the start of the next line for the shell's prompt.
  EXPECT_EQ(s.cursor(), (CursorPosition{23, 1}));
  EXPECT_TRUE(s.cursorVisible());
}

// The door names of the plain bulletin's first `count` ranks, as their lines hold them.
std::vector<std::string> rankedNames(const std::string& blt, size_t count) {
  std::vector<std::string> names;
  size_t at = blt.find("\r\n") + 2;
  for (size_t i = 0; i < count && at < blt.size(); ++i) {
    names.push_back(blt.substr(at + 1, 8));
    at = blt.find("\r\n", at) + 2;
  }
  return names;
}

// Logs of ten billion bytes and more (sparse files) rank by their size, and a FIFO named like a
// log is no door; a log too large for the listing's size column fails the listing command.
TEST(DoorrptWithDoscmd, HugeLogsRankByTheirSizeAndOnlyFilesAreDoors) {
  ScratchDir dir;
  dir.write("SMALL.LOG", "12345");
  dir.write("NINES.LOG", "");
  dir.write("TENS.LOG", "");
  ASSERT_EQ(::truncate((dir.path() + "/NINES.LOG").c_str(), 9'999'999'999), 0);
  ASSERT_EQ(::truncate((dir.path() + "/TENS.LOG").c_str(), 10'000'000'000), 0);
  ASSERT_EQ(::mkfifo((dir.path() + "/PIPE.LOG").c_str(), 0644), 0);
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8",
                                        std::string("COMSPEC=") + DOSCMD_BIN};
  auto run = testing_support::runWithoutTerminal({DOORRPT_BIN}, env, dir.path());
  ASSERT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  EXPECT_EQ(rankedNames(dir.read("blt"), 4),
            (std::vector<std::string>{"TENS    ", "NINES   ", "SMALL   ", "        "}));

  ASSERT_EQ(::truncate((dir.path() + "/TENS.LOG").c_str(), 10'000'000'000'000), 0);
  const std::string earlier = dir.read("blt");
  run = testing_support::runWithoutTerminal({DOORRPT_BIN}, env, dir.path());
  EXPECT_TRUE(run.outcome.exitedWith(57)) << run.outcome.describe();
  // DIR's own reason comes first: the interpreter's standard error is doorrpt's.
  EXPECT_EQ(run.err,
            testing_support::offTerminal(dir.path(), "File too large to list - TENS.LOG\r\n") +
                "doorrpt: " + dir.path() +
                ": Error 57 at pgm-ctr: 501 (device I/O error: dir *.log > log.tmp)\n");
  EXPECT_EQ(dir.read("blt"), earlier);
}

// A door whose log went away leaves a link to nothing: it is not ranked, DIR's line naming it
// and the board reaches doorrpt's standard error (cron's mail) as a host line, and the run still
// completes.
TEST(DoorrptWithDoscmd, ALogLinkToAMissingFileIsToldOnStandardErrorWithoutATerminal) {
  ScratchDir dir;
  testing_support::writeThreeLogBoard(dir);
  ASSERT_EQ(symlink("gone/gone.log", (dir.path() + "/GONE.LOG").c_str()), 0);
  testing_support::Launch l = doorrptLaunch(dir.path(), DOSCMD_BIN);
  auto run = testing_support::runWithoutTerminal(l.argv, l.environment, l.directory);
  EXPECT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "doscmd: " + dir.path() + ": Not found - GONE.LOG (link to a missing file)\n");
  EXPECT_EQ(dir.read("blt"), testing_support::readFile(kGolden + "/three_logs/blt"));
  EXPECT_EQ(dir.read("bltg"), testing_support::readFile(kGolden + "/three_logs/bltg"));
}

// COMSPEC may name the interpreter by a name without a slash: it is looked up on PATH as a shell
// looks up a command.
TEST(DoorrptWithDoscmd, AComspecWithoutASlashIsFoundOnPath) {
  ScratchDir dir;
  testing_support::writeThreeLogBoard(dir);
  const std::string bin = DOSCMD_BIN;
  auto run = testing_support::runWithoutTerminal(
      {DOORRPT_BIN},
      {"PATH=/usr/bin:" + bin.substr(0, bin.rfind('/')) + ":/bin", "LC_ALL=C.UTF-8",
       "COMSPEC=" + bin.substr(bin.rfind('/') + 1)},
      dir.path());
  EXPECT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  EXPECT_EQ(dir.read("blt"), testing_support::readFile(kGolden + "/three_logs/blt"));
}

// Bulletins of an earlier run, to check that a failed run leaves them as they were.
void writeEarlierBulletins(const ScratchDir& dir) {
  dir.write("blt", "earlier plain bulletin\r\n");
  dir.write("bltg", "earlier colour bulletin");
}

void expectEarlierBulletins(const ScratchDir& dir) {
  EXPECT_EQ(dir.read("blt"), "earlier plain bulletin\r\n");
  EXPECT_EQ(dir.read("bltg"), "earlier colour bulletin");
  for (const std::string& name : dir.entries())
    EXPECT_NE(name[0], '.') << "a temporary file was left behind: " << name;
}

TEST(DoorrptWithCraftedListings, AMissingListingIsCode53UnderTheBanner) {
  ScratchDir dir;
  writeEarlierBulletins(dir);
  PtySession s(doorrptLaunch(dir.path(), kFakeInterpreter, {"FAKE_NO_LISTING=1"}));
  ChildOutcome o = s.wait();
  EXPECT_TRUE(o.exitedWith(53)) << o.describe();
  EXPECT_EQ(s.textAt(12, 18, 44), "**< GENERATING BBS DOOR ACTIVITY REPORTS >**");
  EXPECT_EQ(s.rowText(14).rfind("Error 53 at pgm-ctr: ", 0), 0u) << s.screenText();
  expectEarlierBulletins(dir);
}

TEST(DoorrptWithCraftedListings, UnalignedSizesStopTheColourLineWithCode5) {
  // Without right alignment "9" ranks above "10": rank 2's bar is 70, longer than the band.
  ScratchDir dir;
  writeEarlierBulletins(dir);
  dir.write("listing", "NINE     LOG 9\r\nTEN      LOG 10\r\n");
  PtySession s(
      doorrptLaunch(dir.path(), kFakeInterpreter, {"FAKE_LISTING=" + dir.path() + "/listing"}));
  ChildOutcome o = s.wait();
  EXPECT_TRUE(o.exitedWith(5)) << o.describe();
  EXPECT_EQ(s.rowText(14).rfind("Error 5 at pgm-ctr: ", 0), 0u) << s.screenText();
  expectEarlierBulletins(dir);
}

TEST(DoorrptWithCraftedListings, LineFeedsAloneMakeOneLineAndByte26EndsTheListing) {
  struct Case {
    const char* what;
    std::string listing;
    std::string rank1;  // the plain bulletin's first ranked line
    std::string rank2;
  } cases[] = {
      {"LF-only line ends: the whole listing is its first line",
       listingLine("TW2002", "12,345") + "\n" + listingLine("LORD", "950") + "\n",
       " TW2002  : " + std::string(63, '\xdc'), std::string(9, ' ') + ": "},
      {"byte 26 ends the data",
       listingLine("TW2002", "12,345") + "\r\n" + listingLine("LORD", "950") + "\r\n\x1a" +
           listingLine("ZZZZZZZZ", "99,999,999") + "\r\n",
       " TW2002  : " + std::string(63, '\xdc'), " LORD    : " + std::string(5, '\xdc')},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("listing", c.listing);
    PtySession s(
        doorrptLaunch(dir.path(), kFakeInterpreter, {"FAKE_LISTING=" + dir.path() + "/listing"}));
    ChildOutcome o = s.wait();
    ASSERT_TRUE(o.exitedWith(0)) << c.what << ": " << o.describe();
    std::string blt = dir.read("blt");
    size_t first = blt.find("\r\n") + 2;
    size_t second = blt.find("\r\n", first) + 2;
    EXPECT_EQ(blt.substr(first, blt.find("\r\n", first) - first), c.rank1) << c.what;
    EXPECT_EQ(blt.substr(second, blt.find("\r\n", second) - second), c.rank2) << c.what;
    EXPECT_EQ(dir.read("bltg").size(), 2780u) << c.what;
  }
}

// Names that differ only in letter case: the listing doscmd writes is the one doorrpt reads,
// and each bulletin written is the one TYPE shows; the other spellings are left alone.
TEST(DoorrptWithDoscmd, CaseVariantsOfTheListingAndBulletinsAreOneFileEach) {
  ScratchDir dir;
  testing_support::writeThreeLogBoard(dir);
  dir.write("log.tmp", listingLine("STALE", "99,999") + "\r\n");
  dir.write("Log.Tmp", listingLine("STALE", "99,999") + "\r\n");
  dir.write("blt", "other plain");
  dir.write("BLTG", "earlier colour");
  dir.write("bltg", "other colour");
  PtySession s(doorrptLaunch(dir.path(), DOSCMD_BIN));
  ChildOutcome o = s.wait();
  ASSERT_TRUE(o.exitedWith(0)) << o.describe() << "\n" << s.screenText();
  // First in byte order: Log.Tmp before log.tmp, BLTG before bltg; blt alone is the plain one.
  EXPECT_NE(dir.read("Log.Tmp").find("LORD"), std::string::npos);
  EXPECT_EQ(dir.read("log.tmp"), listingLine("STALE", "99,999") + "\r\n");
  EXPECT_EQ(dir.read("blt"), testing_support::readFile(kGolden + "/three_logs/blt"));
  EXPECT_EQ(dir.read("BLTG"), testing_support::readFile(kGolden + "/three_logs/bltg"));
  EXPECT_EQ(dir.read("bltg"), "other colour");
  EXPECT_EQ(s.textAt(2, 3, 8), "LORD    ") << s.screenText();  // TYPE showed the new one
}

// A listing command that failed is a failed run: code 57 before the scan, whatever the
// listing file holds, and the earlier bulletins stay.
TEST(DoorrptWithCraftedListings, AFailedListingCommandIsCode57) {
  struct Case {
    const char* what;
    std::string comspec;
    std::vector<std::string> env;
    bool fifo = false;  // with doscmd: LOG.TMP a FIFO nobody reads, else a directory
  } cases[] = {
      {"doscmd cannot create log.tmp", DOSCMD_BIN, {}},
      {"doscmd does not wait for a reader of log.tmp", DOSCMD_BIN, {}, true},
      {"the interpreter ends with status 1", kFakeInterpreter, {"FAKE_DIR_STATUS=1"}},
      {"the interpreter dies by a signal", kFakeInterpreter, {"FAKE_DIR_SIGNAL=9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    writeEarlierBulletins(dir);
    dir.write("LORD.LOG", "a log");
    if (c.comspec == DOSCMD_BIN) {
      std::string path = dir.path() + "/LOG.TMP";
      ASSERT_EQ(c.fifo ? ::mkfifo(path.c_str(), 0644) : ::mkdir(path.c_str(), 0755), 0);
    }
    std::vector<std::string> env = c.env;
    dir.write("listing", listingLine("FRESH", "950") + "\r\n");
    env.push_back("FAKE_LISTING=" + dir.path() + "/listing");
    PtySession s(doorrptLaunch(dir.path(), c.comspec, env));
    ChildOutcome o = s.wait();
    EXPECT_TRUE(o.exitedWith(57)) << o.describe();
    EXPECT_EQ(s.rowText(14).rfind("Error 57 at pgm-ctr: 501", 0), 0u) << s.screenText();
    expectEarlierBulletins(dir);
  }
}

TEST(DoorrptWithCraftedListings, AReadOnlyBulletinIsRefusedWithCode75AndKept) {
  ScratchDir dir;
  writeEarlierBulletins(dir);
  chmod((dir.path() + "/blt").c_str(), 0444);
  PtySession s(doorrptLaunch(dir.path(), kFakeInterpreter));
  ChildOutcome o = s.wait();
  EXPECT_TRUE(o.exitedWith(75)) << o.describe();
  EXPECT_NE(s.screenText().find("Error 75 at pgm-ctr: "), std::string::npos) << s.screenText();
  expectEarlierBulletins(dir);
}

}  // namespace
