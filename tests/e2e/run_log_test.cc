// doorrpt --log FILE: the lines each run appends (its time, its board's folder, the
// interpreter's warnings, then how it ended), for a completed run, a failed one and one a signal
// ended, with a terminal and without; a log that cannot be written, which fails nothing; and one
// log shared by the runs of several boards at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/fakes.h"
#include "support/pty_harness.h"

namespace {

using testing_support::ChildOutcome;
using testing_support::DetachedRun;
using testing_support::doorrptLaunch;
using testing_support::kFakeInterpreter;
using testing_support::PtySession;
using testing_support::ScratchDir;
using testing_support::writeThreeLogBoard;

const std::string kGolden = std::string(TEST_DATA_DIR) + "/golden/three_logs/";
const std::string kWarning = "Not found - TW2002.LOG (link to a missing file)";

// A line of the log: "TIME FOLDER: WHAT".
struct LogLine {
  std::string time;
  std::string folder;
  std::string what;
};

// The lines of `text` after its first `skip` bytes; a line not of the log's form, or a last
// line without its line feed, gives a LogLine holding only `what`: the whole line.
std::vector<LogLine> logLines(const std::string& text, size_t skip = 0) {
  static const std::regex form(
      "(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d) "
      "(/[^:]*): (.+)");
  std::vector<LogLine> lines;
  size_t at = skip;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
    std::smatch m;
    if (end != std::string::npos && std::regex_match(line, m, form))
      lines.push_back({m[1], m[2], m[3]});
    else
      lines.push_back({"", "", line});
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

std::vector<std::string> whatOf(const std::vector<LogLine>& lines) {
  std::vector<std::string> what;
  for (const LogLine& l : lines) what.push_back(l.what);
  return what;
}

std::vector<std::string> environment(const std::string& comspec = DOSCMD_BIN) {
  return {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "TZ=<+0530>-5:30", "COMSPEC=" + comspec};
}

testing_support::DetachedChild startDoorrpt(const ScratchDir& dir,
                                            const std::vector<std::string>& args,
                                            const std::string& comspec = DOSCMD_BIN) {
  std::vector<std::string> argv = {DOORRPT_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::DetachedChild(argv, environment(comspec), dir.path());
}

DetachedRun runDoorrpt(const ScratchDir& dir, const std::vector<std::string>& args,
                       const std::string& comspec = DOSCMD_BIN) {
  return startDoorrpt(dir, args, comspec).finish();
}

// The three-log board and a log link whose file is gone, which DIR warns of.
void writeBoardWithAWarning(const ScratchDir& dir) {
  writeThreeLogBoard(dir);
  ASSERT_EQ(::symlink("gone.log", (dir.path() + "/TW2002.LOG").c_str()), 0);
}

void expectGoldenBulletins(const ScratchDir& dir) {
  EXPECT_EQ(dir.read("blt"), testing_support::readFile(kGolden + "blt"));
  EXPECT_EQ(dir.read("bltg"), testing_support::readFile(kGolden + "bltg"));
}

std::string folderOf(const ScratchDir& dir) {
  return std::filesystem::canonical(dir.path()).string();
}

// The warning is still on standard error; the log gains the warning and the outcome, after
// what it held, both with the run's one time in the local zone and the board's folder.
TEST(RunLog, ACompletedRunTellsTheWarningsAndTheFirstDoor) {
  ScratchDir dir;
  writeBoardWithAWarning(dir);
  dir.write("events.txt", "an earlier line\n");
  const DetachedRun run = runDoorrpt(dir, {"--log", "events.txt"});
  ASSERT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  EXPECT_EQ(run.err, testing_support::offTerminal(dir.path(), kWarning + "\r\n"));
  expectGoldenBulletins(dir);

  const std::string log = dir.read("events.txt");
  ASSERT_TRUE(log.starts_with("an earlier line\n")) << log;
  const std::vector<LogLine> lines = logLines(log, 16);
  EXPECT_EQ(whatOf(lines), (std::vector<std::string>{"doscmd: " + kWarning,
                                                     "doorrpt: 3 doors ranked, first LORD"}))
      << log;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].time.ends_with("+05:30")) << lines[0].time;
  EXPECT_EQ(lines[0].time, lines[1].time);
  EXPECT_EQ(lines[0].folder, folderOf(dir));
  EXPECT_EQ(lines[1].folder, folderOf(dir));
}

// The failure's line in the log is the one standard error has, after the interpreter's
// warnings; the earlier bulletins stay.
TEST(RunLog, AFailedRunTellsTheFailuresLineAsStandardErrorHasIt) {
  ScratchDir dir;
  writeBoardWithAWarning(dir);
  const DetachedRun run = runDoorrpt(dir, {"--html", "www/doors.html", "--log", "events.txt"});
  EXPECT_TRUE(run.outcome.exitedWith(76)) << run.outcome.describe();
  const std::string failure = "doorrpt: Error 76 at pgm-ctr: 360 (path not found: www/doors.html)";
  // Standard error's lines name the folder, which the log's lines name before them.
  EXPECT_EQ(run.err, testing_support::offTerminal(dir.path(), kWarning + "\r\n") +
                         testing_support::inFolder(dir.path(), failure) + "\n");
  EXPECT_EQ(whatOf(logLines(dir.read("events.txt"))),
            (std::vector<std::string>{"doscmd: " + kWarning, failure}));

  // A later run appends its line: the stand-in's empty listing ranks no door and warns of none.
  const DetachedRun second = runDoorrpt(dir, {"--log", "events.txt"}, kFakeInterpreter);
  EXPECT_TRUE(second.outcome.exitedWith(0)) << second.outcome.describe() << second.err;
  EXPECT_EQ(whatOf(logLines(dir.read("events.txt"))).back(), "doorrpt: 0 doors ranked");
}

// On a terminal the run looks as it does without the log, and the log has the whole failure's
// line that only standard error would have had.
TEST(RunLog, OnATerminalTheRunIsAsWithoutTheLog) {
  std::vector<std::string> screens;
  for (const bool logged : {false, true}) {
    ScratchDir dir;
    writeBoardWithAWarning(dir);
    const std::vector<std::string> args =
        logged ? std::vector<std::string>{"--log", "events.txt"} : std::vector<std::string>{};
    PtySession s(doorrptLaunch(dir.path(), DOSCMD_BIN, {}, args));
    ASSERT_TRUE(s.wait().exitedWith(0)) << s.screenText();
    expectGoldenBulletins(dir);
    screens.push_back(s.screenText());
    if (logged) {
      EXPECT_EQ(
          whatOf(logLines(dir.read("events.txt"))),
          (std::vector<std::string>{"doscmd: " + kWarning, "doorrpt: 3 doors ranked, first LORD"}));
    }
  }
  EXPECT_EQ(screens[1], screens[0]);

  ScratchDir dir;
  PtySession s(
      doorrptLaunch(dir.path(), kFakeInterpreter, {"FAKE_NO_LISTING=1"}, {"--log", "events.txt"}));
  ASSERT_TRUE(s.wait().exitedWith(53));
  EXPECT_EQ(s.rowText(14), "Error 53 at pgm-ctr: 303") << s.screenText();
  EXPECT_EQ(
      whatOf(logLines(dir.read("events.txt"))),
      std::vector<std::string>{"doorrpt: Error 53 at pgm-ctr: 303 (file not found: log.tmp)"});
}

// A run that a signal ends (a scheduler closing its pseudo-terminal) says so in the log: the
// signal passed on to the interpreter, the process ends by it, and the line is whole.
TEST(RunLog, ARunEndedByASignalSaysWhichSignal) {
  const struct {
    int signal;
    const char* line;
  } cases[] = {{SIGHUP, "doorrpt: ended by signal 1 (SIGHUP)"},
               {SIGTERM, "doorrpt: ended by signal 15 (SIGTERM)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ScratchDir dir;
    const std::string pidFile = dir.path() + "/.interpreter-pid";
    PtySession s(doorrptLaunch(dir.path(), kFakeInterpreter, {"FAKE_HANG=" + pidFile},
                               {"--log", "events.txt"}));
    ASSERT_TRUE(s.waitUntil([&](const PtySession&) {
      return testing_support::readFile(pidFile).ends_with("\n");
    })) << s.screenText();
    s.sendSignal(c.signal, false);
    const ChildOutcome o = s.wait();
    EXPECT_EQ(o.how, ChildOutcome::How::Signalled) << o.describe();
    EXPECT_EQ(o.signal, c.signal);
    const std::vector<LogLine> lines = logLines(dir.read("events.txt"));
    EXPECT_EQ(whatOf(lines), std::vector<std::string>{c.line});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].folder, folderOf(dir));
  }
}

