// doorrpt --days N with the real doscmd and real logs: runs days apart (the history's times
// moved back between them, as if the days had passed), the ranking by growth against the
// ranking by size, every history that cannot be used failing the run with every file kept, and
// runs killed at each step of publishing leaving the bulletins and the history all old or all new.
#include <gtest/gtest.h>
#include <sys/personality.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "report/colour_bulletin.h"
#include "report/history.h"
#include "report/plain_bulletin.h"
#include "support/fakes.h"
#include "support/pty_harness.h"

namespace {

using doorrpt::ColourBulletin;
using doorrpt::PlainBulletin;
using testing_support::ScratchDir;

const std::string kGolden = std::string(TEST_DATA_DIR) + "/golden/three_logs/";

// doorrpt with `args`, under `tracer` (a program and its arguments, put before doorrpt's) when
// one is given.
testing_support::DetachedRun doorrpt(const ScratchDir& dir, std::vector<std::string> args,
                                     const std::vector<std::string>& tracer = {}) {
  args.insert(args.begin(), DOORRPT_BIN);
  args.insert(args.begin(), tracer.begin(), tracer.end());
  std::vector<std::string> environment{"PATH=/usr/bin:/bin", std::string("COMSPEC=") + DOSCMD_BIN};
  // LeakSanitizer cannot look at a process that is being traced.
  if (!tracer.empty()) environment.push_back("ASAN_OPTIONS=detect_leaks=0");
  return testing_support::runWithoutTerminal(args, environment, dir.path());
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

// `bulletin` with each of its two titles `from` replaced by `to`.
std::string retitled(std::string bulletin, std::string_view from, std::string_view to) {
  EXPECT_EQ(from.size(), to.size());
  for (int i = 0; i < 2; ++i) {
    const size_t at = bulletin.find(from);
    if (at == std::string::npos) break;
    bulletin.replace(at, from.size(), to);
  }
  return bulletin;
}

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
  // Its bulletins are those of the all-time ranking but for the title, which names the period.
  EXPECT_EQ(dir.read("blt"),
            retitled(plain.read("blt"), PlainBulletin::kTitle,
                     " TOP 20 BBS DOORS OF THE LAST 7 DAYS: Lumetrix v2.3 Report      "));
  EXPECT_EQ(dir.read("bltg"),
            retitled(plain.read("bltg"), ColourBulletin::kTitle,
                     " TOP 20 BBS DOORS OF THE LAST 7 DAYS: Lumetrix v2.3 Report        "));
  EXPECT_EQ(historyLines(dir), (std::vector<std::string>{"LORD     1000 7", "TW2002   50000 7"}));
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
  EXPECT_EQ(historyLines(dir), (std::vector<std::string>{"LORD     1000 7", "TW2002   50000 7",
                                                         "LORD     6000 7", "TW2002   50100 7"}));
  // The colour bulletin ranks the same way: LORD's name first.
  EXPECT_LT(dir.read("bltg").find("LORD"), dir.read("bltg").find("TW2002"));

  // Three days later again TW2002 grew by 20,000 and LORD was rotated to 500 bytes. Over two
  // days the run starts from the second run's snapshot, the newest (no run is within half a day
  // of two days ago); the first stays, for the runs of 7 days before it.
  moveBack(dir, 3);
  dir.write("LORD.LOG", std::string(500, 'l'));
  grow(dir, "TW2002.LOG", 20000);
  run = doorrpt(dir, {"--days", "2", "--html", "doors.html", "--json", "doors.json"});
  ASSERT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  EXPECT_EQ(ranking(dir.read("blt")), (Ranking{{"TW2002", 63}, {"LORD", 2}}));
  EXPECT_EQ(historyLines(dir),
            (std::vector<std::string>{"LORD     1000 7", "TW2002   50000 7", "LORD     6000 7",
                                      "TW2002   50100 7", "LORD     500 2", "TW2002   70100 2"}));
  // The page and the feed say what they rank by, and give the growth.
  const std::string page = dir.read("doors.html");
  for (const char* part : {
           "<h2 id=\"ranking\">Doors by how much their logs grew in the last 2 days</h2>",
           "<th class=\"n\" scope=\"col\">Growth (bytes)</th>",
           "<tr><td class=\"n\">1</td><td>TW2002</td><td class=\"n\">20,000</td><td class=\"c\">",
           "<tr><td class=\"n\">2</td><td>LORD</td><td class=\"n\">500</td><td class=\"c\">",
       })
    EXPECT_NE(page.find(part), std::string::npos) << part;
  EXPECT_NE(
      dir.read("doors.json")
          .find(
              "\"doors\": [\n"
              "  {\"rank\": 1, \"name\": \"TW2002\", \"bytes\": 20000, \"daily\": [null, null]},\n"
              "  {\"rank\": 2, \"name\": \"LORD\", \"bytes\": 500, \"daily\": [null, null]}\n]}\n"),
      std::string::npos)
      << dir.read("doors.json");
  for (const std::string& name : dir.entries()) EXPECT_NE(name[0], '.') << name;
}

// Two periods from one folder, each with its own bulletins: a month's run, then nine days of a
// week's runs (each dropping what no week needs), then the month's run again, which still finds
// its first day. Each feed and page says from when its growth counts and how many of its days
// that covers, and gives each door's days; the all-time bulletins are left to their own run.
TEST(DoorrptDays, TwoPeriodsFromOneFolderEachWithItsBulletins) {
  ScratchDir dir;
  dir.write("LORD.LOG", std::string(1000, 'l'));
  dir.write("BRE.LOG", std::string(10, 'b'));
  auto run = doorrpt(dir, {});
  ASSERT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  const std::string allTime = dir.read("blt"), allTimeColour = dir.read("bltg");
  const std::vector<std::string> month = {"--days", "30",     "--bulletin",
                                          "month",  "--json", "month.json"};
  const std::vector<std::string> week = {"--days", "7",         "--bulletin", "week",
                                         "--json", "week.json", "--html",     "week.html"};
  run = doorrpt(dir, month);
  ASSERT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  // LORD grows by 5,000 bytes a day, BRE by 100 more each day than the day before.
  for (int day = 1; day <= 9; ++day) {
    moveBack(dir, 1);
    grow(dir, "LORD.LOG", 5000);
    grow(dir, "BRE.LOG", 100 * day);
    run = doorrpt(dir, week);
    ASSERT_TRUE(run.outcome.exitedWith(0)) << "day " << day << run.outcome.describe() << run.err;
  }
  run = doorrpt(dir, month);
  ASSERT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;

  const std::string weekFeed = dir.read("week.json"), monthFeed = dir.read("month.json");
  EXPECT_NE(weekFeed.find("\"measure\": \"growth\", \"days\": 7, \"from\": \""), std::string::npos);
  EXPECT_NE(weekFeed.find("{\"rank\": 1, \"name\": \"LORD\", \"bytes\": 35000, \"daily\": "
                          "[5000, 5000, 5000, 5000, 5000, 5000, 5000]},\n"
                          "  {\"rank\": 2, \"name\": \"BRE\", \"bytes\": 4200, \"daily\": "
                          "[300, 400, 500, 600, 700, 800, 900]}"),
            std::string::npos)
      << weekFeed;
  // The month counts from its own first run, nine days back, though the week's runs between
  // needed only seven; its days before that are gaps.
  EXPECT_NE(monthFeed.find("{\"rank\": 1, \"name\": \"LORD\", \"bytes\": 45000, \"daily\": "
                           "[null, null, null, null, null, null, null, null, null, null, null, "
                           "null, null, null, null, null, null, null, null, null, null, 5000, "
                           "5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000]}"),
            std::string::npos)
      << monthFeed;
  const std::string page = dir.read("week.html");
  EXPECT_NE(page.find("<title>TOP 20 BBS DOORS OF THE LAST 7 DAYS: Lumetrix v2.3 Report</title>"),
            std::string::npos);
  EXPECT_NE(page.find(", 7 of 7 days.</p>"), std::string::npos);
  EXPECT_NE(page.find("aria-label=\"LORD, growth by day: "), std::string::npos);

  // Each run wrote its own bulletins, titled by its period; the all-time ones are as they were.
  EXPECT_EQ(dir.read("blt"), allTime);
  EXPECT_EQ(dir.read("bltg"), allTimeColour);
  for (const auto& [name, title] :
       std::map<std::string, std::string>{{"week", "OF THE LAST 7 DAYS"},
                                          {"weekg", "OF THE LAST 7 DAYS"},
                                          {"month", "OF THE LAST 30 DAYS"},
                                          {"monthg", "OF THE LAST 30 DAYS"}})
    EXPECT_NE(dir.read(name).find(" TOP 20 BBS DOORS " + title + ": Lumetrix v2.3 Report "),
              std::string::npos)
        << name;
  EXPECT_EQ(ranking(dir.read("week")), (Ranking{{"LORD", 63}, {"BRE", 8}}));
  for (const std::string& name : dir.entries()) EXPECT_NE(name[0], '.') << name;
}

// --bulletin takes what makes NAME and NAME followed by g DOS names, and nothing else; the
// page, the feed and the log may not overwrite its bulletins, as they may not blt and bltg.
TEST(DoorrptDays, ABulletinNameThatIsNoDosNameOrAPageOverItIsRefused) {
  const std::string kTakes =
      "doorrpt: option '--bulletin' takes a DOS name of 1 to 7 characters without a point\n"
      "Try 'doorrpt --help' for more information.\n";
  const struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--bulletin", "weekend1"}, kTakes},
      {{"--bulletin", "wk.txt"}, kTakes},
      {{"--bulletin", "a b"}, kTakes},
      {{"--bulletin", "w\xc3\xa9"}, kTakes},
      {{"--bulletin", "a/b"}, kTakes},
      {{"--bulletin=week", "--html", "WeekG"},
       "doorrpt: the page 'WeekG' would overwrite the board's file 'WeekG'\n"
       "Try 'doorrpt --help' for more information.\n"},
      {{"--bulletin=week", "--json", "bltg"},
       "doorrpt: the feed 'bltg' would overwrite the board's file 'bltg'\n"
       "Try 'doorrpt --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    ScratchDir dir;
    testing_support::writeThreeLogBoard(dir);
    const auto run = doorrpt(dir, c.args);
    EXPECT_TRUE(run.outcome.exitedWith(2)) << run.outcome.describe();
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"ARENA.LOG", "Lord.Log", "bre.log"}));
  }
  // Letters and the other characters DOS allows, in either case: the same bulletin.
  ScratchDir dir;
  testing_support::writeThreeLogBoard(dir);
  dir.write("WEEK", "an earlier week");
  const auto run = doorrpt(dir, {"--bulletin", "wEEk"});
  ASSERT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  EXPECT_EQ(dir.read("WEEK"), testing_support::readFile(kGolden + "blt"));
  EXPECT_EQ(dir.read("weekg"), testing_support::readFile(kGolden + "bltg"));
  EXPECT_FALSE(dir.exists("blt"));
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
  std::vector<testing_support::DetachedChild> started;
  for (int n = 0; n < kRuns; ++n)
    started.push_back(testing_support::DetachedChild(
        {DOORRPT_BIN, "--days", "1"}, {"PATH=/usr/bin:/bin", std::string("COMSPEC=") + DOSCMD_BIN},
        dir.path()));
  std::vector<testing_support::DetachedRun> results;
  for (testing_support::DetachedChild& child : started) results.push_back(child.finish());
  for (const auto& r : results)
    EXPECT_TRUE(r.outcome.exitedWith(0)) << r.outcome.describe() << r.err;
  const std::string history = dir.read("doorrpt.his");
  EXPECT_EQ(historyLines(dir).size(), 3u * kRuns);
  const auto now = static_cast<doorrpt::UtcSeconds>(std::time(nullptr));
  EXPECT_EQ(doorrpt::scanHistory(history, now, 1, doorrpt::utcZone).fault,
            doorrpt::HistoryScan::None)
      << history;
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
       "than the clock; --forget-future drops the runs later than now)\n"},
      {"a directory", [](const ScratchDir&) { ::mkdir("doorrpt.his", 0755); }, 75,
       "doorrpt: Error 75 at pgm-ctr: 372 (path/file access error: doorrpt.his (not a regular "
       "file))\n"},
      {"a FIFO", [](const ScratchDir&) { ::mkfifo("DOORRPT.HIS", 0644); }, 75,
       "doorrpt: Error 75 at pgm-ctr: 372 (path/file access error: DOORRPT.HIS (not a regular "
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
    EXPECT_EQ(run.err, testing_support::inFolder(dir.path(), c.err));
    EXPECT_EQ(snapshot(dir), before);
  }
}

