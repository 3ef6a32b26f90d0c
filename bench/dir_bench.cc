// DIR of a directory with 100,000 entries against `ls -l` of the same directory, both as whole
// programs writing to /dev/null; and the per-directory steps (aliases, sorted listing) in
// process. Half the names are 8.3, half are long names that need aliases of one stem, the case
// where a naive alias search would be quadratic.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/dos_directory.h"
#include "pc/dos_aliases.h"
#include "scratch_directory.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 100000;

std::vector<std::string> entryNames() {
  std::vector<std::string> names;
  names.reserve(kEntries);
  char buf[64];
  for (int i = 0; i < kEntries / 2; ++i) {
    std::snprintf(buf, sizeof buf, "d%05d.log", i);
    names.emplace_back(buf);
    std::snprintf(buf, sizeof buf, "activity_log_%05d.txt", i);
    names.emplace_back(buf);
  }
  return names;
}

// The directory, made once per benchmark run and removed at exit.
const fs::path& bigDirectory() {
  static const bench::ScratchDirectory dir("dirbench", [](const fs::path& d) {
    for (const std::string& n : entryNames()) std::ofstream(d / n) << n;
  });
  return dir.path();
}

// Runs `argv` in `dir` with standard output to /dev/null; the exit status.
int runQuiet(const std::vector<std::string>& argv, const fs::path& dir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> args;
  std::vector<std::string> copy = argv;
  for (std::string& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  std::string lcAll = "LC_ALL=C", tz = "TZ=UTC", path = "PATH=/usr/bin:/bin";
  char* env[] = {lcAll.data(), tz.data(), path.data(), nullptr};
  pid_t pid = 0;
  int status = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env) == 0) {
    waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

void BM_DoscmdDir(benchmark::State& state) {
  const fs::path& dir = bigDirectory();
  for (auto _ : state) {
    if (runQuiet({DOSCMD_BIN, "/C", "dir"}, dir) != 0) state.SkipWithError("doscmd failed");
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_DoscmdDir)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_LsLong(benchmark::State& state) {
  const fs::path& dir = bigDirectory();
  for (auto _ : state) {
    if (runQuiet({"ls", "-l"}, dir) != 0) state.SkipWithError("ls failed");
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_LsLong)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The listing the report needs: only the logs, from the same directory.
void BM_DoscmdDirLogs(benchmark::State& state) {
  const fs::path& dir = bigDirectory();
  for (auto _ : state) {
    if (runQuiet({DOSCMD_BIN, "/C", "dir *.log"}, dir) != 0) state.SkipWithError("doscmd failed");
  }
}
BENCHMARK(BM_DoscmdDirLogs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_DosNamesOf(benchmark::State& state) {
  std::vector<std::string> names = entryNames();
  for (auto _ : state) benchmark::DoNotOptimize(pc::dosNamesOf(names));
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_DosNamesOf)->Unit(benchmark::kMillisecond);

void BM_ListDosDirectory(benchmark::State& state) {
  std::string dir = bigDirectory().string();
  for (auto _ : state) {
    host::FileFailure err;
    benchmark::DoNotOptimize(host::listDosDirectory(host::realSyscalls(), dir, "*.*", err));
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ListDosDirectory)->Unit(benchmark::kMillisecond);

}  // namespace
