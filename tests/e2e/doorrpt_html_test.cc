// doorrpt --html FILE and --json FILE on a real pseudo-terminal with the real doscmd: the run
// exactly as without the options, then the web page and the feed; one that cannot be written
// fails the run after the bulletins are published; a failed run writes neither.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include "report/colour_bulletin.h"
#include "report/html_page.h"
#include "support/fakes.h"
#include "support/pty_harness.h"

namespace {

using testing_support::ChildOutcome;
using testing_support::doorrptLaunch;
using testing_support::kFakeInterpreter;
using testing_support::PtySession;
using testing_support::ScratchDir;
using testing_support::writeThreeLogBoard;

const std::string kGolden = std::string(TEST_DATA_DIR) + "/golden/three_logs/";

unsigned modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

void expectGoldenBulletins(const ScratchDir& dir) {
  EXPECT_EQ(dir.read("blt"), testing_support::readFile(kGolden + "blt"));
  EXPECT_EQ(dir.read("bltg"), testing_support::readFile(kGolden + "bltg"));
}

void expectNoTemporaryFile(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

TEST(DoorrptHtml, TheRunAsWithoutItThenThePage) {
  ScratchDir plainDir;
  writeThreeLogBoard(plainDir);
  PtySession plain(doorrptLaunch(plainDir.path(), DOSCMD_BIN));
  ASSERT_TRUE(plain.wait().exitedWith(0)) << plain.screenText();

  ScratchDir dir;
  writeThreeLogBoard(dir);
  ASSERT_EQ(::mkdir((dir.path() + "/www").c_str(), 0755), 0);
  const mode_t umaskBefore = ::umask(077);  // a new page is readable by all even so
  PtySession s(doorrptLaunch(dir.path(), DOSCMD_BIN, {}, {"--html", "www/doors.html"}));
  ChildOutcome o = s.wait();
  ::umask(umaskBefore);
  ASSERT_TRUE(o.exitedWith(0)) << o.describe() << "\n" << s.screenText();

  expectGoldenBulletins(dir);
  EXPECT_EQ(s.screenText(), plain.screenText());
  EXPECT_EQ(s.cursor(), plain.cursor());

  const std::string page = dir.read("www/doors.html");
  EXPECT_EQ(modeOf(dir.path() + "/www/doors.html"), 0644u);
  EXPECT_NE(page.find("<title>TOP 20 BBS DOORS: An Ambervolt Lumetrix v2.3 Activity Report"
                      "</title>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr><td class=\"n\">1</td><td>LORD</td><td class=\"n\">1,200</td></tr>\n"
                      "<tr><td class=\"n\">2</td><td>ARENA</td><td class=\"n\">950</td></tr>\n"
                      "<tr><td class=\"n\">3</td><td>BRE</td><td class=\"n\">80</td></tr>\n"
                      "</tbody>"),
            std::string::npos)
      << page.substr(0, 2000);
  // The picture is the bulletin's bytes as the PC shows them.
  pc::PcScreen screen;
  screen.feed(testing_support::readFile(kGolden + "bltg"));
  screen.finish();
  const std::string picture = doorrpt::htmlPage(screen, "", {}, "");
  const auto svg = [](const std::string& p) {
    return p.substr(p.find("<svg"), p.find("</svg>") - p.find("<svg"));
  };
  EXPECT_EQ(svg(page), svg(picture));
  expectNoTemporaryFile(dir.path() + "/www");
}

// Without --days the page and the feed are the golden ones, byte for byte but for the run's
// time, which both state alike.
TEST(DoorrptHtml, ThePageAndTheFeedWithoutDaysAreTheGoldenOnes) {
  ScratchDir dir;
  writeThreeLogBoard(dir);
  const auto run = testing_support::runWithoutTerminal(
      {DOORRPT_BIN, "--html", "doors.html", "--json", "doors.json"},
      {"PATH=/usr/bin:/bin", std::string("COMSPEC=") + DOSCMD_BIN}, dir.path());
  ASSERT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  std::string page = dir.read("doors.html"), feed = dir.read("doors.json");
  // "2027-01-03T04:15:00+00:00", and for the reader "2027-01-03 04:15:00 +00:00".
  const std::string iso = feed.substr(feed.find("\"generated\": \"") + 14, 25);
  const std::string readable = iso.substr(0, 10) + " " + iso.substr(11, 8) + " " + iso.substr(19);
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  };
  page = replaced(replaced(page, iso, "2026-12-24T04:15:00+01:00"), readable,
                  "2026-12-24 04:15:00 +01:00");
  feed = replaced(feed, iso, "2026-12-24T04:15:00+01:00");
  EXPECT_EQ(page, testing_support::readFile(kGolden + "doors.html"));
  EXPECT_EQ(feed, testing_support::readFile(kGolden + "doors.json"));
}

// The bulletins are published and shown; then the page fails the run with a channel's code.
TEST(DoorrptHtml, APageThatCannotBeWrittenFailsTheRunAfterTheBulletins) {
  struct Case {
    const char* what;
    std::string page;
    void (*set)(const ScratchDir&);
    int code;
  };
  const Case cases[] = {
      {"a missing directory", "www/doors.html", [](const ScratchDir&) {}, 76},
      {"a read-only page", "doors.html",
       [](const ScratchDir& d) {
         d.write("doors.html", "old page");
         ::chmod((d.path() + "/doors.html").c_str(), 0444);
       },
       75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    writeThreeLogBoard(dir);
    c.set(dir);
    PtySession s(doorrptLaunch(dir.path(), DOSCMD_BIN, {}, {"--html=" + c.page}));
    ChildOutcome o = s.wait();
    EXPECT_TRUE(o.exitedWith(c.code)) << o.describe();
    expectGoldenBulletins(dir);
    // The message below the parked cursor, then the failure's line, which scrolls it up a row.
    EXPECT_EQ(s.rowText(22), "Error " + std::to_string(c.code) + " at pgm-ctr: 360")
        << s.screenText();
    EXPECT_EQ(s.rowText(23).rfind("doorrpt: " + dir.path() + ": Error ", 0), 0u) << s.screenText();
    if (modeOf(dir.path() + "/doors.html") == 0444) {
      EXPECT_EQ(dir.read("doors.html"), "old page");
    }
    expectNoTemporaryFile(dir.path());
  }
}

// Without a terminal the failure is also the one line on standard error, naming the page.
TEST(DoorrptHtml, APageThatCannotBeWrittenWithoutATerminal) {
  ScratchDir dir;
  writeThreeLogBoard(dir);
  auto run = testing_support::runWithoutTerminal(
      {DOORRPT_BIN, "--html", "www/doors.html"},
      {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", std::string("COMSPEC=") + DOSCMD_BIN}, dir.path());
  EXPECT_TRUE(run.outcome.exitedWith(76)) << run.outcome.describe();
  EXPECT_EQ(run.err, "doorrpt: " + dir.path() +
                         ": Error 76 at pgm-ctr: 360 (path not found: www/doors.html)\n");
  expectGoldenBulletins(dir);
}

TEST(DoorrptHtml, AFailedRunWritesNoPage) {
  ScratchDir dir;
  dir.write("doors.html", "old page");
  PtySession s(
      doorrptLaunch(dir.path(), kFakeInterpreter, {"FAKE_NO_LISTING=1"}, {"--html", "doors.html"}));
  ChildOutcome o = s.wait();
  EXPECT_TRUE(o.exitedWith(53)) << o.describe();
  EXPECT_EQ(dir.read("doors.html"), "old page");
  expectNoTemporaryFile(dir.path());
}

// The feed holds every ranked door, not only the bulletin's twenty, with the time of the run in
// the local zone; the page's table holds the twenty.
TEST(DoorrptHtml, TheFeedOfEveryDoorBesideThePage) {
  ScratchDir dir;
  for (int i = 1; i <= 22; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "DOOR%02d.LOG", i);
    dir.write(name, std::string(static_cast<size_t>(1000 + i), 'x'));
  }
  auto run = testing_support::runWithoutTerminal(
      {DOORRPT_BIN, "--json", "doors.json", "--html", "doors.html"},
      {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "TZ=<+0530>-5:30",
       std::string("COMSPEC=") + DOSCMD_BIN},
      dir.path());
  ASSERT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  const std::string feed = dir.read("doors.json");
  EXPECT_EQ(modeOf(dir.path() + "/doors.json"), 0644u);
  std::string doors;
  for (int rank = 1; rank <= 22; ++rank) {
    char line[96];
    std::snprintf(line, sizeof line, "  {\"rank\": %d, \"name\": \"DOOR%02d\", \"bytes\": %d}%s\n",
                  rank, 23 - rank, 1023 - rank, rank < 22 ? "," : "");
    doors += line;
  }
  EXPECT_TRUE(std::regex_match(feed, std::regex("\\{\"generated\": \"(\\d{4}-\\d\\d-\\d\\dT"
                                                "\\d\\d:\\d\\d:\\d\\d\\+05:30)\", \"doors\": "
                                                "\\[\n[^]*\\]\\}\n")))
      << feed;
  EXPECT_NE(feed.find("\"doors\": [\n" + doors + "]}\n"), std::string::npos) << feed;
  // The page states the same time and ranks the top twenty.
  const std::string page = dir.read("doors.html");
  const std::string generated = feed.substr(15, 25);
  EXPECT_NE(page.find("<time datetime=\"" + generated + "\">"), std::string::npos) << generated;
  EXPECT_NE(page.find("<td class=\"n\">20</td><td>DOOR03</td>"), std::string::npos);
  EXPECT_EQ(page.find("<td>DOOR02</td>"), std::string::npos);
}

// A feed that cannot be written fails the run after the bulletins and the page; a failed run
// writes no feed.
TEST(DoorrptHtml, AFeedThatCannotBeWrittenOrAFailedRun) {
  ScratchDir dir;
  writeThreeLogBoard(dir);
  auto run = testing_support::runWithoutTerminal(
      {DOORRPT_BIN, "--html", "doors.html", "--json", "www/doors.json"},
      {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", std::string("COMSPEC=") + DOSCMD_BIN}, dir.path());
  EXPECT_TRUE(run.outcome.exitedWith(76)) << run.outcome.describe();
  EXPECT_EQ(run.err, "doorrpt: " + dir.path() +
                         ": Error 76 at pgm-ctr: 360 (path not found: www/doors.json)\n");
  expectGoldenBulletins(dir);
  EXPECT_TRUE(dir.exists("doors.html"));
  expectNoTemporaryFile(dir.path());

  ScratchDir failed;
  failed.write("doors.json", "old feed");
  PtySession s(doorrptLaunch(failed.path(), kFakeInterpreter, {"FAKE_NO_LISTING=1"},
                             {"--json", "doors.json"}));
  EXPECT_TRUE(s.wait().exitedWith(53));
  EXPECT_EQ(failed.read("doors.json"), "old feed");
  expectNoTemporaryFile(failed.path());
}

// The page and the feed in one file, by whatever paths, would leave only the feed: refused
// before anything is written.
TEST(DoorrptHtml, PageAndFeedInOneFileAreRefused) {
  ScratchDir dir;
  writeThreeLogBoard(dir);
  ASSERT_EQ(::mkdir((dir.path() + "/www").c_str(), 0755), 0);
  dir.write("www/old.html", "old page");
  ASSERT_EQ(::symlink("www/doors.html", (dir.path() + "/linked").c_str()), 0);
  ASSERT_EQ(::link((dir.path() + "/www/old.html").c_str(), (dir.path() + "/hard").c_str()), 0);
  const struct {
    const char* page;
    const char* feed;
  } cases[] = {
      {"www/doors.html", "www/doors.html"},
      {"www/doors.html", "./www//doors.html"},
      {"www/doors.html", "www/../www/doors.html"},
      {"linked", "www/doors.html"},
      {"www/old.html", "hard"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.feed);
    auto run = testing_support::runWithoutTerminal(
        {DOORRPT_BIN, "--html", c.page, "--json", c.feed},
        {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", std::string("COMSPEC=") + DOSCMD_BIN}, dir.path());
    EXPECT_TRUE(run.outcome.exitedWith(2)) << run.outcome.describe();
    EXPECT_EQ(run.err,
              "doorrpt: '--html' and '--json' name the same file\n"
              "Try 'doorrpt --help' for more information.\n");
    EXPECT_FALSE(dir.exists("blt"));
    EXPECT_FALSE(dir.exists("www/doors.html"));
    EXPECT_EQ(dir.read("www/old.html"), "old page");
  }
}

}  // namespace
