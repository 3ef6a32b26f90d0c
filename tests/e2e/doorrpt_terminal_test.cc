// doorrpt on a real pseudo-terminal with a stand-in interpreter: what a sysop sees on the
// screen, which commands the interpreter gets, and how the terminal is left on every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/pty_harness.h"

namespace {

using testing_support::ChildOutcome;
using testing_support::CursorPosition;
using testing_support::kFakeInterpreter;
using testing_support::Launch;
using testing_support::PtySession;
using testing_support::ScratchDir;

// The interpreter's calls, one argv each, as the stand-in recorded them.
std::vector<std::vector<std::string>> calls(const std::string& log) {
  std::vector<std::vector<std::string>> out;
  std::istringstream lines(testing_support::readFile(log));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> argv;
    std::string arg;
    for (char c : line) {
      if (c == '\x1f') {
        argv.push_back(arg);
        arg.clear();
      } else {
        arg += c;
      }
    }
    argv.push_back(arg);
    out.push_back(argv);
  }
  return out;
}

// A board in a scratch directory and the launch of doorrpt in it.
struct Board {
  ScratchDir dir;
  std::string log = dir.path() + "/.interpreter-calls";

  Launch launch(std::vector<std::string> extraEnv = {}, int columns = 80, int rows = 25) const {
    Launch l;
    l.argv = {DOORRPT_BIN};
    l.environment = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "TERM=xterm",
                     "COMSPEC=" + kFakeInterpreter, "FAKE_INTERPRETER_LOG=" + log};
    for (auto& e : extraEnv) l.environment.push_back(e);
    l.directory = dir.path();
    l.columns = columns;
    l.rows = rows;
    return l;
  }
};

void expectTerminalGivenBack(const PtySession& s) {
  EXPECT_TRUE(testing_support::sameSettings(s.settingsBefore(), s.settingsNow()))
      << "before: " << testing_support::describeSettings(s.settingsBefore())
      << "\nafter:  " << testing_support::describeSettings(s.settingsNow());
  EXPECT_TRUE(s.cursorVisible());
}

TEST(DoorrptOnATerminal, WithoutComspecTheMessageStandsUnderTheBanner) {
  Board board;
  Launch l = board.launch();
  l.environment = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "TERM=xterm"};
  PtySession s(l);
  ChildOutcome o = s.wait();
  EXPECT_TRUE(o.exitedWith(5)) << o.describe();
  EXPECT_EQ(s.textAt(12, 18, 44), "**< GENERATING BBS DOOR ACTIVITY REPORTS >**") << s.screenText();
  EXPECT_EQ(s.textAt(12, 1, 17), std::string(17, ' '));
  std::string message = s.rowText(14);
  EXPECT_EQ(message.rfind("Error 5 at pgm-ctr: ", 0), 0u) << s.screenText();
  // Nothing follows the message: the cursor stands right after its last digit.
  EXPECT_EQ(s.cursor(), (CursorPosition{14, static_cast<int>(message.size()) + 1}));
  EXPECT_EQ(s.rowText(13), "");
  expectTerminalGivenBack(s);
}

TEST(DoorrptOnATerminal, ACompletedRunCallsTheInterpreterThreeTimesAndParksTheCursor) {
  Board board;
  PtySession s(board.launch());
  ChildOutcome o = s.wait();
  ASSERT_TRUE(o.exitedWith(0)) << o.describe() << "\n" << s.screenText();
  using V = std::vector<std::string>;
  EXPECT_EQ(calls(board.log), (std::vector<V>{{kFakeInterpreter, "/C", "dir *.log > log.tmp"},
                                              {kFakeInterpreter, "/C", "TYPE BLT."},
                                              {kFakeInterpreter, "/C", "type bltg."}}));
  EXPECT_EQ(s.cursor(), (CursorPosition{22, 80}));
  // The colour bulletin as the interpreter showed it stays on the screen (the stand-in sends
  // its bytes untranslated; the real interpreter's drawing is tested with doscmd).
  EXPECT_NE(s.rowText(1).find("TOP 20 BBS DOORS"), std::string::npos);
  EXPECT_TRUE(board.dir.exists("log.tmp"));
  EXPECT_EQ(board.dir.read("blt").size(), 412u);
  EXPECT_EQ(board.dir.read("bltg").size(), 2780u);
  expectTerminalGivenBack(s);
}