int reader = -1;  // the test's end of a FIFO

// A log that cannot be written is said on standard error after the run, which goes on as
// without it; a FIFO, even one with a reader, is not waited on. The bulletins, smaller than the
// file-size limit that stands for a full disk, are written.
TEST(RunLog, ALogThatCannotBeWrittenFailsNothing) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    void (*set)(const ScratchDir&);  // may leave a reader open in `reader`
    std::string problem;
    bool asRoot;        // only run as root (true), or only as another user (false)
    bool full = false;  // run with a file-size limit that the log has reached: a full disk
  };
  const Case cases[] = {
      {"a dangling link into a missing folder",
       [](const ScratchDir& d) {
         ASSERT_EQ(::symlink("gone/events.txt", (d.path() + "/events.txt").c_str()), 0);
       },
       "path not found", root},
      {"a FIFO with a reader",
       [](const ScratchDir& d) {
         ASSERT_EQ(::mkfifo((d.path() + "/events.txt").c_str(), 0644), 0);
         reader = ::open((d.path() + "/events.txt").c_str(), O_RDONLY | O_NONBLOCK);
         ASSERT_GE(reader, 0);
       },
       "not a regular file", root},
      {"a directory",
       [](const ScratchDir& d) { ASSERT_EQ(::mkdir((d.path() + "/events.txt").c_str(), 0755), 0); },
       "not a regular file", root},
      {"a link another user owns, for root",
       [](const ScratchDir& d) {
         d.write("mine.txt", "");
         ASSERT_EQ(::symlink("mine.txt", (d.path() + "/events.txt").c_str()), 0);
         ASSERT_EQ(::lchown((d.path() + "/events.txt").c_str(), 65534, 65534), 0);
       },
       "path/file access error", true},
      {"a read-only file",
       [](const ScratchDir& d) {
         d.write("events.txt", "");
         ::chmod((d.path() + "/events.txt").c_str(), 0444);
       },
       "path/file access error", false},
      {"a full disk", [](const ScratchDir& d) { d.write("events.txt", std::string(8192, 'x')); },
       "disk full", root, true},
  };
  for (const Case& c : cases) {
    if (c.asRoot != root) continue;
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    writeThreeLogBoard(dir);
    c.set(dir);
    std::vector<std::string> argv = {DOORRPT_BIN, "--log", "events.txt"};
    if (c.full) argv.insert(argv.begin(), {"/usr/bin/prlimit", "--fsize=8192"});
    const DetachedRun run = testing_support::runWithoutTerminal(argv, environment(), dir.path());
    EXPECT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe();
    EXPECT_EQ(run.err, "doorrpt: cannot write the log 'events.txt': " + c.problem + "\n");
    expectGoldenBulletins(dir);
    EXPECT_FALSE(dir.exists("gone"));
    EXPECT_FALSE(dir.exists("mine.txt") && !dir.read("mine.txt").empty());
    if (reader >= 0) ::close(std::exchange(reader, -1));
  }
}

