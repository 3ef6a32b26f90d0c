// The pseudo-terminal harness itself, driven by small shell scripts whose effect on a terminal is
// known: what the end-to-end tests of doorrpt read from it must be what a terminal shows.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/pty_harness.h"

namespace {

using testing_support::ChildOutcome;
using testing_support::CursorPosition;
using testing_support::Launch;
using testing_support::PtySession;

const std::vector<std::string> kEnv = {"PATH=/usr/bin:/bin", "LC_ALL=C"};

Launch shell(const std::string& script, int rows = 25, int columns = 80) {
  Launch l;
  l.argv = {"/bin/sh", "-c", script};
  l.environment = kEnv;
  l.rows = rows;
  l.columns = columns;
  return l;
}

// Runs the script to its end and hands back the session for inspection.
std::unique_ptr<PtySession> ranToEnd(const std::string& script, int rows = 25, int columns = 80) {
  auto s = std::make_unique<PtySession>(shell(script, rows, columns));
  ChildOutcome o = s->wait();
  EXPECT_TRUE(o.exitedWith(0)) << o.describe() << "\n" << s->screenText();
  return s;
}

TEST(PtyHarness, CellsShowTheGlyphAndItsColours) {
  // Row 3, column 5: a lower half block, bold red on blue; then a plain blank-free tail.
  auto s = ranToEnd(R"(printf '\033[3;5H\033[1;31;44m\342\226\204\033[0;37;40mA\033[0mb')");
  auto bar = s->cell(3, 5);
  EXPECT_EQ(bar.glyph, U'\u2584');
  EXPECT_TRUE(bar.foreground.indexed);
  EXPECT_EQ(bar.foreground.index, 1);
  EXPECT_TRUE(bar.bold);
  EXPECT_TRUE(bar.bright());
  EXPECT_EQ(bar.background.index, 4);

  auto grey = s->cell(3, 6);
  EXPECT_EQ(grey.glyph, U'A');
  EXPECT_EQ(grey.foreground.index, 7);
  EXPECT_EQ(grey.background.index, 0);
  EXPECT_FALSE(grey.bright());
  EXPECT_FALSE(grey.foreground.isDefault);

  auto plain = s->cell(3, 7);
  EXPECT_TRUE(plain.foreground.isDefault);
  EXPECT_TRUE(plain.background.isDefault);

  EXPECT_EQ(s->rowText(3), "    \u2584Ab");
  EXPECT_EQ(s->textAt(3, 5, 3), "\u2584Ab");
  EXPECT_EQ(s->cell(1, 1).glyph, U' ');
  EXPECT_THROW(s->cell(26, 1), std::out_of_range);
}

TEST(PtyHarness, CursorPositionAndVisibility) {
  struct Case {
    const char* script;
    CursorPosition at;
    bool visible;
  };
  const Case cases[] = {
      {"printf '\\033[22;80H'", {22, 80}, true},
      {"printf '\\033[?25l\\033[12;18Hx'", {12, 19}, false},
      {"printf '\\033[?25l\\033[?25h'", {1, 1}, true},
      {"printf 'ab\\r\\n'", {2, 1}, true},  // the terminal's output processing (ONLCR) is on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto s = ranToEnd(c.script);
    EXPECT_EQ(s->cursor(), c.at);
    EXPECT_EQ(s->cursorVisible(), c.visible);
  }
}

TEST(PtyHarness, TheTerminalsSizeIsTheChildsAndTheScreens) {
  auto s = ranToEnd("stty size", 43, 72);
  EXPECT_EQ(s->rowText(1), "43 72");
  EXPECT_NO_THROW(s->cell(43, 72));
  EXPECT_THROW(s->cell(1, 73), std::out_of_range);
}

TEST(PtyHarness, AScreenDrawnAndClearedInOneBurstIsStillSeen) {
  PtySession s(shell(R"(printf '\033[12;18HBANNER\033[2J\033[1;1Hdone')"));
  ASSERT_TRUE(s.waitForText(12, "BANNER")) << s.screenText();
  EXPECT_EQ(s.textAt(12, 18, 6), "BANNER");  // the screen as it was at that moment
  EXPECT_TRUE(s.wait().exitedWith(0));
  EXPECT_EQ(s.rowText(12), "");
  EXPECT_EQ(s.rowText(1), "done");
  EXPECT_FALSE(s.waitForText(12, "BANNER"));  // ended: no longer there, and nothing more comes
}

TEST(PtyHarness, AKeySentAndNotReadStaysQueued) {
  // The child takes the terminal out of canonical mode, as doorrpt does during its run, and never
  // reads; it is ended by a signal, so nothing restores the settings.
  PtySession s(shell("stty -icanon -echo; printf ready; exec sleep 60"));
  ASSERT_TRUE(s.waitForText(1, "ready")) << s.screenText();
  EXPECT_EQ(s.queuedInput(), 0);
  s.sendKeys("q");
  ASSERT_TRUE(s.waitUntil([](const PtySession& p) { return p.queuedInput() == 1; }));
  s.sendSignal(SIGTERM);
  ChildOutcome o = s.wait();
  EXPECT_EQ(o.how, ChildOutcome::How::Signalled) << o.describe();
  EXPECT_EQ(o.signal, SIGTERM);
  EXPECT_EQ(s.queuedInput(), 1);  // the terminal outlives the child
  EXPECT_EQ(s.takeQueuedInput(), "q");
  EXPECT_EQ(s.queuedInput(), 0);
}

TEST(PtyHarness, AKeyWithoutLineEndIsReadableInCanonicalMode) {
  // Canonical FIONREAD counts whole lines only; reading out still finds the key.
  PtySession s(shell("printf ready; exec sleep 60"));
  ASSERT_TRUE(s.waitForText(1, "ready"));
  s.sendKeys("x");
  ASSERT_TRUE(s.waitForText(1, "readyx"));  // echoed, so it has reached the terminal
  EXPECT_EQ(s.queuedInput(), 0);
  EXPECT_EQ(s.takeQueuedInput(), "x");
  EXPECT_TRUE(testing_support::sameSettings(s.settingsNow(), s.settingsBefore()));
}

TEST(PtyHarness, SettingsBeforeAndAfterCompare) {
  struct Case {
    const char* script;
    bool same;
  };
  const Case cases[] = {
      {"true", true},          {"stty -echo -icanon; stty echo icanon", true},
      {"stty -echo", false},   {"stty -icanon min 1", false},
      {"stty intr ^B", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto s = ranToEnd(c.script);
    EXPECT_EQ(testing_support::sameSettings(s->settingsBefore(), s->settingsNow()), c.same)
        << testing_support::describeSettings(s->settingsNow());
  }
}

TEST(PtyHarness, ExitStatusesSignalsAndDeadlines) {
  {
    PtySession s(shell("exit 5"));
    EXPECT_TRUE(s.wait().exitedWith(5));
    EXPECT_TRUE(s.wait().exitedWith(5));  // asked again, the same outcome
  }
  {
    PtySession s(shell("exec sleep 60"));
    EXPECT_EQ(s.wait(std::chrono::milliseconds(50)).how, ChildOutcome::How::Running);
    s.sendSignal(SIGINT);
    ChildOutcome o = s.wait();
    EXPECT_EQ(o.how, ChildOutcome::How::Signalled);
    EXPECT_EQ(o.signal, SIGINT);
  }
  {
    // Left running: the destructor ends the whole process group instead of hanging.
    PtySession s(shell("sleep 60 & exec sleep 60"));
  }
  Launch missing = shell("");
  missing.argv = {"/nonexistent/program"};
  EXPECT_THROW(PtySession s(missing), std::runtime_error);
}

TEST(PtyHarness, StdoutCanGoToAFileWhileStderrStaysOnTheTerminal) {
  auto dir = std::filesystem::temp_directory_path() / ("pty-harness-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  Launch l = shell("printf 'to file'; printf 'on screen' >&2; pwd >&2");
  l.stdoutFile = (dir / "out").string();
  l.directory = dir.string();
  PtySession s(l);
  EXPECT_TRUE(s.wait().exitedWith(0));
  std::ifstream f(l.stdoutFile, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "to file");
  EXPECT_EQ(s.rowText(1), "on screen" + dir.string());
  std::filesystem::remove_all(dir);
}

TEST(PtyHarness, ARunWithoutATerminalHasNoneToOpen) {
  auto run = testing_support::runWithoutTerminal(
      {"/bin/sh", "-c",
       "printf out; printf err >&2; if (exec </dev/tty) 2>/dev/null; then echo ' tty';"
       " else echo ' none'; fi; read x || echo eof; exit 3"},
      kEnv);
  EXPECT_TRUE(run.outcome.exitedWith(3)) << run.outcome.describe();
  EXPECT_EQ(run.out, "out none\neof\n");
  EXPECT_EQ(run.err, "err");
}

}  // namespace