// A history line of door `name` at `time` seconds from now.
std::string lineAt(doorrpt::UtcSeconds time, std::string_view name, uint64_t bytes) {
  const auto now = static_cast<doorrpt::UtcSeconds>(std::time(nullptr));
  return doorrpt::snapshotLines(now + time, std::vector<std::string_view>{name},
                                std::vector<uint64_t>{bytes});
}

constexpr doorrpt::UtcSeconds kDay = doorrpt::kSecondsPerDay;

// One run with the clock a year ahead left its snapshot in the history. Every later run says so
// and names the way out; that drops the runs later than now and keeps the others, and the runs
// after it need nothing more.
TEST(DoorrptDays, TheRunsOfAClockThatWasAheadAreDroppedOnRequest) {
  ScratchDir dir;
  testing_support::writeThreeLogBoard(dir);  // LORD 1200, ARENA 950, BRE 80 bytes
  const std::string good = lineAt(-7 * kDay, "ARENA", 900) + lineAt(-7 * kDay, "LORD", 200) +
                           lineAt(-2 * kDay, "LORD", 700);
  const std::string ahead = lineAt(365 * kDay, "ARENA", 5000) + lineAt(365 * kDay, "LORD", 9000);
  dir.write("doorrpt.his", good + ahead);

  auto run = doorrpt(dir, {"--days", "7"});
  EXPECT_TRUE(run.outcome.exitedWith(5)) << run.outcome.describe();
  EXPECT_EQ(
      run.err,
      testing_support::inFolder(
          dir.path(),
          "doorrpt: Error 5 at pgm-ctr: 1102 (illegal function call: doorrpt.his, line 4, is later "
          "than the clock; --forget-future drops the runs later than now)\n"));
  EXPECT_EQ(dir.read("doorrpt.his"), good + ahead);
  EXPECT_FALSE(dir.exists("blt"));

  run = doorrpt(dir, {"--days", "7", "--forget-future", "--json", "doors.json"});
  ASSERT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  EXPECT_EQ(historyLines(dir),
            (std::vector<std::string>{"ARENA    900", "LORD     200", "LORD     700",
                                      "ARENA    950 7", "BRE      80 7", "LORD     1200 7"}));
  const std::string feed = dir.read("doors.json");
  for (const char* door : {"{\"rank\": 1, \"name\": \"LORD\", \"bytes\": 1000, ",
                           "{\"rank\": 2, \"name\": \"ARENA\", \"bytes\": 50, ",
                           "{\"rank\": 3, \"name\": \"BRE\", \"bytes\": 0, "})
    EXPECT_NE(feed.find(door), std::string::npos) << door << feed;

  run = doorrpt(dir, {"--days", "7"});
  ASSERT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  EXPECT_EQ(historyLines(dir).size(), 9u);
}

