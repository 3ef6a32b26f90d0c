// doorrpt on a real pseudo-terminal with a stand-in interpreter: what a sysop sees on the
// screen, which commands the interpreter gets, and how the terminal is left on every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/pty_harness.h"
#include "support/sanitizer.h"

namespace {

using testing_support::ChildOutcome;
using testing_support::CursorPosition;
using testing_support::kFakeInterpreter;
using testing_support::kSanitized;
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
  std::string streamsLog = dir.path() + "/.interpreter-streams";

  // What the interpreter's standard streams were, one line per call.
  std::vector<std::string> streams() const {
    std::vector<std::string> out;
    std::istringstream lines(testing_support::readFile(streamsLog));
    for (std::string line; std::getline(lines, line);) out.push_back(line);
    return out;
  }

  Launch launch(std::vector<std::string> extraEnv = {}, int columns = 80, int rows = 25) const {
    Launch l;
    l.argv = {DOORRPT_BIN};
    l.environment = {"PATH=/usr/bin:/bin",
                     "LC_ALL=C.UTF-8",
                     "TERM=xterm",
                     "COMSPEC=" + kFakeInterpreter,
                     "FAKE_INTERPRETER_LOG=" + log,
                     "FAKE_STREAMS_LOG=" + streamsLog};
    for (auto& e : extraEnv) l.environment.push_back(e);
    l.directory = dir.path();
    l.columns = columns;
    l.rows = rows;
    return l;
  }
};

// The streams every one of the three calls had.
std::vector<std::string> threeCallsWith(const std::string& in, const std::string& out,
                                        const std::string& err) {
  std::string k = ": in=" + in + " out=" + out + " err=" + err;
  return {"dir *.log > log.tmp" + k, "TYPE BLT." + k, "type bltg." + k};
}
std::vector<std::string> threeCallsWith(const std::string& kind) {
  return threeCallsWith(kind, kind, kind);
}

bool isBoardFile(const std::string& name) {
  return name == "blt" || name == "bltg" || name == "log.tmp" || name.starts_with(".interpreter");
}

void expectTerminalGivenBack(const PtySession& s) {
  EXPECT_TRUE(testing_support::sameSettings(s.settingsBefore(), s.settingsNow()))
      << "before: " << testing_support::describeSettings(s.settingsBefore())
      << "\nafter:  " << testing_support::describeSettings(s.settingsNow());
  EXPECT_TRUE(s.cursorVisible());
}

// The first `length` characters from the start of row `row` on, as the terminal wraps a line.
std::string wrappedText(const PtySession& s, int row, size_t length) {
  std::string text;
  for (; row <= s.rows() && text.size() < length; ++row) text += s.textAt(row, 1, s.columns());
  return text.substr(0, length);
}

// A failure of a run on a terminal, and what the screen must show of it.
struct TerminalFailure {
  const char* title;
  std::string comspec;  // "": none; "{DIR}" stands for the board's folder
  int columns, rows;
  int messageRow;  // where the message stands on the screen
  std::string message;
  std::string line;  // after "doorrpt: FOLDER: " and the message
};

const std::string kComspecAdvice =
    "; set COMSPEC to the interpreter's path, e.g. COMSPEC=" + std::string(DOSCMD_BIN);

