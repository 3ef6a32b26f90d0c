// Name lookups on a board of 15,000 entries (14,000 logs with 8.3 names, 1,000 long names that
// need aliases): a valid 8.3 name found or missing (one pass over the directory, no alias
// table), a name with `~` that only the alias table answers, and the alias table itself, which
// is what every lookup that missed an exact lstat used to build. Then a whole run of doorrpt
// with the real doscmd on that board, without a terminal: its CPU time (doorrpt and the
// interpreters it waits for); the two one-second pauses make up most of the wall time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dos_directory.h"
#include "pc/dos_aliases.h"
#include "scratch_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLogs = 14000;
constexpr int kLongNames = 1000;

std::vector<std::string> boardNames() {
  std::vector<std::string> names;
  char buf[64];
  for (int i = 0; i < kLogs; ++i) {
    std::snprintf(buf, sizeof buf, "D%05d.LOG", i);
    names.emplace_back(buf);
  }
  for (int i = 0; i < kLongNames; ++i) {
    std::snprintf(buf, sizeof buf, "rotated_door_%04d.log-2026", i);
    names.emplace_back(buf);
  }
  return names;
}

// The board, made once (sparse files of distinct sizes) and removed at exit.
const fs::path& board() {
  static const bench::ScratchDirectory dir("namebench", [](const fs::path& d) {
    int size = 100;
    for (const std::string& n : boardNames()) {
      int fd = ::open((d / n).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::ftruncate(fd, size++) != 0) std::abort();
      ::close(fd);
    }
    int fd = ::open((d / "blt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::close(fd);
  });
  return dir.path();
}

// In the board, as both programs look names up.
void lookup(benchmark::State& state, const std::string& name) {
  const fs::path before = fs::current_path();
  fs::current_path(board());
  for (auto _ : state) benchmark::DoNotOptimize(host::resolveDosName(host::realSyscalls(), name));
  fs::current_path(before);
}

void BM_LookupExisting83(benchmark::State& state) {
  lookup(state, "BLT.");
}
BENCHMARK(BM_LookupExisting83)->Unit(benchmark::kMillisecond);

void BM_LookupMissing83(benchmark::State& state) {
  lookup(state, "LOG.TMP");
}
BENCHMARK(BM_LookupMissing83)->Unit(benchmark::kMillisecond);

void BM_LookupAlias(benchmark::State& state) {
  lookup(state, "ROTATE~9.LOG");
}
BENCHMARK(BM_LookupAlias)->Unit(benchmark::kMillisecond);

// The directory read and its alias table: the whole cost of one lookup before.
void BM_AliasTable(benchmark::State& state) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(board())) names.push_back(e.path().filename());
  for (auto _ : state) benchmark::DoNotOptimize(pc::dosNamesOf(names));
}
BENCHMARK(BM_AliasTable)->Unit(benchmark::kMillisecond);

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

void BM_WholeRun(benchmark::State& state) {
  const std::string dir = board().string();
  double cpu = 0;
  for (auto _ : state) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::setsid();
      if (::chdir(dir.c_str()) != 0) ::_exit(127);
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      std::string comspec = std::string("COMSPEC=") + DOSCMD_BIN;
      char* envp[] = {comspec.data(), nullptr};
      char* argv[] = {const_cast<char*>(DOORRPT_BIN), nullptr};
      ::execve(DOORRPT_BIN, argv, envp);
      ::_exit(127);
    }
    int status = 0;
    rusage usage = {};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    cpu += seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  state.counters["cpu_s_per_run"] = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WholeRun)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
