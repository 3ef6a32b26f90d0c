// The report logic alone, without the interpreter or a terminal: the scan of a listing file
// already in a scratch folder, the ranking, the scaling and both bulletins written there. The
// text space holds 30,719 live texts that are not empty, two per entry, so a real run stops
// near 15,359 entries; the largest case lifts that limit for the benchmark only.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "host/display.h"
#include "host/key_watch.h"
#include "host/process.h"
#include "host/tick_clock.h"
#include "report/report_run.h"
#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/shell.h"
#include "runtime/text.h"
#include "scratch_directory.h"

namespace {

// The listing is in place before the scan asks for it, so the interpreter does nothing.
class NoInterpreter final : public host::ProcessRunner {
 public:
  host::FileFailure run(const std::vector<std::string>&) override { return {}; }
};
class StillClock final : public host::TickClock {
 public:
  uint64_t ticks() override { return now; }
  void waitForTickChange() override { ++now; }
  uint64_t now = 0;
};
class NoKeys final : public host::KeyWatch {
 public:
  void reset() override {}
  bool pressed() override { return false; }
};

// A listing of `logs` entries in DIR's columns, sizes with thousands commas and ties.
std::string listing(int64_t logs) {
  std::string bytes = "\r\n Volume in drive C has no label\r\n Directory of C:\\BBS\r\n\r\n";
  uint64_t state = 12345;
  for (int64_t i = 0; i < logs; ++i) {
    state = (state * 6364136223846793005ULL + 1442695040888963407ULL);
    const uint64_t size = (state >> 33) % 50'000'000;
    // Built by appending: g++ 12 at -O3 reports false -Wrestrict overlaps for insertions into
    // a string and for "D" + std::to_string(i).
    const std::string plain = std::to_string(size);
    std::string digits;
    for (size_t k = 0; k < plain.size(); ++k) {
      if (k > 0 && (plain.size() - k) % 3 == 0) digits += ',';
      digits += plain[k];
    }
    std::string name = "D";
    name += std::to_string(i);
    name.resize(8, ' ');
    bytes +=
        name + " LOG " + std::string(13 - digits.size(), ' ') + digits + " 03-15-95   1:22p\r\n";
  }
  return bytes;
}

// A scratch directory that is the working directory while it lives.
class ScratchFolder {
 public:
  ScratchFolder() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  ~ScratchFolder() { std::filesystem::current_path(previous_); }

 private:
  bench::ScratchDirectory dir_{"doorrpt-report-bench-"};
  std::filesystem::path previous_;
};

void BM_ReportLogic(benchmark::State& state) {
  const int64_t logs = state.range(0);
  doorrpt::TextSpace::LimitGuard roomier(
      std::max<size_t>(doorrpt::TextSpace::kDefaultLimit, static_cast<size_t>(3 * logs)));
  ScratchFolder folder;
  {
    std::ofstream out("log.tmp", std::ios::binary);
    out << listing(logs);
  }
  host::NullDisplay display;
  doorrpt::Console console(25, 80, display);
  NoInterpreter runner;
  StillClock clock;
  NoKeys keys;
  doorrpt::Shell shell(console, {"COMSPEC=/bin/true"}, runner, clock, keys);
  doorrpt::ChannelTable channels;
  std::optional<doorrpt::PeriodRanking> bySize;
  for (auto _ : state) {
    doorrpt::DoorTable table;
    doorrpt::makeBulletins(shell, channels, table, bySize);
    benchmark::DoNotOptimize(table.lastRow());
  }
  state.SetItemsProcessed(state.iterations() * logs);
}
BENCHMARK(BM_ReportLogic)->Arg(20)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