// The runs of two boards, started together, share one log: every line of each is whole and
// says which board it is about, and each run has its own lines, all with its one time.
TEST(RunLog, BoardsRunTogetherShareOneLogLineByLine) {
  constexpr int kBoards = 2;
  constexpr int kRunsEach = 4;
  constexpr int kWarnings = 40;  // lines each run writes, besides its outcome
  ScratchDir shared;
  std::vector<std::unique_ptr<ScratchDir>> boards;
  for (int b = 0; b < kBoards; ++b) {
    boards.push_back(std::make_unique<ScratchDir>());
    writeThreeLogBoard(*boards.back());
    for (int w = 0; w < kWarnings; ++w)
      ASSERT_EQ(::symlink("gone.log",
                          (boards.back()->path() + "/GONE" + std::to_string(w) + ".LOG").c_str()),
                0);
  }
  const std::string logPath = shared.path() + "/events.txt";
  std::vector<testing_support::DetachedChild> started;
  for (int i = 0; i < kBoards * kRunsEach; ++i)
    started.push_back(startDoorrpt(*boards[i % kBoards], {"--log", logPath}));
  std::vector<DetachedRun> results;
  for (testing_support::DetachedChild& child : started) results.push_back(child.finish());
  for (const DetachedRun& r : results) EXPECT_TRUE(r.outcome.exitedWith(0)) << r.outcome.describe();

  const std::vector<LogLine> lines = logLines(testing_support::readFile(logPath));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kBoards * kRunsEach * (kWarnings + 1)));
  const std::regex warning("doscmd: Not found - GONE\\d+\\.LOG \\(link to a missing file\\)");
  for (int b = 0; b < kBoards; ++b) {
    SCOPED_TRACE(b);
    const std::string folder = folderOf(*boards[b]);
    std::map<std::string, int> warningsAt, endsAt;  // by the run's time
    int count = 0;
    for (const LogLine& l : lines) {
      if (l.folder != folder) continue;
      ++count;
      if (l.what == "doorrpt: 3 doors ranked, first LORD")
        ++endsAt[l.time];
      else if (std::regex_match(l.what, warning))
        ++warningsAt[l.time];
      else
        ADD_FAILURE() << "not a whole line: " << l.what;
    }
    EXPECT_EQ(count, kRunsEach * (kWarnings + 1));
    // Runs started within a second share a time; each time has its runs' lines in full.
    for (const auto& [time, ends] : endsAt) EXPECT_EQ(warningsAt[time], ends * kWarnings) << time;
  }
  for (const LogLine& l : lines) EXPECT_FALSE(l.folder.empty()) << "not a whole line: " << l.what;
}

}  // namespace