// The failure's message stays where the run put it, nothing after it on its row; once the
// terminal is given back, the failure's line with what to do stands below it, and the shell's
// prompt would start a line of its own after that.
void expectMessageThenLine(const TerminalFailure& c) {
  SCOPED_TRACE(c.title);
  Board board;
  board.dir.write("blt", "an earlier bulletin");
  const auto atBoard = [&](std::string text) {
    for (size_t at; (at = text.find("{DIR}")) != std::string::npos;)
      text.replace(at, 5, board.dir.path());
    return text;
  };
  Launch l = board.launch({}, c.columns, c.rows);
  std::erase_if(l.environment, [](auto& e) { return e.starts_with("COMSPEC="); });
  if (!c.comspec.empty()) l.environment.push_back("COMSPEC=" + atBoard(c.comspec));
  PtySession s(l);
  ChildOutcome o = s.wait();
  EXPECT_TRUE(o.exitedWith(std::stoi(c.message.substr(6)))) << o.describe();
  if (c.messageRow == 14) {
    EXPECT_EQ(s.textAt(12, 18, 44), "**< GENERATING BBS DOOR ACTIVITY REPORTS >**")
        << s.screenText();
    EXPECT_EQ(s.rowText(13), "");
  }
  const int row = c.messageRow;
  if (c.rows != 20) {
    EXPECT_EQ(s.rowText(row), c.message) << s.screenText();
  }
  EXPECT_EQ(s.textAt(row, 1, static_cast<int>(c.message.size())), c.message) << s.screenText();
  const std::string line = "doorrpt: " + board.dir.path() + ": " + c.message + atBoard(c.line);
  EXPECT_EQ(wrappedText(s, row + 1, line.size()), line) << s.screenText();
  const int lineRows = static_cast<int>(line.size() + 79) / 80;
  EXPECT_EQ(s.cursor(), (CursorPosition{row + 1 + lineRows, 1})) << s.screenText();
  EXPECT_EQ(board.dir.read("blt").size(), c.rows == 20 ? 412u : 19u);
  expectTerminalGivenBack(s);
}

TEST(DoorrptOnATerminal, AFailureShowsItsMessageThenItsLineWithTheFixBelow) {
  const TerminalFailure cases[] = {
      {"no COMSPEC", "", 80, 25, 14, "Error 5 at pgm-ctr: 411",
       " (illegal function call: COMSPEC not set)" + kComspecAdvice},
      // Too few rows for the banner; too few for the parked cursor, after the bulletins were
      // shown. The console's cursor was in row 1 after its last clearing, so the message stands
      // in row 2 (over the bulletin as the interpreter showed it, in the second case).
      {"a terminal of 11 rows", kFakeInterpreter, 80, 11, 2, "Error 5 at pgm-ctr: 401",
       " (illegal function call: row 12, column 18 is off the 80 x 11 screen); doorrpt needs a "
       "terminal of at least 80 columns and 22 rows"},
      {"a terminal of 20 rows", kFakeInterpreter, 80, 20, 2, "Error 5 at pgm-ctr: 401",
       " (illegal function call: row 22, column 80 is off the 80 x 20 screen); doorrpt needs a "
       "terminal of at least 80 columns and 22 rows"},
  };
  for (const TerminalFailure& c : cases) expectMessageThenLine(c);
}

TEST(DoorrptOnATerminal, AnInterpreterThatCannotBeLoadedIsToldWithTheFixBelow) {
  const TerminalFailure cases[] = {
      {"COMSPEC names no file", "{DIR}/nothing", 80, 25, 14, "Error 53 at pgm-ctr: 412",
       " (file not found: {DIR}/nothing); COMSPEC names no file" + kComspecAdvice},
      {"COMSPEC names no program on PATH", "no-such-interpreter", 80, 25, 14,
       "Error 53 at pgm-ctr: 412",
       " (file not found: no-such-interpreter); no no-such-interpreter on PATH" + kComspecAdvice},
      {"COMSPEC names a file that is no program", "{DIR}/blt", 80, 25, 14,
       "Error 75 at pgm-ctr: 412",
       " (path/file access error: {DIR}/blt); COMSPEC names no program this user may run" +
           kComspecAdvice},
  };
  for (const TerminalFailure& c : cases) expectMessageThenLine(c);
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
  // Parked at row 22, column 80; given back, the terminal's cursor is at the start of the next
  // line, where the shell's prompt starts.
  EXPECT_EQ(s.cursor(), (CursorPosition{23, 1}));
  // The colour bulletin as the interpreter showed it stays on the screen (the stand-in sends
  // its bytes untranslated; the real interpreter's drawing is tested with doscmd).
  EXPECT_NE(s.rowText(1).find("TOP 20 BBS DOORS"), std::string::npos);
  EXPECT_TRUE(board.dir.exists("log.tmp"));
  EXPECT_EQ(board.dir.read("blt").size(), 412u);
  EXPECT_EQ(board.dir.read("bltg").size(), 2780u);
  expectTerminalGivenBack(s);
}

