// doorrpt --days N with the real doscmd and real logs: runs days apart (the history's times
// moved back between them, as if the days had passed), the ranking by growth against the
// ranking by size, and every history that cannot be used failing the run with every file kept.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "report/history.h"
#include "support/fakes.h"
#include "support/pty_harness.h"

namespace {

using testing_support::ScratchDir;

const std::string kGolden = std::string(TEST_DATA_DIR) + "/golden/three_logs/";

testing_support::DetachedRun doorrpt(const ScratchDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), DOORRPT_BIN);
  return testing_support::runWithoutTerminal(
      args, {"PATH=/usr/bin:/bin", std::string("COMSPEC=") + DOSCMD_BIN}, dir.path());
}

void grow(const ScratchDir& dir, const std::string& log, size_t bytes) {
  dir.write(log, dir.read(log) + std::string(bytes, 'x'));
}

// The history as if its runs had happened `days` days earlier.
void moveBack(const ScratchDir& dir, int days) {
  std::string file = dir.read("doorrpt.his");
  for (size_t at = 0; at < file.size(); at = file.find('\n', at) + 1) {
    const auto time = doorrpt::readUtcText(file.substr(at, 20));
    ASSERT_TRUE(time) << file;
    file.replace(at, 20, doorrpt::utcText(*time - days * doorrpt::kSecondsPerDay));
  }
  dir.write("doorrpt.his", file);
}

// Each ranked line of the plain bulletin: the name and the length of its bar.
std::vector<std::pair<std::string, size_t>> ranking(const std::string& plain) {
  std::vector<std::pair<std::string, size_t>> ranks;
  size_t at = plain.find("\r\n") + 2;  // after the title line
  for (int rank = 1; rank <= 20; ++rank) {
    const size_t end = plain.find("\r\n", at);
    const std::string line = plain.substr(at, end - at);
    at = end + 2;
    std::string name = line.substr(1, 8);
    name.erase(name.find_last_not_of(' ') + 1);
    if (name.empty()) break;
    ranks.emplace_back(name, line.size() - 11);  // " NAME    : " and the bar
  }
  return ranks;
}

std::vector<std::string> historyLines(const ScratchDir& dir) {
  std::vector<std::string> lines;
  const std::string file = dir.read("doorrpt.his");
  for (size_t at = 0; at < file.size(); at = file.find('\n', at) + 1)
    lines.push_back(file.substr(at + 21, file.find('\n', at) - at - 21));  // name and size
  return lines;
}

using Ranking = std::vector<std::pair<std::string, size_t>>;

TEST(DoorrptDays, ThreeRunsDaysApartRankByGrowth) {
  ScratchDir dir;
  dir.write("TW2002.LOG", std::string(50000, 't'));
  dir.write("LORD.LOG", std::string(1000, 'l'));

  // The first run has no earlier snapshot: it ranks by size, as without the option.
  ScratchDir plain;
  plain.write("TW2002.LOG", std::string(50000, 't'));
  plain.write("LORD.LOG", std::string(1000, 'l'));
  ASSERT_TRUE(doorrpt(plain, {}).outcome.exitedWith(0));
  auto run = doorrpt(dir, {"--days", "7", "--json", "first.json"});
  ASSERT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  EXPECT_EQ(dir.read("blt"), plain.read("blt"));
  EXPECT_EQ(dir.read("bltg"), plain.read("bltg"));
  EXPECT_EQ(historyLines(dir), (std::vector<std::string>{"LORD     1000", "TW2002   50000"}));
  // The feed says so.
  EXPECT_NE(dir.read("first.json")
                .find("\"measure\": \"size\", \"days\": 7, \"doors\": [\n"
                      "  {\"rank\": 1, \"name\": \"TW2002\", \"bytes\": 50000},"),
            std::string::npos)
      << dir.read("first.json");

  // Three days later LORD grew by 5,000 bytes and TW2002 by 100: LORD leads, still smaller.
  moveBack(dir, 3);
  grow(dir, "LORD.LOG", 5000);
  grow(dir, "TW2002.LOG", 100);
  run = doorrpt(dir, {"--days=7"});
  ASSERT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  EXPECT_EQ(ranking(dir.read("blt")), (Ranking{{"LORD", 63}, {"TW2002", 1}}));
  EXPECT_EQ(historyLines(dir), (std::vector<std::string>{"LORD     1000", "TW2002   50000",
                                                         "LORD     6000", "TW2002   50100"}));
  // The colour bulletin ranks the same way: LORD's name first.
  EXPECT_LT(dir.read("bltg").find("LORD"), dir.read("bltg").find("TW2002"));

  // Three days later again TW2002 grew by 20,000 and LORD was rotated to 500 bytes. Over two
  // days the run starts from the second run's snapshot and drops the first one.
  moveBack(dir, 3);
  dir.write("LORD.LOG", std::string(500, 'l'));
  grow(dir, "TW2002.LOG", 20000);
  run = doorrpt(dir, {"--days", "2", "--html", "doors.html", "--json", "doors.json"});
  ASSERT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  EXPECT_EQ(ranking(dir.read("blt")), (Ranking{{"TW2002", 63}, {"LORD", 2}}));
  EXPECT_EQ(historyLines(dir), (std::vector<std::string>{"LORD     6000", "TW2002   50100",
                                                         "LORD     500", "TW2002   70100"}));
  // The page and the feed say what they rank by, and give the growth.
  const std::string page = dir.read("doors.html");
  for (const char* part : {
           "<h2 id=\"ranking\">Doors by how much their logs grew in the last 2 days</h2>",
           "<th class=\"n\" scope=\"col\">Growth (bytes)</th>",
           "<tr><td class=\"n\">1</td><td>TW2002</td><td class=\"n\">20,000</td></tr>\n"
           "<tr><td class=\"n\">2</td><td>LORD</td><td class=\"n\">500</td></tr>\n",
       })
    EXPECT_NE(page.find(part), std::string::npos) << part;
  EXPECT_NE(dir.read("doors.json")
                .find("\"measure\": \"growth\", \"days\": 2, \"doors\": [\n"
                      "  {\"rank\": 1, \"name\": \"TW2002\", \"bytes\": 20000},\n"
                      "  {\"rank\": 2, \"name\": \"LORD\", \"bytes\": 500}\n]}\n"),
            std::string::npos)
      << dir.read("doors.json");
  for (const std::string& name : dir.entries()) EXPECT_NE(name[0], '.') << name;
}

