// The history of sizes and the growth rule, on small tables of snapshots.
#include "report/history.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "report/period_ranking.h"
#include "report/program_arguments.h"
#include "support/fakes.h"
#include "support/run_failure.h"

namespace {

using doorrpt::DoorSize;
using doorrpt::HistoryScan;
using doorrpt::kSecondsPerDay;
using doorrpt::UtcSeconds;

const UtcSeconds kNow = *doorrpt::readUtcText("2026-12-24T04:15:00Z");
constexpr UtcSeconds kHour = 3600;

// One run's record: when (relative to kNow), each door's size, and the N it ranked (0 for a run
// that did not record it).
struct Snapshot {
  UtcSeconds at;
  std::map<std::string, uint64_t> sizes;
  int days = 0;
};

std::string historyOf(const std::vector<Snapshot>& snapshots) {
  std::string file;
  for (const Snapshot& s : snapshots) {
    std::vector<std::string_view> names;
    std::vector<uint64_t> sizes;
    for (const auto& [name, size] : s.sizes) {
      names.push_back(name);
      sizes.push_back(size);
    }
    file += doorrpt::snapshotLines(kNow + s.at, names, sizes, s.days);
  }
  return file;
}

// The block sizes a file is also read in: a byte at a time, around a line's length, and more.
constexpr size_t kBlockSizes[] = {
    1, 2, 31, doorrpt::kMaxLineBytes - 1, doorrpt::kMaxLineBytes, doorrpt::kMaxLineBytes + 1, 4096};

// `file` cut into blocks of `size` bytes.
std::vector<std::string_view> blocksOf(std::string_view file, size_t size) {
  std::vector<std::string_view> blocks;
  for (size_t at = 0; at < file.size(); at += size) blocks.push_back(file.substr(at, size));
  return blocks;
}

// The scan of `file` fed in blocks of `size` bytes, stopping where the scanner asks to.
HistoryScan scanInBlocks(std::string_view file, size_t size, UtcSeconds now, int days,
                         bool forgetLater = false) {
  doorrpt::HistoryScanner scanner(now, days, doorrpt::utcZone, forgetLater);
  for (std::string_view block : blocksOf(file, size))
    if (!scanner.feed(block)) break;
  return scanner.finish();
}

// Each door's growth over `days` days at kNow, by name; the same whatever blocks the history
// comes in.
std::map<std::string, uint64_t> growthOver(int days, const std::vector<Snapshot>& snapshots,
                                           const std::map<std::string, uint64_t>& now) {
  const std::string file = historyOf(snapshots);
  const HistoryScan scan = doorrpt::scanHistory(file, kNow, days, doorrpt::utcZone);
  EXPECT_EQ(scan.fault, HistoryScan::None);
  EXPECT_EQ(scan.end, file.size());
  std::vector<DoorSize> doors;
  for (const auto& [name, size] : now) doors.push_back({doorrpt::doorKey(name), size});
  const std::string_view needed = std::string_view(file).substr(scan.needed);
  const std::vector<uint64_t> growth = doorrpt::growthOf(needed, doors);
  for (size_t size : kBlockSizes) {
    doorrpt::GrowthCount count(doors);
    for (std::string_view block : blocksOf(needed, size)) EXPECT_TRUE(count.feed(block));
    EXPECT_TRUE(count.finish());
    EXPECT_EQ(count.growth(), growth) << "in blocks of " << size;
  }
  std::map<std::string, uint64_t> byName;
  size_t i = 0;
  for (const auto& entry : now) byName[entry.first] = growth[i++];
  return byName;
}

constexpr UtcSeconds days(double d) {
  return static_cast<UtcSeconds>(d * kSecondsPerDay);
}

TEST(GrowthRule, SmallTablesOfSnapshots) {
  const struct Case {
    const char* what;
    int days;
    std::vector<Snapshot> history;
    std::map<std::string, uint64_t> now;
    std::map<std::string, uint64_t> growth;
  } cases[] = {
      {"steady growth, from the run N days ago",
       7,
       {{-days(8), {{"LORD", 10}}},
        {-days(7), {{"LORD", 100}}},
        {-days(6), {{"LORD", 150}}},
        {-days(3), {{"LORD", 220}}}},
       {{"LORD", 300}},
       {{"LORD", 200}}},
      {"no run on the day N days ago: from the next day's, never the day before's",
       7,
       {{-days(8), {{"LORD", 10}}}, {-days(6), {{"LORD", 150}}}, {-days(3), {{"LORD", 220}}}},
       {{"LORD", 300}},
       {{"LORD", 150}}},
      {"a rotation in the middle counts the new size as growth from zero",
       7,
       {{-days(7), {{"LORD", 1000}}}, {-days(4), {{"LORD", 1500}}}, {-days(2), {{"LORD", 200}}}},
       {{"LORD", 500}},
       {{"LORD", 500 + 200 + 300}}},
      {"a rotation in this run",
       7,
       {{-days(7), {{"LORD", 1000}}}, {-days(4), {{"LORD", 1500}}}},
       {{"LORD", 40}},
       {{"LORD", 500 + 40}}},
      {"a door that disappears and comes back",
       7,
       {{-days(10), {{"BRE", 5000}}},
        {-days(7), {{"LORD", 100}}},
        {-days(5), {{"TW2002", 1}}},
        {-days(3), {{"LORD", 400}, {"BRE", 5200}}}},
       {{"LORD", 450}, {"BRE", 5300}},
       // BRE was not in the snapshot before the window: it counts from its first inside it.
       {{"LORD", 350}, {"BRE", 100}}},
      {"doors first seen inside the window and now count from the size they had then",
       7,
       {{-days(7), {{"LORD", 100}}}, {-days(2), {{"LORD", 110}, {"BIGOLD", 10000}}}},
       {{"LORD", 120}, {"BIGOLD", 10100}, {"NEW", 99999}},
       {{"LORD", 20}, {"BIGOLD", 100}, {"NEW", 0}}},
      {"the run nearest N days ago, later or earlier",
       7,
       {{-days(7) - 2 * kHour, {{"LORD", 50}}},
        {-days(7) + kHour, {{"LORD", 100}}},
        {-days(6), {{"LORD", 130}}}},
       {{"LORD", 180}},
       {{"LORD", 80}}},
      {"of two runs as near, the older",
       7,
       {{-days(7) - kHour, {{"LORD", 50}}}, {-days(7) + kHour, {{"LORD", 100}}}},
       {{"LORD", 180}},
       {{"LORD", 130}}},
      {"a daily run a few seconds later in the day still starts the window",
       7,
       {{-days(8), {{"LORD", 10}}},
        {-days(7) + 2, {{"LORD", 100}}},
        {-days(6) - kHour, {{"LORD", 130}}}},
       {{"LORD", 180}},
       {{"LORD", 80}}},
      {"a history that began inside the window: from its first run",
       7,
       {{-days(5), {{"LORD", 100}}}, {-days(1), {{"LORD", 160}}}},
       {{"LORD", 180}},
       {{"LORD", 80}}},
      {"every run older than the window: from the newest of them",
       2,
       {{-days(9), {{"LORD", 10}}}, {-days(5), {{"LORD", 100}}}},
       {{"LORD", 180}},
       {{"LORD", 80}}},
      {"N = 1 with four runs a day",
       1,
       {{-days(1.5), {{"LORD", 0}}},
        {-days(1.25), {{"LORD", 5}}},
        {-days(1), {{"LORD", 10}}},
        {-days(0.75), {{"LORD", 30}}},
        {-days(0.5), {{"LORD", 60}}},
        {-days(0.25), {{"LORD", 7}}}},
       {{"LORD", 17}},
       {{"LORD", 20 + 30 + 7 + 10}}},
      {"a run earlier in the same second",
       1,
       {{-days(2), {{"LORD", 1}}}, {0, {{"LORD", 40}}}},
       {{"LORD", 50}},
       {{"LORD", 49}}},
      {"rotations past 2^64 - 1 stay there, never wrap",
       7,
       {{-days(7), {{"LORD", 1}}},
        {-days(4), {{"LORD", 9999999999999999999u}}},
        {-days(3), {{"LORD", 1}}},
        {-days(2), {{"LORD", 9999999999999999999u}}}},
       {{"LORD", 5}},
       {{"LORD", UINT64_MAX}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(growthOver(c.days, c.history, c.now), c.growth);
  }
}

// Names are keyed by their 8 bytes as the scan took them: blanks and letter case included.
TEST(GrowthRule, NamesAreTheirEightBytes) {
  EXPECT_EQ(doorrpt::doorKey("LORD"), doorrpt::doorKey("LORD    "));
  EXPECT_NE(doorrpt::doorKey("LORD"), doorrpt::doorKey("lord"));
  EXPECT_NE(doorrpt::doorKey(" LORD"), doorrpt::doorKey("LORD"));
  EXPECT_EQ(growthOver(7, {{-days(8), {{"lord", 100}}}}, {{"LORD", 300}}),
            (std::map<std::string, uint64_t>{{"LORD", 0}}));
}

// The next history keeps the window's start run and everything after it, then adds this run
// with its N; a later run with the same window still finds all it needs.
TEST(HistoryFile, KeepsTheWindowFromItsStartRun) {
  const std::string file = historyOf({{-days(20), {{"LORD", 1}}},
                                      {-days(9), {{"LORD", 2}, {"BRE", 9}}},
                                      {-days(7), {{"LORD", 3}}},
                                      {-days(6), {{"LORD", 4}}}});
  auto keptFrom = [&](int n) {
    const HistoryScan scan = doorrpt::scanHistory(file, kNow, n, doorrpt::utcZone);
    EXPECT_EQ(scan.fault, HistoryScan::None);
    EXPECT_TRUE(scan.earlierRun);
    EXPECT_EQ(scan.kept, scan.needed);
    return file.substr(scan.kept);
  };
  const std::vector<std::string_view> names{"LORD    ", "ZORK"};
  const std::vector<uint64_t> sizes{5, 12345678901234};
  EXPECT_EQ(keptFrom(7) + doorrpt::snapshotLines(kNow, names, sizes, 7),
            "2026-12-17T04:15:00Z LORD     3\n"
            "2026-12-18T04:15:00Z LORD     4\n"
            "2026-12-24T04:15:00Z LORD     5 7\n"
            "2026-12-24T04:15:00Z ZORK     12345678901234 7\n");
  EXPECT_EQ(keptFrom(30), file);
  // Both lines of the start run.
  EXPECT_EQ(keptFrom(9).substr(0, 64),
            "2026-12-15T04:15:00Z BRE      9\n2026-12-15T04:15:00Z LORD     2\n");
  EXPECT_EQ(doorrpt::snapshotLines(kNow, {}, {}, 7), "");
}

// Runs of several periods share one history. Each run ranks its own window, and keeps what the
// longest period that a run asked for within that period's own window needs; a period no run
// has asked for in as many days stops being kept.
TEST(HistoryFile, RunsOfSeveralPeriodsKeepWhatTheLongestNeeds) {
  const struct Case {
    const char* what;
    int days;                     // this run's N
    std::vector<int> recorded;    // the N of the runs 40, 30, 20, 10, 7 and 3 days ago
    size_t keptFrom, neededFrom;  // of those runs, where the next history begins and the growth
  } cases[] = {
      {"a 30-day run three days ago: a 7-day run keeps 30 days", 7, {30, 30, 7, 30, 7, 30}, 1, 4},
      {"a 30-day run 40 days ago is no longer kept for", 7, {30, 7, 7, 7, 7, 7}, 4, 4},
      {"runs that did not record their N keep nothing more", 7, {0, 0, 0, 0, 0, 0}, 4, 4},
      {"a 30-day run keeps its own window whatever the others asked", 30, {7, 7, 7, 7, 7, 7}, 1, 1},
      {"a year asked for three days ago keeps all there is", 7, {0, 0, 0, 0, 0, 365}, 0, 4},
      {"a period is kept by a run on the day its window began", 7, {0, 0, 20, 0, 0, 0}, 2, 4},
  };
  const UtcSeconds ago[] = {-days(40), -days(30), -days(20), -days(10), -days(7), -days(3)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file;
    std::vector<size_t> offsets;
    for (size_t i = 0; i < 6; ++i) {
      offsets.push_back(file.size());
      file += historyOf({{ago[i], {{"BRE", 10 * i}, {"LORD", 100 * i}}, c.recorded[i]}});
    }
    const HistoryScan scan = doorrpt::scanHistory(file, kNow, c.days, doorrpt::utcZone);
    ASSERT_EQ(scan.fault, HistoryScan::None);
    EXPECT_EQ(scan.kept, offsets[c.keptFrom]);
    EXPECT_EQ(scan.needed, offsets[c.neededFrom]);
    EXPECT_EQ(scan.from, kNow + ago[c.neededFrom]);
  }
}

// A run is a first run when no snapshot is older than it.
TEST(HistoryFile, AFirstRunHasNoEarlierSnapshot) {
  const auto scan = [](const std::string& file) {
    return doorrpt::scanHistory(file, kNow, 1, doorrpt::utcZone);
  };
  EXPECT_FALSE(scan("").earlierRun);
  EXPECT_FALSE(scan("").from);
  EXPECT_FALSE(scan(historyOf({{0, {{"LORD", 1}}}})).earlierRun);
  EXPECT_FALSE(scan(historyOf({{0, {{"LORD", 1}}}})).from);
  EXPECT_TRUE(scan(historyOf({{-1, {{"LORD", 1}}}})).earlierRun);
  EXPECT_EQ(scan(historyOf({{-1, {{"LORD", 1}}}})).from, kNow - 1);
}

TEST(HistoryFile, ReadsOnlyWholeWellFormedLinesInTimeOrder) {
  const std::string good = "2026-12-20T00:00:00Z LORD     12\n";
  const struct Case {
    const char* what;
    std::string file;
    HistoryScan::Fault kind;
    size_t line;
  } cases[] = {
      {"empty", "", HistoryScan::None, 0},
      {"a name of any bytes, a line feed among them",
       "2026-12-20T00:00:00Z \n\x80\xff"
       " a:bc 7\n",
       HistoryScan::None, 0},
      {"the largest size", "2026-12-20T00:00:00Z LORD     9999999999999999999\n", HistoryScan::None,
       0},
      {"the run's N after its size, the largest size and N",
       "2026-12-20T00:00:00Z LORD     9999999999999999999 3660\n2026-12-21T00:00:00Z LORD     1 "
       "7\n",
       HistoryScan::None, 0},
      {"an N of 0", "2026-12-21T00:00:00Z LORD     1 0\n", HistoryScan::BadLine, 1},
      {"an N past 3660", "2026-12-21T00:00:00Z LORD     1 3661\n", HistoryScan::BadLine, 1},
      {"an N of five digits", "2026-12-21T00:00:00Z LORD     1 00007\n", HistoryScan::BadLine, 1},
      {"a blank without an N", "2026-12-21T00:00:00Z LORD     1 \n", HistoryScan::BadLine, 1},
      {"two blanks before the N", "2026-12-21T00:00:00Z LORD     1  7\n", HistoryScan::BadLine, 1},
      {"more after the N", "2026-12-21T00:00:00Z LORD     1 7 7\n", HistoryScan::BadLine, 1},
      {"the run's own second", "2026-12-24T04:15:00Z LORD     1\n", HistoryScan::None, 0},
      {"the last line without its line feed", good + "2026-12-21T00:00:00Z LORD     12",
       HistoryScan::BadLine, 2},
      {"a line cut short", good + "2026-12-21T00:00:00Z LORD\n", HistoryScan::BadLine, 2},
      {"no size", "2026-12-21T00:00:00Z LORD     \n", HistoryScan::BadLine, 1},
      {"a size of 20 digits", "2026-12-21T00:00:00Z LORD     10000000000000000000\n",
       HistoryScan::BadLine, 1},
      {"a size with a sign", "2026-12-21T00:00:00Z LORD     -1\n", HistoryScan::BadLine, 1},
      {"a carriage return", "2026-12-21T00:00:00Z LORD     1\r\n", HistoryScan::BadLine, 1},
      {"a name of 7 bytes", "2026-12-21T00:00:00Z LORD    1\n", HistoryScan::BadLine, 1},
      {"a day that does not exist", "2026-02-29T00:00:00Z LORD     1\n", HistoryScan::BadLine, 1},
      {"a local time", "2026-12-21T00:00:00+01 LORD     1\n", HistoryScan::BadLine, 1},
      {"hour 24", "2026-12-21T24:00:00Z LORD     1\n", HistoryScan::BadLine, 1},
      {"an empty line", good + "\n" + good, HistoryScan::BadLine, 2},
      {"a time earlier than the line before", good + "2026-12-19T23:59:59Z LORD     1\n",
       HistoryScan::BadLine, 2},
      {"a time later than the run's (the clock went back)",
       good + "2026-12-24T04:15:01Z LORD     1\n", HistoryScan::FromFuture, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HistoryScan scan = doorrpt::scanHistory(c.file, kNow, 1, doorrpt::utcZone);
    EXPECT_EQ(scan.fault, c.kind);
    EXPECT_EQ(scan.faultLine, c.line);
    for (size_t size : kBlockSizes) {
      const HistoryScan inBlocks = scanInBlocks(c.file, size, kNow, 1);
      EXPECT_EQ(inBlocks.fault, c.kind) << "in blocks of " << size;
      EXPECT_EQ(inBlocks.faultLine, c.line) << "in blocks of " << size;
    }
  }
}

// Lines with all the bytes a line may hold at hand are read 8 digits at a time: sizes of every
// width, and faults at the edges of those 8 digits, whole and in blocks.
TEST(HistoryFile, LinesReadAlikeWithEveryByteAtHand) {
  std::vector<Snapshot> history(1, {-days(7), {}});
  std::map<std::string, uint64_t> now, ones;
  uint64_t size = 0;
  for (int digits = 1; digits <= 19; ++digits) {
    size = size * 10 + static_cast<uint64_t>(digits % 10);
    const std::string name = "W" + std::to_string(digits);
    history[0].sizes[name] = size;
    now[name] = size + 1;
    ones[name] = 1;
  }
  history.push_back({-days(3), {{"W1", 1}}, 3660});
  EXPECT_EQ(growthOver(7, history, now), ones);

  const std::string good = "2026-12-20T00:00:00Z LORD     12\n";
  const struct Case {
    const char* what;
    const char* line;
  } bad[] = {
      {"a letter after 8 digits", "2026-12-21T00:00:00Z LORD     12345678x\n"},
      {"a letter after 16 digits", "2026-12-21T00:00:00Z LORD     1234567890123456x\n"},
      {"a size of 20 digits", "2026-12-21T00:00:00Z LORD     12345678901234567890\n"},
      {"an N of five digits", "2026-12-21T00:00:00Z LORD     1234567890123456789 00007\n"},
      {"an N past 3660", "2026-12-21T00:00:00Z LORD     1 3661\n"},
      {"a blank without an N", "2026-12-21T00:00:00Z LORD     1 \n"},
      {"a size with a sign", "2026-12-21T00:00:00Z LORD     -1\n"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.what);
    const std::string file = good + c.line + good + good;
    for (size_t size : kBlockSizes) {
      const HistoryScan scan = scanInBlocks(file, size, kNow, 1);
      EXPECT_EQ(scan.fault, HistoryScan::BadLine) << "in blocks of " << size;
      EXPECT_EQ(scan.faultLine, 2u) << "in blocks of " << size;
    }
  }
}

// A clock that was ahead left runs later than now at the end of the history. On request they
// end the lines kept, are counted, and must still be lines; the runs before them are used.
TEST(HistoryFile, RunsLaterThanNowAreForgottenOnRequest) {
  const std::string kept = historyOf({{-days(7), {{"LORD", 1}}}, {-days(2), {{"LORD", 2}}}});
  const std::string later = historyOf({{days(365), {{"BRE", 3}, {"LORD", 4}}}});
  const struct Case {
    const char* what;
    std::string file;
    HistoryScan::Fault kind;
    size_t line;
    size_t later;
  } cases[] = {
      {"runs later than now", kept + later, HistoryScan::None, 0, 2},
      {"nothing later", kept, HistoryScan::None, 0, 0},
      {"a line that does not read after them", kept + later + "x\n", HistoryScan::BadLine, 5, 0},
      {"an earlier time after them", kept + later + kept, HistoryScan::BadLine, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t size : kBlockSizes) {
      const HistoryScan scan = scanInBlocks(c.file, size, kNow, 7, true);
      EXPECT_EQ(scan.fault, c.kind) << "in blocks of " << size;
      EXPECT_EQ(scan.faultLine, c.line);
      if (c.kind != HistoryScan::None) continue;
      EXPECT_EQ(scan.later, c.later);
      EXPECT_EQ(scan.needed, 0u);
      EXPECT_EQ(scan.end, kept.size());
      EXPECT_TRUE(scan.earlierRun);
    }
  }
  // Without the request they are a fault, at the first of them.
  const HistoryScan refused = doorrpt::scanHistory(kept + later, kNow, 7, doorrpt::utcZone);
  EXPECT_EQ(refused.fault, HistoryScan::FromFuture);
  EXPECT_EQ(refused.faultLine, 3u);
}

// The times of a history's snapshots, in their order.
std::vector<std::string> snapshotTimes(const std::string& history) {
  std::vector<std::string> times;
  for (size_t at = 0; at < history.size(); at = history.find('\n', at) + 1)
    if (times.empty() || times.back() != history.substr(at, 20))
      times.push_back(history.substr(at, 20));
  return times;
}

// A --days 7 run at `now` of the doors `sizes` in the current directory, its files put in place
// as a run's are: the texts of the sizes it ranks by.
std::vector<std::string> runOfAWeek(UtcSeconds now, const std::map<std::string, uint64_t>& sizes) {
  doorrpt::ChannelTable channels;
  channels.claimDirectory({{doorrpt::Text(doorrpt::kHistoryFile)}});
  doorrpt::PeriodRanking period(channels, 7, now, doorrpt::utcZone);
  doorrpt::DoorTable table;
  doorrpt::Row rows = 0;
  for (const auto& [name, bytes] : sizes) {
    table.store(doorrpt::DoorTable::kNameField, ++rows, doorrpt::Text(name));
    table.store(doorrpt::DoorTable::kSizeField, rows, doorrpt::Text(std::to_string(bytes)));
  }
  period.apply(channels, table, rows);
  channels.closeAllChannels();
  std::vector<std::string> ranked;
  for (doorrpt::Row row = 1; row <= rows; ++row)
    ranked.emplace_back(table.read(doorrpt::DoorTable::kSizeField, row).bytes());
  return ranked;
}

// A run a day with --days 7: the history keeps growing by each run's snapshot until the
// snapshots no run needs any more (those before the window's start run) come to a quarter of
// those it does, 2 against 7; then the file is written whole without them. Each run ranks as
// the same run on a history that holds only the snapshots it needs.
TEST(HistoryFile, IsAppendedToUntilACompactionIsDue) {
  testing_support::ScratchDir dir;
  std::map<std::string, uint64_t> sizes{{"ARENA   ", 5000}, {"BRE     ", 70000}, {"LORD    ", 300}};
  // Snapshots in the file after each run: one more a run, then the two unneeded ones gone.
  const size_t expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 8, 9};
  for (size_t run = 0; run < std::size(expected); ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    const UtcSeconds now = kNow + static_cast<UtcSeconds>(run) * kSecondsPerDay;
    sizes[run % 2 ? "BRE     " : "ARENA   "] += 100 * run;
    sizes["LORD    "] += 7;
    const std::string before = run > 0 ? dir.read("doorrpt.his") : "";
    std::vector<std::string> fromNeeded;
    if (run > 0) {
      // The same run on the history from the snapshot a week ago on.
      testing_support::ScratchDir compacted;
      const std::vector<std::string> times = snapshotTimes(before);
      compacted.write("doorrpt.his",
                      before.substr(times.size() > 7 ? before.find(times[times.size() - 7]) : 0));
      fromNeeded = runOfAWeek(now, sizes);
    }
    const std::vector<std::string> ranked = runOfAWeek(now, sizes);
    if (run > 0) {
      EXPECT_EQ(ranked, fromNeeded);
    }
    const std::string after = dir.read("doorrpt.his");
    EXPECT_EQ(snapshotTimes(after).size(), expected[run]) << after;
    // Appended to: the old bytes stay as they were.
    if (run > 0 && expected[run] > expected[run - 1]) {
      EXPECT_TRUE(after.starts_with(before)) << after;
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"doorrpt.his"});
  }
}

// A clock outside the years a history's times can hold ends the run before it reads or writes
// anything.
TEST(HistoryFile, AClockOutsideItsYearsFailsTheRunFirst) {
  const struct Case {
    UtcSeconds now;
    int code;
  } cases[] = {
      {-1, 5},
      {doorrpt::kFirstHistoryTime, 0},
      {doorrpt::kLastHistoryTime, 0},
      {doorrpt::kLastHistoryTime + 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    testing_support::ScratchDir dir;
    dir.write("doorrpt.his", "not a history\n");
    doorrpt::ChannelTable channels;
    // A run with a good clock reads the history and refuses it: the clock is checked first.
    EXPECT_EQ(testing_support::failureCode(
                  [&] { doorrpt::PeriodRanking(channels, 7, c.now, doorrpt::utcZone); }),
              c.code == 0 ? 13 : c.code);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"doorrpt.his"});
  }
  EXPECT_EQ(doorrpt::utcText(doorrpt::kLastHistoryTime), "9999-12-31T23:59:59Z");
}

TEST(HistoryFile, TimesInUtc) {
  const struct Case {
    const char* text;
    UtcSeconds time;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},          {"2000-02-29T23:59:59Z", 951868799},
      {"2024-02-29T12:00:00Z", 1709208000}, {"2026-12-24T04:15:00Z", 1798085700},
      {"2100-03-01T00:00:00Z", 4107542400}, {"9999-12-31T23:59:59Z", 253402300799},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(doorrpt::readUtcText(c.text), c.time);
    EXPECT_EQ(doorrpt::utcText(c.time), c.text);
  }
  for (const char* bad : {"1969-12-31T23:59:59Z", "2100-02-29T00:00:00Z", "2026-13-01T00:00:00Z",
                          "2026-12-01T00:60:00Z", "2026-12-01T00:00:60Z", "2026-12-01 00:00:00Z",
                          "2026-12-01T00:00:00z"}) {
    EXPECT_EQ(doorrpt::readUtcText(bad), std::nullopt) << bad;
  }
}

TEST(HistoryFile, SizesAndDaysAsTheyAreWritten) {
  EXPECT_EQ(doorrpt::sizeOfText("       12345"), 12345u);
  EXPECT_EQ(doorrpt::sizeOfText("1234567890123"), 1234567890123u);
  EXPECT_EQ(doorrpt::sizeOfText(""), 0u);
  EXPECT_EQ(doorrpt::sizeOfText("    "), 0u);
  for (const char* bad : {"12 3", "<DIR>", "-5", "   1.5", "12345678901234567890"})
    EXPECT_EQ(doorrpt::sizeOfText(bad), std::nullopt) << bad;

  EXPECT_EQ(doorrpt::alignedNumber(7, 3), "  7");
  EXPECT_EQ(doorrpt::alignedNumber(1234, 3), "1234");

  for (const auto& [text, days] : std::map<std::string, int>{{"1", 1}, {"3660", 3660}, {"007", 7}})
    EXPECT_EQ(doorrpt::readDays(text), days) << text;
  for (const char* bad : {"", "0", "3661", "-1", "+5", "1.5", "7d", " 7", "99999"})
    EXPECT_EQ(doorrpt::readDays(bad), std::nullopt) << bad;
}

}  // namespace
