// doorrpt --html FILE on a real pseudo-terminal with the real doscmd: the run exactly as
// without the option, then the web page; a page that cannot be written fails the run after the
// bulletins are published; a failed run writes no page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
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
  EXPECT_NE(page.find("<ol class=\"alt\">\n<li>LORD: 1,200 bytes</li>\n<li>ARENA: 950 bytes</li>\n"
                      "<li>BRE: 80 bytes</li>\n</ol>"),
            std::string::npos)
      << page.substr(0, 2000);
  // The picture is the bulletin's bytes as the PC shows them.
  pc::PcScreen screen;
  screen.feed(testing_support::readFile(kGolden + "bltg"));
  screen.finish();
  const std::string picture = doorrpt::htmlPage(screen, "", {});
  const std::string start = "<div class=\"screen\"";
  EXPECT_EQ(page.substr(page.find(start)), picture.substr(picture.find(start)));
  expectNoTemporaryFile(dir.path() + "/www");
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
      {"a directory of that name", "doors.html",
       [](const ScratchDir& d) { ::mkdir((d.path() + "/doors.html").c_str(), 0755); }, 75},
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
    EXPECT_EQ(s.rowText(23), "Error " + std::to_string(c.code) + " at pgm-ctr: 360")
        << s.screenText();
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
  EXPECT_EQ(run.err, "doorrpt: Error 76 at pgm-ctr: 360 (path not found: www/doors.html)\n");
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

}  // namespace