TEST(DoorrptOnATerminal, OnANarrowOrShortTerminalACursorOutsideTheScreenIsCode5) {
  struct Case {
    int columns;
    int rows;
    size_t calls;  // 3: the bulletins were written and shown, and the parking failed
  } cases[] = {{72, 25, 3}, {80, 21, 3}, {80, 12, 3}, {80, 11, 0}};
  for (const Case& c : cases) {
    Board board;
    PtySession s(board.launch({}, c.columns, c.rows));
    ChildOutcome o = s.wait();
    std::string size = std::to_string(c.columns) + "x" + std::to_string(c.rows);
    EXPECT_TRUE(o.exitedWith(5)) << size << ": " << o.describe();
    EXPECT_EQ(calls(board.log).size(), c.calls) << size;
    EXPECT_NE(s.screenText().find("Error 5 at pgm-ctr: "), std::string::npos) << s.screenText();
    EXPECT_EQ(board.dir.exists("bltg"), c.calls == 3) << size;
    expectTerminalGivenBack(s);
  }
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

TEST(DoorrptOnATerminal, EverySignalThatEndsTheRunGivesTheTerminalBackAndEndsByThatSignal) {
  struct rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);  // the core-dumping ones would leave core files otherwise
  const int ending[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM, SIGPIPE,
                        SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGRTMIN, SIGRTMAX};
  const int dumping[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
  auto check = [](int sig, bool dumps) {
    SCOPED_TRACE(strsignal(sig));
    Board board;
    PtySession s(board.launch());
    ASSERT_TRUE(s.waitForText(1, "TOP 20 BBS DOORS")) << s.screenText();
    s.sendSignal(sig);
    ChildOutcome o = s.wait();
    // Under AddressSanitizer its own handler takes a fault signal after ours, reports it and
    // exits with its own status.
    if (dumps && kSanitized) {
      EXPECT_NE(o.how, ChildOutcome::How::Running) << strsignal(sig);
    } else {
      EXPECT_EQ(o.how, ChildOutcome::How::Signalled) << strsignal(sig) << ": " << o.describe();
      EXPECT_EQ(o.signal, sig) << strsignal(sig);
    }
    expectTerminalGivenBack(s);
    for (const std::string& name : board.dir.entries())
      EXPECT_TRUE(isBoardFile(name)) << strsignal(sig) << " left behind: " << name;
  };
  for (int sig : ending) check(sig, false);
  for (int sig : dumping) check(sig, true);
}

// The moment doorrpt takes the terminal back from the interpreter, when a signal that comes
// between the change of the settings and the note of it would leave the terminal without echo:
// a stand-in interpreter has the signal sent as it ends, a little later in each run.
TEST(DoorrptOnATerminal, ASignalAsTheInterpreterEndsStillGivesTheTerminalBack) {
  constexpr int kRuns = 300;
  constexpr int kDelays = 25;  // 0 to 2.4 us after the interpreter is reaped
  constexpr int kDelayStepNs = 100;
  int failed = 0;
  for (int run = 0; run < kRuns; ++run) {
    const int delay = run % kDelays * kDelayStepNs;
    SCOPED_TRACE("run " + std::to_string(run) + ", signal " + std::to_string(delay) +
                 " ns after the interpreter is reaped");
    Board board;
    PtySession s(board.launch({"FAKE_SIGNAL_PARENT=" + std::to_string(SIGTERM),
                               "FAKE_SIGNAL_DELAY_NS=" + std::to_string(delay)}));
    ChildOutcome o = s.wait();
    EXPECT_EQ(o.how, ChildOutcome::How::Signalled) << o.describe();
    EXPECT_EQ(o.signal, SIGTERM);
    if (!testing_support::sameSettings(s.settingsBefore(), s.settingsNow())) ++failed;
    expectTerminalGivenBack(s);
  }
  EXPECT_EQ(failed, 0) << "runs that left the terminal's settings changed, of " << kRuns;
}

// Ctrl-S on the terminal, or a terminal whose reader has stopped reading, while the bulletins
// are being written: a fatal signal still ends the run, at once, with the settings given back
// and no temporary file left, though nothing more can be written to the terminal. The run is
// held among its temporary files by a colour bulletin whose link the listing turned to a file
// another writer holds locked.
TEST(DoorrptOnATerminal, AFatalSignalEndsTheRunWhenTheTerminalTakesNoOutput) {
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  for (bool stopped : {true, false}) {
    for (int sig : signals) {
      SCOPED_TRACE(std::string(stopped ? "output stopped, " : "output queue full, ") +
                   strsignal(sig));
      Board board;
      const std::string held = board.dir.path() + "/held/";
      ASSERT_EQ(mkdir(held.c_str(), 0755), 0);
      const int lock = open((held + ".bltg.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(lock, 0);
      ASSERT_EQ(flock(lock, LOCK_EX), 0);
      board.dir.write("held/swap",
                      "#!/bin/sh\ncase \"$2\" in dir*) ln -s held/bltg bltg ;; esac\n"
                      "exec " +
                          kFakeInterpreter + " \"$@\"\n");
      ASSERT_EQ(chmod((held + "swap").c_str(), 0755), 0);
      Launch launch = board.launch();
      for (std::string& e : launch.environment)
        if (e.starts_with("COMSPEC=")) e = "COMSPEC=" + held + "swap";
      PtySession s(launch);
      auto tempFile = [&] {
        for (const std::string& name : board.dir.entries())
          if (name.starts_with(".blt.") && name != ".blt.lock") return true;  // not its lock
        return false;
      };
      ASSERT_TRUE(s.waitUntil([&](const PtySession&) { return tempFile(); })) << s.screenText();
      if (stopped) {
        ASSERT_EQ(tcflow(s.terminalFd(), TCOOFF), 0);  // what Ctrl-S does
      } else {
        s.fillOutputQueue();
      }
      s.sendSignal(sig);
      ChildOutcome o = s.waitWithoutReading();
      close(lock);
      EXPECT_EQ(o.how, ChildOutcome::How::Signalled) << o.describe();
      EXPECT_EQ(o.signal, sig);
      EXPECT_TRUE(testing_support::sameSettings(s.settingsBefore(), s.settingsNow()))
          << testing_support::describeSettings(s.settingsNow());
      for (const std::string& name : board.dir.entries())
        EXPECT_TRUE(isBoardFile(name) || name == "held") << "left behind: " << name;
      for (const auto& entry : std::filesystem::directory_iterator(held))
        EXPECT_TRUE(entry.path().filename() == ".bltg.lock" || entry.path().filename() == "swap")
            << "left behind: " << entry.path();
    }
  }
}

// Under a daemon that runs on a terminal (tmux, screen), a job inherits the controlling terminal
// with its streams elsewhere: doorrpt draws only when one of them is that terminal. In a 70 x 20
// pane a run that draws ends with code 5; one that does not completes, and tells its failures
// on standard error.
TEST(DoorrptOnATerminal, ItDrawsOnlyWhenAStandardStreamIsTheTerminal) {
  const std::string kTooSmall =
      "Error 5 at pgm-ctr: 401 (illegal function call: row 22, column 80 is off the 40 x 20 "
      "screen); doorrpt needs a terminal of at least 80 columns and 22 rows\n";
  struct Case {
    const char* title;
    bool inTerminal, outTerminal, errTerminal;
    bool comspec;
    int status;
    std::string err;
  } cases[] = {
      {"none", false, false, false, true, 0, ""},
      {"none, no COMSPEC", false, false, false, false, 5,
       "Error 5 at pgm-ctr: 411 (illegal function call: COMSPEC not set); set COMSPEC to the "
       "interpreter's path, e.g. COMSPEC=" +
           std::string(DOSCMD_BIN) + "\n"},
      {"input", true, false, false, true, 5, kTooSmall},
      {"output", false, true, false, true, 5, kTooSmall},
      {"error", false, false, true, true, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("the terminal as the streams: ") + c.title);
    Board board;
    Launch l = board.launch({}, 70, 20);
    if (!c.comspec) std::erase_if(l.environment, [](auto& e) { return e.starts_with("COMSPEC="); });
    const std::string out = board.dir.path() + "/.doorrpt-out";
    const std::string err = board.dir.path() + "/.doorrpt-err";
    if (!c.inTerminal) l.stdinFile = "/dev/null";
    if (!c.outTerminal) l.stdoutFile = out;
    if (!c.errTerminal) l.stderrFile = err;
    PtySession s(l);
    ChildOutcome o = s.wait();
    EXPECT_TRUE(o.exitedWith(c.status)) << o.describe() << "\n" << s.screenText();
    const bool draws = c.inTerminal || c.outTerminal || c.errTerminal;
    EXPECT_EQ(s.screenText().find("TOP 20") != std::string::npos, draws) << s.screenText();
    // A failure is on the screen and on standard error; the output is never written to.
    if (!c.errTerminal) {
      EXPECT_EQ(testing_support::readFile(err),
                c.err.empty() ? "" : "doorrpt: " + board.dir.path() + ": " + c.err);
    }
    if (!c.outTerminal) {
      EXPECT_EQ(testing_support::readFile(out), "");
    }
    if (draws) {
      EXPECT_EQ(board.streams(), threeCallsWith("tty"));
    } else if (c.comspec) {
      EXPECT_EQ(board.streams(), threeCallsWith("null", "null", "other"));
    }
    expectTerminalGivenBack(s);
  }
}

// ... and the interpreter starts with them ignored too, and with the default course for every
// signal doorrpt handles or ignores for itself.
TEST(DoorrptOnATerminal, SignalsIgnoredAtTheStartStayIgnored) {
  Board board;
  std::string signalsLog = board.dir.path() + "/.interpreter-signals";
  Launch l = board.launch({"FAKE_SIGNALS_LOG=" + signalsLog});
  l.argv = {"/bin/sh", "-c", std::string("trap '' USR1 PIPE ALRM; exec '") + DOORRPT_BIN + "'"};
  PtySession s(l);
  ASSERT_TRUE(s.waitForText(1, "TOP 20 BBS DOORS")) << s.screenText();
  for (int sig : {SIGUSR1, SIGPIPE, SIGALRM}) s.sendSignal(sig);
  ChildOutcome o = s.wait();
  EXPECT_TRUE(o.exitedWith(0)) << o.describe();
  expectTerminalGivenBack(s);

  std::istringstream lines(testing_support::readFile(signalsLog));
  int calls = 0;
  for (std::string line; std::getline(lines, line); ++calls) {
    std::set<int> ignored;
    std::istringstream list(line.substr(line.find("ignored=") + 8));
    for (std::string n; std::getline(list, n, ',');) ignored.insert(std::stoi(n));
    for (int sig : {SIGUSR1, SIGPIPE, SIGALRM})
      EXPECT_TRUE(ignored.count(sig)) << line << ": " << sig;
    for (int sig : {SIGXFSZ, SIGTERM, SIGUSR2, SIGTSTP, SIGCONT})
      EXPECT_FALSE(ignored.count(sig)) << line << ": " << sig;
  }
  EXPECT_EQ(calls, 3);
}

TEST(DoorrptOnATerminal, AFatalSignalIsPassedToTheInterpreterWhichEndsFirst) {
  for (bool stopped : {false, true}) {
    Board board;
    std::string pidFile = board.dir.path() + "/.interpreter-pid";
    PtySession s(board.launch({"FAKE_HANG=" + pidFile}));
    // The stand-in hangs in the listing command once it has written its process id.
    ASSERT_TRUE(s.waitUntil([&](const PtySession&) {
      return testing_support::readFile(pidFile).ends_with("\n");
    })) << s.screenText();
    pid_t child = std::stoi(testing_support::readFile(pidFile));
    if (stopped) kill(child, SIGSTOP);  // a stopped child takes no signal until continued
    s.sendSignal(SIGTERM, false);       // to doorrpt alone, as kill(1) sends it
    ChildOutcome o = s.wait();
    EXPECT_EQ(o.how, ChildOutcome::How::Signalled) << o.describe();
    EXPECT_EQ(o.signal, SIGTERM);
    // doorrpt has reaped it: not even a zombie is left.
    EXPECT_EQ(kill(child, 0), -1) << (stopped ? "stopped" : "running");
    EXPECT_EQ(errno, ESRCH);
    expectTerminalGivenBack(s);
  }
}

TEST(DoorrptOnATerminal, TheInterpreterDrawsOnTheTerminalWhereverStandardOutputGoes) {
  struct Case {
    const char* title;
    bool toFile;
    bool closed;
  } cases[] = {{"on the terminal", false, false},
               {"redirected to a file", true, false},
               {"closed", false, true}};
  for (const Case& c : cases) {
    Board board;
    Launch l = board.launch();
    std::string file = board.dir.path() + "/.interpreter-out";
    if (c.toFile) l.stdoutFile = file;
    l.stdoutClosed = c.closed;
    PtySession s(l);
    ChildOutcome o = s.wait();
    ASSERT_TRUE(o.exitedWith(0)) << c.title << ": " << o.describe();
    EXPECT_NE(s.rowText(1).find("TOP 20 BBS DOORS"), std::string::npos) << c.title << "\n"
                                                                        << s.screenText();
    EXPECT_EQ(board.streams(), threeCallsWith("tty")) << c.title;
    if (c.toFile) {
      EXPECT_EQ(testing_support::readFile(file), "") << c.title;
    }
    expectTerminalGivenBack(s);
  }
}

TEST(DoorrptOnATerminal, StoppedAndContinuedInTheBackgroundItFinishesWithoutTheTerminal) {
  Board board;
  std::string go = board.dir.path() + "/.go";
  Launch l = board.launch({"FAKE_WAIT_FOR=" + go});
  // A job-control shell: the run is its foreground job; ^Z stops it, bg continues it. With
  // tostop even a write to the terminal from the background would stop it again.
  l.argv = {"/bin/bash", "-c",
            std::string("set -m; stty tostop; '") + DOORRPT_BIN +
                "'; echo stopped=$?; bg >/dev/null; wait %%; echo status=$?; stty -tostop"};
  PtySession s(l);
  // Stopped while the listing command runs, and continued before it ends.
  ASSERT_TRUE(s.waitUntil([&](const PtySession&) { return board.streams().size() == 1; }));
  s.sendKeys("\x1a");
  ASSERT_TRUE(s.waitUntil([](const PtySession& p) {
    return p.screenText().find("stopped=148") != std::string::npos;
  })) << s.screenText();
  board.dir.write(".go", "");
  ChildOutcome o = s.wait();
  ASSERT_TRUE(o.exitedWith(0)) << o.describe();
  std::string screen = s.screenText();
  EXPECT_NE(screen.find("status=0"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("TOP 20"), std::string::npos) << screen;
  std::vector<std::string> streams = board.streams();
  ASSERT_EQ(streams.size(), 3u);
  EXPECT_EQ(streams[1], threeCallsWith("null")[1]);
  EXPECT_EQ(streams[2], threeCallsWith("null")[2]);
  EXPECT_EQ(board.dir.read("bltg").size(), 2780u);
  expectTerminalGivenBack(s);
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
  EXPECT_EQ(s.screenText().find("TOP 20"), std::string::npos) << s.screenText();
  EXPECT_EQ(board.streams(), threeCallsWith("null"));
  EXPECT_EQ(board.dir.read("bltg").size(), 2780u);
  expectTerminalGivenBack(s);
}

TEST(DoorrptWithoutATerminal, CompletesAndDrawsNothing) {
  Board board;
  Launch l = board.launch();
  auto run = testing_support::runWithoutTerminal(l.argv, l.environment, l.directory);
  EXPECT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  // Neither the console nor the interpreter writes to standard output.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  // The interpreter's complaints go where doorrpt's own do.
  EXPECT_EQ(board.streams(), threeCallsWith("null", "null", "other"));
  EXPECT_EQ(calls(board.log).size(), 3u);
}

TEST(DoorrptWithoutATerminal, AFailureIsTheExitStatusAndOneLineOnStandardError) {
  // What to do, where COMSPEC is the sysop's to set.
  const std::string advice =
      "; set COMSPEC to the interpreter's path, e.g. COMSPEC=" + std::string(DOSCMD_BIN);
  const std::string notRunnable = "; COMSPEC names no program this user may run" + advice;
  struct Case {
    const char* title;
    std::string interpreter;  // written into the board as a program file when not empty
    std::vector<std::string> env;
    int code;
    std::string err;       // after "doorrpt: FOLDER: "
    unsigned mode = 0755;  // of the program file; 0: a directory in its place
  } cases[] = {
      {"no COMSPEC",
       "",
       {},
       5,
       "Error 5 at pgm-ctr: 411 (illegal function call: COMSPEC not set)" + advice},
      {"no listing",
       "",
       {"COMSPEC=" + kFakeInterpreter, "FAKE_NO_LISTING=1"},
       53,
       "Error 53 at pgm-ctr: 303 (file not found: log.tmp)"},
      // Programs the system cannot load: a text without "#!", junk bytes.
      {"a text",
       "echo dir\n",
       {},
       51,
       "Error 51 at pgm-ctr: 412 (system failure: {PATH})" + notRunnable},
      {"junk",
       "\x01\x02\x03\xff\xfe",
       {},
       51,
       "Error 51 at pgm-ctr: 412 (system failure: {PATH})" + notRunnable},
      // Nothing the system may run: access denied.
      {"a program without execute permission",
       "#!/bin/sh\n",
       {},
       75,
       "Error 75 at pgm-ctr: 412 (path/file access error: {PATH})" + notRunnable,
       0644},
      {"a directory",
       "-",
       {},
       75,
       "Error 75 at pgm-ctr: 412 (path/file access error: {PATH})" + notRunnable,
       0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.title);
    Board board;
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    env.insert(env.end(), c.env.begin(), c.env.end());
    std::string err = "doorrpt: " + board.dir.path() + ": " + c.err + "\n";
    if (!c.interpreter.empty()) {
      std::string path = board.dir.path() + "/.interpreter";
      if (c.mode == 0) {
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
      } else {
        board.dir.write(".interpreter", c.interpreter);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
      }
      env.push_back("COMSPEC=" + path);
      err.replace(err.find("{PATH}"), 6, path);
    }
    auto run = testing_support::runWithoutTerminal({DOORRPT_BIN}, env, board.dir.path());
    EXPECT_TRUE(run.outcome.exitedWith(c.code)) << run.outcome.describe();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, err);
  }
}

}  // namespace