// A history with another hard link is replaced whole, as any other file: the other name keeps
// the old history, and a run killed meanwhile cannot cut either.
TEST(DoorrptDays, AHardLinkedHistoryIsReplacedWholeAndTheOtherNameKeepsTheOld) {
  ScratchDir dir;
  testing_support::writeThreeLogBoard(dir);
  auto run = doorrpt(dir, {"--days", "7"});
  ASSERT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  const std::string old = dir.read("doorrpt.his");
  ASSERT_EQ(::link((dir.path() + "/doorrpt.his").c_str(), (dir.path() + "/copy.his").c_str()), 0);
  run = doorrpt(dir, {"--days", "7"});
  ASSERT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  EXPECT_EQ(dir.read("copy.his"), old);
  EXPECT_EQ(historyLines(dir).size(), 6u);
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() + "/doorrpt.his").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
}

// Rotations in a crafted history add up past the 13 digits the feed and the page promise: the
// run fails with its code once the listing is read, and writes nothing of its own.
TEST(DoorrptDays, AGrowthPastThirteenDigitsFailsTheRun) {
  ScratchDir dir;
  testing_support::writeThreeLogBoard(dir);
  dir.write("blt", "the plain bulletin of an earlier run");
  const std::string history =
      lineAt(-7 * kDay, "LORD", 1) + lineAt(-2 * kDay, "LORD", 9'999'999'999'999);
  dir.write("doorrpt.his", history);
  auto run = doorrpt(dir, {"--days", "7", "--json", "doors.json"});
  EXPECT_TRUE(run.outcome.exitedWith(6)) << run.outcome.describe();
  EXPECT_EQ(run.err, testing_support::inFolder(dir.path(),
                                               "doorrpt: Error 6 at pgm-ctr: 1105 (overflow: "
                                               "doorrpt.his, the growth of LORD, is more "
                                               "than 13 digits)\n"));
  EXPECT_EQ(dir.read("blt"), "the plain bulletin of an earlier run");
  EXPECT_EQ(dir.read("doorrpt.his"), history);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"ARENA.LOG", "Lord.Log", "blt", "bre.log",
                                                     "doorrpt.his", "log.tmp"}));
}