// Without the option no history is read or written: a history that could not be used stays as
// it is, and the bulletins are the golden ones.
TEST(DoorrptDays, TheDefaultRunLeavesTheHistoryAlone) {
  ScratchDir dir;
  testing_support::writeThreeLogBoard(dir);
  dir.write("doorrpt.his", "not a history\n");
  auto run = doorrpt(dir, {});
  ASSERT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  EXPECT_EQ(dir.read("blt"), testing_support::readFile(kGolden + "blt"));
  EXPECT_EQ(dir.read("bltg"), testing_support::readFile(kGolden + "bltg"));
  EXPECT_EQ(dir.read("doorrpt.his"), "not a history\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"ARENA.LOG", "Lord.Log", "blt", "bltg",
                                                     "bre.log", "doorrpt.his", "log.tmp"}));
}

// Runs started together wait for each other, and each reads the history the one before it
// wrote: no snapshot is lost, and the times stay in order.
TEST(DoorrptDays, RunsStartedTogetherEachAddTheirSnapshot) {
  constexpr int kRuns = 4;
  ScratchDir dir;
  testing_support::writeThreeLogBoard(dir);
  std::vector<testing_support::DetachedRun> results(kRuns);
  std::vector<std::thread> runs;
  for (int n = 0; n < kRuns; ++n)
    runs.emplace_back([&, n] { results[n] = doorrpt(dir, {"--days", "1"}); });
  for (std::thread& t : runs) t.join();
  for (const auto& r : results)
    EXPECT_TRUE(r.outcome.exitedWith(0)) << r.outcome.describe() << r.err;
  const std::string history = dir.read("doorrpt.his");
  EXPECT_EQ(historyLines(dir).size(), 3u * kRuns);
  const auto now = static_cast<doorrpt::UtcSeconds>(std::time(nullptr));
  EXPECT_EQ(doorrpt::scanHistory(history, now, now).fault, doorrpt::HistoryScan::None) << history;
}

// Every entry of the directory with its bytes (or its kind) and its modification time.
std::map<std::string, std::string> snapshot(const ScratchDir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : dir.entries()) {
    struct stat st {};
    lstat((dir.path() + "/" + name).c_str(), &st);
    files[name] = (S_ISREG(st.st_mode) ? dir.read(name) : std::to_string(st.st_mode)) + "|" +
                  std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return files;
}

TEST(DoorrptDays, AHistoryThatCannotBeUsedFailsTheRunAndKeepsEveryFile) {
  const std::string good = "2026-12-20T04:15:00Z LORD     1000\n";
  const struct Case {
    const char* what;
    std::function<void(const ScratchDir&)> make;
    int code;
    std::string err;
  } cases[] = {
      {"a line that does not read",
       [&](const ScratchDir& d) { d.write("doorrpt.his", good + "2026-12-21 LORD 1200\n"); }, 13,
       "doorrpt: Error 13 at pgm-ctr: 1101 (type mismatch: doorrpt.his, line 2, is not a time, a "
       "name and "
       "a size in time order)\n"},
      {"a history cut off in its last line",
       [&](const ScratchDir& d) { d.write("doorrpt.his", good + good.substr(0, 30)); }, 13,
       "doorrpt: Error 13 at pgm-ctr: 1101 (type mismatch: doorrpt.his, line 2, is not a time, a "
       "name and "
       "a size in time order)\n"},
      {"a time later than the clock",
       [&](const ScratchDir& d) {
         d.write("doorrpt.his", good + "9999-12-31T23:59:59Z LORD     1200\n");
       },
       5,
       "doorrpt: Error 5 at pgm-ctr: 1102 (illegal function call: doorrpt.his, line 2, is later "
       "than "
       "the clock)\n"},
      {"a directory", [](const ScratchDir&) { ::mkdir("doorrpt.his", 0755); }, 75,
       "doorrpt: Error 75 at pgm-ctr: 381 (path/file access error: doorrpt.his (not a regular "
       "file))\n"},
      {"a FIFO", [](const ScratchDir&) { ::mkfifo("DOORRPT.HIS", 0644); }, 75,
       "doorrpt: Error 75 at pgm-ctr: 381 (path/file access error: DOORRPT.HIS (not a regular "
       "file))\n"},
      {"a link that leads nowhere readable",
       [](const ScratchDir&) { ::symlink("doorrpt.his", "doorrpt.his"); }, 57,
       "doorrpt: Error 57 at pgm-ctr: 380 (device I/O error: doorrpt.his)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    testing_support::writeThreeLogBoard(dir);
    dir.write("blt", "the plain bulletin of an earlier run");
    dir.write("bltg", "the colour bulletin of an earlier run");
    dir.write("log.tmp", "the listing of an earlier run");
    c.make(dir);
    const auto before = snapshot(dir);
    auto run = doorrpt(dir, {"--days", "7"});
    EXPECT_TRUE(run.outcome.exitedWith(c.code)) << run.outcome.describe();
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(snapshot(dir), before);
  }
}

}  // namespace
