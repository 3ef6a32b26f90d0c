// Runs of doorrpt that meet in one board directory (two nodes' events, cron and a sysop): each
// waits for the one before, so none reads a listing another is writing, and a reader looking at
// the bulletins at any moment finds whole ones of the same run (or, in the instant between the
// two renames of a run, the plain one of that run and the colour one of the run before).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fakes.h"
#include "support/pty_harness.h"

namespace {

using testing_support::DetachedRun;
using testing_support::ScratchDir;

constexpr int kRuns = 8;
constexpr int kLogs = 3000;

// The interpreter each run names: before its listing, run N records its turn and grows its own
// log RUN<N>.LOG past every earlier one, so that rank 1 of its bulletins names it; every call is
// recorded; then the real doscmd does the work.
std::string standInScript() {
  return std::string("#!/bin/sh\n") +
         "case \"$2\" in\n"
         "  dir*) turn=$(cat turns 2>/dev/null | wc -l)\n"
         "        echo \"$RUN\" >> turns\n"
         "        truncate -s $((1000000 + turn * 1000)) \"RUN$RUN.LOG\" ;;\n"
         "esac\n"
         "echo \"$RUN $2\" >> calls\n"
         "exec " DOSCMD_BIN " \"$@\"\n";
}

std::vector<std::string> linesOf(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t next; (next = text.find(end, at)) != std::string::npos; at = next + end.size())
    lines.push_back(text.substr(at, next - at));
  if (at < text.size()) lines.push_back(text.substr(at));
  return lines;
}

// The run a bulletin's rank 1 names ("RUN3" gives 3), or -1 for a bulletin that is not whole:
// the plain one 22 lines each ended by CR LF with its title first and last, the colour one 22
// lines, the last without a line end, ending with the frame's closing sequence.
int runOfPlain(const std::string& blt) {
  std::vector<std::string> lines = linesOf(blt, "\r\n");
  if (lines.size() != 22 || !blt.ends_with("\r\n") || lines.front() != lines.back()) return -1;
  if (lines[1].rfind(" RUN", 0) != 0) return -1;
  return std::atoi(lines[1].c_str() + 4);
}

int runOfColour(const std::string& bltg) {
  std::vector<std::string> lines = linesOf(bltg, "\r\n");
  if (lines.size() != 22 || bltg.ends_with("\r\n") || !bltg.ends_with("\x1b[30m\xb1\x1b[0m"))
    return -1;
  size_t name = lines[1].find("\x1b[0;30;47mRUN");
  if (name == std::string::npos) return -1;
  return std::atoi(lines[1].c_str() + name + 13);
}

TEST(ConcurrentRuns, EachWaitsForTheLastAndEveryBulletinPairIsWholeAndMatched) {
  ScratchDir dir;
  for (int i = 0; i < kLogs; ++i) {
    std::string name = dir.path() + "/D" + std::to_string(i) + ".LOG";
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 100 + i), 0);
    ::close(fd);
  }
  // What a run killed by SIGKILL leaves: removed by the next run that holds the directory.
  dir.write(".blt.0123456789ab", "killed run");
  dir.write(".bltg.ba9876543210", "killed run");
  dir.write(".blt.lock", "");
  dir.write("comspec.sh", standInScript());
  ASSERT_EQ(::chmod((dir.path() + "/comspec.sh").c_str(), 0755), 0);

  auto startDoorrpt = [&](int n) {
    return testing_support::DetachedChild(
        {DOORRPT_BIN},
        {"PATH=/usr/bin:/bin", "TZ=UTC", "RUN=" + std::to_string(n),
         "COMSPEC=" + dir.path() + "/comspec.sh"},
        dir.path());
  };
  constexpr std::chrono::minutes kDeadline(5);
  // An earlier pair, so that the reader finds both bulletins from its first look on.
  ASSERT_TRUE(startDoorrpt(kRuns).finish(kDeadline).outcome.exitedWith(0));

  // The runs are all started before the reader's thread is (see DetachedChild).
  std::vector<testing_support::DetachedChild> started;
  for (int n = 0; n < kRuns; ++n) started.push_back(startDoorrpt(n));

  std::atomic<bool> done{false};
  // Pairs seen: plain bulletin's run, colour bulletin's run.
  std::map<std::pair<int, int>, int> pairs;
  int reads = 0;
  std::vector<std::string> broken;
  std::thread reader([&] {
    while (!done.load()) {
      std::string before = dir.read("blt");
      std::string colour = dir.read("bltg");
      std::string after = dir.read("blt");
      ++reads;
      int plainRun = runOfPlain(before);
      int colourRun = runOfColour(colour);
      if (plainRun < 0) broken.push_back("plain: " + before);
      if (colourRun < 0) broken.push_back("colour: " + colour);
      if (before == after) ++pairs[{plainRun, colourRun}];
      ::usleep(500);  // a reader, not a spinning core
    }
  });

  std::vector<DetachedRun> results;
  for (testing_support::DetachedChild& child : started) results.push_back(child.finish(kDeadline));
  done.store(true);
  reader.join();

  for (int n = 0; n < kRuns; ++n)
    EXPECT_TRUE(results[n].outcome.exitedWith(0)) << n << ": " << results[n].outcome.describe();
  // The order in which the runs had the directory, and each run's three calls together.
  std::vector<int> turns;
  for (const std::string& t : linesOf(dir.read("turns"), "\n")) turns.push_back(std::stoi(t));
  ASSERT_EQ(turns.size(), static_cast<size_t>(kRuns + 1));
  std::vector<std::string> calls = linesOf(dir.read("calls"), "\n");
  ASSERT_EQ(calls.size(), static_cast<size_t>(3 * (kRuns + 1)));
  for (int i = 0; i <= kRuns; ++i) {
    const std::string run = std::to_string(turns[i]) + " ";
    EXPECT_EQ(calls[3 * i], run + "dir *.log > log.tmp");
    EXPECT_EQ(calls[3 * i + 1], run + "TYPE BLT.");
    EXPECT_EQ(calls[3 * i + 2], run + "type bltg.");
  }
  std::map<int, int> previous;  // run -> the run that had the directory just before it
  for (int i = 1; i <= kRuns; ++i) previous[turns[i]] = turns[i - 1];

  EXPECT_TRUE(broken.empty()) << broken.size() << " bulletins not whole, first:\n" << broken[0];
  for (const auto& [pair, count] : pairs) {
    auto [plainRun, colourRun] = pair;
    bool sameRun = plainRun == colourRun;
    bool betweenRenames = previous.count(plainRun) && previous[plainRun] == colourRun;
    EXPECT_TRUE(sameRun || betweenRenames)
        << "plain of run " << plainRun << " beside colour of run " << colourRun << " (" << count
        << " times)";
  }
  EXPECT_EQ(runOfPlain(dir.read("blt")), turns.back());
  EXPECT_EQ(runOfColour(dir.read("bltg")), turns.back());
  for (const std::string& name : dir.entries())
    EXPECT_NE(name[0], '.') << "a temporary file was left behind: " << name;
  std::cout << "[ counts   ] " << kRuns << " runs on " << kLogs << " logs; " << reads
            << " reads of the bulletins, " << pairs.size() << " distinct pairs\n";
}

}  // namespace