// Run as root, the history is read through no link of the board's user, refused at that link
// whether what it points to exists or not: the run tells nothing of a path only root may see.
TEST(DoorrptDays, AsRootTheHistoryIsReadThroughNoLinkOfTheBoardsUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  constexpr uid_t kBoardUser = 65534;
  for (const char* target : {"secret/doorrpt.his", "secret/none"}) {
    SCOPED_TRACE(target);
    ScratchDir dir;
    testing_support::writeThreeLogBoard(dir);
    const std::string at = dir.path() + "/";
    ASSERT_EQ(::mkdir((at + "secret").c_str(), 0700), 0);
    dir.write("secret/doorrpt.his", "root's own\n");
    ASSERT_EQ(::symlink((at + target).c_str(), (at + "doorrpt.his").c_str()), 0);
    ASSERT_EQ(::lchown((at + "doorrpt.his").c_str(), kBoardUser, kBoardUser), 0);
    ASSERT_EQ(::chown(dir.path().c_str(), kBoardUser, kBoardUser), 0);
    const auto run = doorrpt(dir, {"--days", "7"});
    EXPECT_TRUE(run.outcome.exitedWith(75)) << run.outcome.describe();
    EXPECT_EQ(run.err, "doorrpt: " + dir.path() +
                           ": Error 75 at pgm-ctr: 380 (path/file access error: doorrpt.his)\n");
    EXPECT_FALSE(dir.exists("blt"));
    EXPECT_FALSE(dir.exists("log.tmp"));
    EXPECT_EQ(dir.read("secret/doorrpt.his"), "root's own\n");
    EXPECT_FALSE(dir.exists("secret/none"));
  }
}

