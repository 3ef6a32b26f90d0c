// A whole run of doorrpt with the real doscmd, without a terminal: wall time and the CPU time
// the run spends (doorrpt and the interpreters it waits for). The two one-second pauses make up
// nearly all of the wall time; the CPU time shows they are slept, not spun.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "scratch_directory.h"

namespace {

bench::ScratchDirectory makeBoard(int logs) {
  return bench::ScratchDirectory("doorrpt-bench-", [logs](const std::filesystem::path& dir) {
    for (int i = 0; i < logs; ++i) {
      std::ofstream out(dir / ("DOOR" + std::to_string(i) + ".LOG"), std::ios::binary);
      out << std::string(static_cast<size_t>(100 + 37 * i), 'x');
    }
  });
}

// Runs doorrpt in `dir` in a session of its own (no controlling terminal).
rusage runOnce(const std::string& dir) {
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (chdir(dir.c_str()) != 0) _exit(127);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::string comspec = std::string("COMSPEC=") + DOSCMD_BIN;
    char* envp[] = {comspec.data(), nullptr};
    char* argv[] = {const_cast<char*>(DOORRPT_BIN), nullptr};
    execve(DOORRPT_BIN, argv, envp);
    _exit(127);
  }
  int status = 0;
  rusage usage = {};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return usage;
}

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
}

void BM_WholeRun(benchmark::State& state) {
  const bench::ScratchDirectory board = makeBoard(static_cast<int>(state.range(0)));
  double cpu = 0;
  for (auto _ : state) {
    rusage u = runOnce(board.path().string());
    cpu += seconds(u.ru_utime) + seconds(u.ru_stime);
  }
  state.counters["cpu_s_per_run"] =
      benchmark::Counter(cpu / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_WholeRun)
    ->Arg(8)
    ->Arg(100)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