TEST(DoorrptOnATerminal, OnANarrowTerminalTheParkingFailsAfterBothBulletinsWereShown) {
  Board board;
  PtySession s(board.launch({}, 72));
  ChildOutcome o = s.wait();
  EXPECT_TRUE(o.exitedWith(5)) << o.describe();
  EXPECT_EQ(calls(board.log).size(), 3u);
  EXPECT_NE(s.screenText().find("Error 5 at pgm-ctr: "), std::string::npos) << s.screenText();
  EXPECT_EQ(board.dir.read("bltg").size(), 2780u);
  expectTerminalGivenBack(s);
}

TEST(DoorrptOnATerminal, AKeyPressedDuringThePausesStaysForTheNextReader) {
  Board board;
  PtySession s(board.launch());
  ASSERT_TRUE(s.waitForText(1, "TOP 20 BBS DOORS")) << s.screenText();
  s.sendKeys("k");
  ChildOutcome o = s.wait();
  ASSERT_TRUE(o.exitedWith(0)) << o.describe();
  EXPECT_EQ(s.takeQueuedInput(), "k");
  expectTerminalGivenBack(s);
}

TEST(DoorrptOnATerminal, AFatalSignalGivesTheTerminalBackAndEndsByThatSignal) {
  struct rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT would leave a core file otherwise
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    Board board;
    PtySession s(board.launch());
    ASSERT_TRUE(s.waitForText(1, "TOP 20 BBS DOORS")) << s.screenText();
    s.sendSignal(sig);
    ChildOutcome o = s.wait();
    EXPECT_EQ(o.how, ChildOutcome::How::Signalled) << strsignal(sig) << ": " << o.describe();
    EXPECT_EQ(o.signal, sig);
    expectTerminalGivenBack(s);
    for (const std::string& name : board.dir.entries())
      EXPECT_TRUE(name == "blt" || name == "bltg" || name == "log.tmp" ||
                  name == ".interpreter-calls")
          << "left behind: " << name;
  }
}

TEST(DoorrptOnATerminal, StartedInTheBackgroundItLeavesTheTerminalAlone) {
  Board board;
  Launch l = board.launch();
  // A shell with job control puts the run in a process group of its own, not the foreground.
  l.argv = {"/bin/sh", "-c",
            std::string("set -m; '") + DOORRPT_BIN + "' & wait $!; echo; echo status=$?"};
  PtySession s(l);
  ChildOutcome o = s.wait();
  ASSERT_TRUE(o.exitedWith(0)) << o.describe();
  EXPECT_NE(s.screenText().find("status=0"), std::string::npos) << s.screenText();
  EXPECT_EQ(s.screenText().find("GENERATING"), std::string::npos) << s.screenText();
  EXPECT_EQ(board.dir.read("bltg").size(), 2780u);
  expectTerminalGivenBack(s);
}

TEST(DoorrptWithoutATerminal, CompletesAndDrawsNothing) {
  Board board;
  Launch l = board.launch();
  auto run = testing_support::runWithoutTerminal(l.argv, l.environment, l.directory);
  EXPECT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  // The stand-in's TYPE output is all that reaches standard output; the console adds nothing.
  EXPECT_EQ(run.out, board.dir.read("blt") + board.dir.read("bltg"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(calls(board.log).size(), 3u);
}

TEST(DoorrptWithoutATerminal, AFailureIsTheExitStatusAndNothingIsWrittenToStandardOutput) {
  Board board;
  auto run =
      testing_support::runWithoutTerminal({DOORRPT_BIN}, {"PATH=/usr/bin:/bin"}, board.dir.path());
  EXPECT_TRUE(run.outcome.exitedWith(5)) << run.outcome.describe();
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

}  // namespace