// ---- A run killed while it publishes --------------------------------------------------------
//
// strace stops doorrpt at one chosen system call of its publishing and delivers a signal there.
// Only doorrpt is traced (no -f): the doscmd runs it starts are not, so the count of each call
// is doorrpt's own.

using Files = std::map<std::string, std::string>;

// What a run with --days puts in place, all together.
const char* const kPublished[] = {"doorrpt.his", "blt", "bltg"};

// The calls the traces show: those that create, write, sync, close, link, rename and remove
// files (renameat2 where the C library renames with it).
const char* const kTraced = "trace=/^(openat|write|fsync|close|linkat|renameat2?|unlinkat)$";

// The path of strace, where it is found on PATH and may trace doorrpt here; otherwise empty,
// with the reason in `whyNot`.
std::string usableStrace(std::string& whyNot) {
  std::string strace;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; strace.empty() && std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((dir + "/strace").c_str(), X_OK) == 0) strace = dir + "/strace";
  if (strace.empty()) {
    whyNot = "strace is not installed";
    return {};
  }
  ScratchDir dir;
  const auto probe = doorrpt(dir, {"--version"}, {strace, "-o", "/dev/null"});
  if (!probe.outcome.exitedWith(0)) {
    whyNot = "strace cannot trace here (" + probe.outcome.describe() + "): " + probe.err;
    return {};
  }
  return strace;
}

