// The history of a ranking by growth alone, in memory: reading a history file in blocks of the
// run's size (its check, then the growth of every door over the window), and the text of the
// next history. A year of daily runs of 200
// doors (73,000 lines, --days 365) and a month of 15,000 doors (450,000 lines, --days 30).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "report/history.h"

namespace {

using doorrpt::kSecondsPerDay;
using doorrpt::UtcSeconds;

constexpr UtcSeconds kNow = 1798085700;  // 2026-12-24T04:15:00Z

struct Board {
  std::vector<std::string> names;
  std::string file;
};

// `runs` daily snapshots of `doors` doors, the newest a day old, every log growing.
Board board(int doors, int runs) {
  Board b;
  for (int i = 0; i < doors; ++i) {
    std::string name = "D";
    name += std::to_string(i);
    name.resize(8, ' ');
    b.names.push_back(name);
  }
  std::vector<std::string_view> names(b.names.begin(), b.names.end());
  for (int run = runs; run >= 1; --run) {
    std::vector<uint64_t> sizes;
    for (int i = 0; i < doors; ++i)
      sizes.push_back(static_cast<uint64_t>(i) * 7919 % 5'000'000 + 1'000'000 - run * 100);
    b.file += doorrpt::snapshotLines(kNow - run * kSecondsPerDay, names, sizes);
  }
  return b;
}

void BM_History(benchmark::State& state) {
  const int doors = static_cast<int>(state.range(0));
  const int days = static_cast<int>(state.range(1));
  const Board b = board(doors, days);
  std::vector<doorrpt::DoorSize> now;
  std::vector<uint64_t> sizes;
  for (const std::string& name : b.names) {
    now.push_back({doorrpt::doorKey(name), 2'000'000});
    sizes.push_back(2'000'000);
  }
  const std::vector<std::string_view> names(b.names.begin(), b.names.end());
  constexpr size_t kBlock = 64 * 1024;  // as a run reads the file
  const std::string_view file = b.file;
  for (auto _ : state) {
    doorrpt::HistoryScanner scanner(kNow, days, doorrpt::utcZone);
    for (size_t at = 0; at < file.size(); at += kBlock) scanner.feed(file.substr(at, kBlock));
    const doorrpt::HistoryScan scan = scanner.finish();
    if (scan.fault != doorrpt::HistoryScan::None) state.SkipWithError("bad history");
    doorrpt::GrowthCount count(now);
    for (size_t at = scan.needed; at < scan.end; at += kBlock)
      count.feed(file.substr(at, std::min<size_t>(kBlock, scan.end - at)));
    count.finish();
    benchmark::DoNotOptimize(count.growth());
    benchmark::DoNotOptimize(doorrpt::snapshotLines(kNow, names, sizes));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.file.size()));
}
BENCHMARK(BM_History)
    ->Args({200, 7})
    ->Args({200, 365})
    ->Args({15000, 30})
    ->Unit(benchmark::kMillisecond);

}  // namespace