// The address space laid out the same in every program started while it lives, so that the
// count of each call is the same in every run: at its start the sanitizer reads the memory map
// into a buffer it enlarges when the map does not fit, one more open and close in some runs when
// the layout is random.
class SameLayoutInEveryRun {
 public:
  SameLayoutInEveryRun() : before_(::personality(0xffffffff)) {
    held_ = before_ != -1 && ::personality(before_ | ADDR_NO_RANDOMIZE) != -1 &&
            (::personality(0xffffffff) & ADDR_NO_RANDOMIZE) != 0;
  }
  ~SameLayoutInEveryRun() {
    if (before_ != -1) ::personality(before_);
  }
  SameLayoutInEveryRun(const SameLayoutInEveryRun&) = delete;
  SameLayoutInEveryRun& operator=(const SameLayoutInEveryRun&) = delete;
  bool held() const { return held_; }

 private:
  int before_;
  bool held_ = false;
};

// One system call of the publishing: which call of its name in the run it is, and what it does.
struct Step {
  std::string call;  // the call's name, as strace gives it
  int number = 0;    // 1 for the run's first call of that name
  std::string what;
  std::string file;  // the published file it is for
  int write = 0;     // for a write: 1 for the first to the file's temporary file
  bool operator==(const Step&) const = default;
};

// The publishing calls in a trace of doorrpt: the creation of each temporary file, each of its
// writes, its sync and its close; the second name each old file gets, the renames, and the
// removal of those second names; the opening of a file to append to, the append and its sync.
std::vector<Step> publishingSteps(const std::string& trace) {
  // Every call counts, whatever its result: strace counts them so for the injection.
  static const std::regex line(R"(^(\w+)\((.*)\)\s+= (\S+))");
  static const std::regex temp(R"re("\.(doorrpt\.his|blt|bltg)\.[0-9a-f]{12}")re");
  static const std::regex appended(R"re(^\d+, "(doorrpt\.his|blt|bltg)", O_WRONLY.*O_APPEND)re");
  std::map<std::string, int> calls;     // of each name so far
  std::map<long, std::string> temps;    // the open temporary files: descriptor, file
  std::map<long, std::string> appends;  // the files open to be appended to: descriptor, file
  std::map<std::string, int> writes;    // to each file's temporary file so far
  std::vector<Step> steps;
  std::istringstream lines(trace);
  for (std::string text; std::getline(lines, text);) {
    std::smatch m, t;
    if (!std::regex_search(text, m, line)) continue;
    Step step;
    step.call = m[1];
    step.number = ++calls[step.call];
    const std::string args = m[2];
    const long fd = std::strtol(args.c_str(), nullptr, 10);
    const auto open = temps.find(fd);
    const auto append = appends.find(fd);
    if (open != temps.end()) step.file = open->second;
    if (std::regex_search(args, t, temp)) step.file = t[1];
    if (step.call == "openat" && std::regex_search(args, t, appended)) {
      step.file = t[1];
      appends[std::strtol(m[3].str().c_str(), nullptr, 10)] = step.file;
      step.what = "the opening of " + step.file + " to append to";
    } else if (append != appends.end() && step.call != "close") {
      step.file = append->second;
      step.what = "the " + step.call + " of the append to " + step.file;
    } else if (append != appends.end()) {
      appends.erase(append);
    } else if (step.call == "openat" && args.find("O_CREAT") != std::string::npos &&
               !step.file.empty()) {
      temps[std::strtol(m[3].str().c_str(), nullptr, 10)] = step.file;
      step.what = "the creation of " + step.file + "'s temporary file";
    } else if (open != temps.end() && step.call == "write") {
      step.write = ++writes[step.file];
      step.what = "write " + std::to_string(step.write) + " to " + step.file + "'s temporary file";
    } else if (open != temps.end() && (step.call == "fsync" || step.call == "close")) {
      step.what = "the " + step.call + " of " + step.file + "'s temporary file";
      if (step.call == "close") temps.erase(open);
    } else if (!step.file.empty() && step.call == "linkat") {
      step.what = "the second name of the old " + step.file;
    } else if (!step.file.empty() && step.call.starts_with("renameat")) {
      step.what = "the rename of " + step.file + " into place";
    } else if (!step.file.empty() && step.call == "unlinkat") {
      step.what = "the removal of " + step.file + "'s second name";
    }
    if (!step.what.empty()) steps.push_back(step);
  }
  return steps;
}

// Of the writes to each file, the first (the file begun) and the last (the file whole, not yet
// synced); a signal between them meets the same partly written temporary file.
std::vector<Step> withFirstAndLastWrites(const std::vector<Step>& steps) {
  std::map<std::string, int> writes;
  for (const Step& s : steps) writes[s.file] = std::max(writes[s.file], s.write);
  std::vector<Step> kept;
  for (const Step& s : steps)
    if (s.write <= 1 || s.write == writes[s.file]) kept.push_back(s);
  return kept;
}

void lay(const ScratchDir& dir, const Files& files) {
  for (const auto& [name, bytes] : files) dir.write(name, bytes);
}

Files published(const ScratchDir& dir) {
  Files files;
  for (const char* name : kPublished) files[name] = dir.read(name);
  return files;
}

// Whether `history` is `reference` as written by a run at another time: the lines of the newest
// snapshot carry the time of the run that wrote them.
bool sameButForTheRunsTime(const std::string& history, const std::string& reference) {
  auto newestTime = [](const std::string& h) {
    return h.substr(h.size() < 2 ? 0 : h.rfind('\n', h.size() - 2) + 1, 20);
  };
  if (history.size() != reference.size() || history.empty()) return false;
  std::string expected = reference;
  const std::string from = newestTime(reference), to = newestTime(history);
  for (size_t at = expected.find(from); at != std::string::npos; at = expected.find(from, at + 1))
    expected.replace(at, from.size(), to);
  return history == expected;
}

// A run killed at each step of its publishing in turn, under strace, leaves the bulletins and
// the history all old or all new. With `compacted`, the history holds runs 30 and 20 days ago
// before the last: the first is no longer needed, a third of the file is due to go, and the
// history is written whole; otherwise it is appended to.
void killedAtEveryStep(bool compacted) {
  std::string whyNot;
  const std::string strace = usableStrace(whyNot);
  if (strace.empty()) GTEST_SKIP() << whyNot;
  const SameLayoutInEveryRun layout;
  if (!layout.held()) GTEST_SKIP() << "address space layout randomization cannot be turned off";

  // The board as a run three days ago left it, BRE's log having grown most since then: the old
  // bulletins rank by size, the new ones by growth, and the new history has one more snapshot.
  Files before;
  {
    ScratchDir board;
    testing_support::writeThreeLogBoard(board);
    for (const int back : compacted ? std::vector<int>{10, 17, 3} : std::vector<int>{3}) {
      const auto earlier = doorrpt(board, {"--days", "7"});
      ASSERT_TRUE(earlier.outcome.exitedWith(0)) << earlier.outcome.describe() << earlier.err;
      moveBack(board, back);
    }
    grow(board, "bre.log", 3000);
    grow(board, "ARENA.LOG", 100);
    for (const std::string& name : board.entries())
      if (name != "log.tmp") before[name] = board.read(name);
  }

  // The run to the end, traced: the files it publishes, and the calls that publish them.
  ScratchDir traces;
  Files after;
  std::vector<Step> steps;
  {
    ScratchDir board;
    lay(board, before);
    const auto run =
        doorrpt(board, {"--days", "7"}, {strace, "-o", traces.path() + "/whole", "-e", kTraced});
    ASSERT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
    after = published(board);
    steps = withFirstAndLastWrites(publishingSteps(traces.read("whole")));
  }
  for (const char* name : kPublished) {
    ASSERT_NE(after[name], before[name]) << name;
    // Only the history is appended to, and only when it is not written whole.
    const bool appends = !compacted && std::string(name) == "doorrpt.his";
    ASSERT_TRUE(std::any_of(steps.begin(), steps.end(),
                            [&](const Step& s) {
                              return s.file == name &&
                                     (appends ? s.call == "write" : s.call.starts_with("renameat"));
                            }))
        << name << (appends ? " is not appended to" : " is not renamed") << " in the trace:\n"
        << traces.read("whole");
  }
  if (!compacted) {
    ASSERT_TRUE(after["doorrpt.his"].starts_with(before["doorrpt.his"]));
  }

  const struct {
    int number;
    const char* name;
  } signals[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};
  int endedOld = 0, endedNew = 0;
  for (const Step& step : steps) {
    for (const auto& signal : signals) {
      SCOPED_TRACE(std::string(signal.name) + " at " + step.what + " (" + step.call + " " +
                   std::to_string(step.number) + ")");
      ScratchDir board;
      lay(board, before);
      const auto run = doorrpt(board, {"--days", "7"},
                               {strace, "-o", traces.path() + "/killed", "-e", kTraced, "-e",
                                "inject=" + step.call + ":signal=" + signal.name +
                                    ":when=" + std::to_string(step.number)});
      // The signal came at the call meant, and the run ended by it.
      const std::string trace = traces.read("killed");
      const std::vector<Step> reached = publishingSteps(trace);
      EXPECT_NE(std::find(reached.begin(), reached.end(), step), reached.end()) << trace;
      EXPECT_NE(trace.find(std::string("--- ") + signal.name + " {si_signo=" + signal.name +
                           ", si_code=SI_KERNEL}"),
                std::string::npos)
          << trace;
      EXPECT_EQ(run.outcome.how, testing_support::ChildOutcome::How::Signalled)
          << run.outcome.describe() << run.err;
      EXPECT_EQ(run.outcome.signal, signal.number) << run.outcome.describe();

      const Files now = published(board);
      bool allOld = true, allNew = true;
      std::string found;
      for (const char* name : kPublished) {
        const bool old = now.at(name) == before.at(name);
        const bool fresh = std::string(name) == "doorrpt.his"
                               ? sameButForTheRunsTime(now.at(name), after.at(name))
                               : now.at(name) == after.at(name);
        allOld = allOld && old;
        allNew = allNew && fresh;
        found += std::string(" ") + name + (old ? " old" : fresh ? " new" : " neither");
      }
      EXPECT_TRUE(allOld || allNew) << found;
      endedOld += allOld;
      endedNew += allNew;
      for (const std::string& name : board.entries()) EXPECT_NE(name[0], '.') << name;
    }
  }
  // The steps reach both sides of the moment the three go into place.
  EXPECT_GT(endedOld, 0);
  EXPECT_GT(endedNew, 0);
}

TEST(DoorrptDays, ARunKilledAtAnyStepOfPublishingLeavesTheBulletinsAndHistoryAllOldOrAllNew) {
  killedAtEveryStep(false);
}

TEST(DoorrptDays, ARunKilledAtAnyStepOfACompactionLeavesTheBulletinsAndHistoryAllOldOrAllNew) {
  killedAtEveryStep(true);
}

}  // namespace
