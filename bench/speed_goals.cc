// What a run costs against what its work must cost, each figure beside its reference from the
// same invocation, run by turns with it:
//   - the goals, all in one loop of turns (each turn runs every goal's run and its reference
//     once, so a change in the machine's load falls on all of them alike): whole runs of
//     doorrpt with the real doscmd (no terminal) on boards of sparse 8.3-named logs at an 8.3
//     path, at 20, 1,000 and 15,000 logs, each against least_work (four process starts and the
//     least work a run must do, least_work.c), and at 15,000 logs against the one-liner a sysop
//     would write instead: find's sizes of the logs, sorted, the top 20 written into two files,
//     each synced and renamed; and a run ranked by growth over a year of daily history at 200
//     logs (--days 365, its history put back before each turn) against the same board's run by
//     size;
//   - the same runs on a board at a long-named path (whose `Directory of` line needs the alias
//     of its folder, from a pass over the parent folder), and on a folder of symbolic links to
//     logs kept elsewhere among a few other files and some long names (the board the README
//     recommends), each against least_work; at 20 logs also against the four starts alone, at
//     15,000 against `ls -l`;
//   - doscmd DIR of 100,000 entries against `ls -l` of them: CPU and peak memory;
//   - `dir *.log` of 1,000,000 entries, half of them long names it does not select, against a
//     full `dir` of them: CPU, and the peak memory of `dir *.log`;
//   - whole runs ranked by growth (--days) against the same runs by size, with a week and a year
//     of daily history at 200 logs and a month at 15,000;
//   - the wall time of the run's work between the start-up wait and the first pause (and between
//     the pauses), which must stay inside one timer tick, at 20 and 1,000 logs.
// Every figure is the median of several runs; a ratio gives the range of the runs' own ratios
// (each run over its reference of the same turn), the wall figures the worst run as well.
// Usage: speed_goals [--goals] [REPEAT]  (--goals: the goals alone; REPEAT scales the number of
// runs of each kind, default 1)
// SPEED_GOALS_DOORRPT and SPEED_GOALS_DOSCMD name other builds of the two programs to measure.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/tick_clock.h"
#include "scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// One child process's cost: CPU of it and of the children it waited for, its peak memory.
struct Cost {
  double cpuMs = 0;
  double maxRssMb = 0;
};

double millis(const timeval& t) {
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "speed_goals: %s\n", what.c_str());
  std::exit(1);
}

// Runs argv in `dir`, in a session of its own (no controlling terminal), with every standard
// stream on /dev/null and exactly the environment `env`. Dies unless it exits with 0.
Cost run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
         const fs::path& dir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::vector<std::string> a = argv, e = env;
  std::vector<char*> args, envp;
  for (std::string& s : a) args.push_back(s.data());
  for (std::string& s : e) envp.push_back(s.data());
  args.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data()) != 0)
    die("cannot start " + argv[0]);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  int status = 0;
  rusage usage = {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    die(argv[0] + " failed in " + dir.string());
  return {millis(usage.ru_utime) + millis(usage.ru_stime),
          static_cast<double>(usage.ru_maxrss) / 1024.0};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Command {
  std::vector<std::string> argv;
  std::vector<std::string> env;
};

// The costs of `times` runs of two commands, run by turns so that a change in the machine's
// load falls on both alike.
struct Pair {
  std::vector<Cost> a, b;
  double cpuA() const { return median(cpus(a)); }
  double cpuB() const { return median(cpus(b)); }
  double rssA() const { return median(rsss(a)); }
  double rssB() const { return median(rsss(b)); }
  // The CPU ratio of each turn.
  std::vector<double> ratios() const {
    std::vector<double> r;
    for (size_t i = 0; i < a.size(); ++i) r.push_back(a[i].cpuMs / b[i].cpuMs);
    return r;
  }

 private:
  static std::vector<double> cpus(const std::vector<Cost>& c) {
    std::vector<double> v;
    for (const Cost& x : c) v.push_back(x.cpuMs);
    return v;
  }
  static std::vector<double> rsss(const std::vector<Cost>& c) {
    std::vector<double> v;
    for (const Cost& x : c) v.push_back(x.maxRssMb);
    return v;
  }
};

Pair measure(int times, const Command& a, const Command& b, const fs::path& dir) {
  Pair p;
  for (int i = 0; i < times; ++i) {
    p.a.push_back(run(a.argv, a.env, dir));
    p.b.push_back(run(b.argv, b.env, dir));
  }
  return p;
}

// An empty file of `size` bytes (sparse: the benchmark measures listings, not the disk).
void makeFile(const fs::path& path, off_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || (size != 0 && ftruncate(fd, size) != 0)) die("cannot make " + path.string());
  ::close(fd);
}

off_t sizeOf(int i) {
  return static_cast<off_t>((static_cast<int64_t>(i) * 7919) % 5'000'000 + 1);
}

// A board of `logs` 8.3-named logs, two in three upper case and one in three lower case, with
// sizes spread over five million bytes, in a folder of an 8.3 name in lower case ("dg" and six
// digits, as a board's folder is usually named) or, with `longNamed`, of a long one.
bench::ScratchDirectory makeBoard(int logs, bool longNamed = false) {
  auto fill = [logs](const fs::path& dir) {
    char name[32];
    for (int i = 0; i < logs; ++i) {
      std::snprintf(name, sizeof name, i % 3 == 2 ? "dr%05d.log" : "DR%05d.LOG", i);
      makeFile(dir / name, sizeOf(i));
    }
  };
  if (longNamed) return bench::ScratchDirectory("doorrpt-goals-board-", fill);
  return bench::ScratchDirectory("dg", bench::ScratchDirectory::Digits{}, fill);
}

// The board as the README sets it up: each door's log in a folder of its own elsewhere (`doors`),
// and the board's folder (`board`) holding a symbolic link to each, named as the door appears,
// one in ten of them a long name (listed by its alias); beside them a few files that are not
// logs, among them rotated and backup logs that `*.log` does not select.
class LinkedBoard {
 public:
  explicit LinkedBoard(int logs)
      : root_("doorrpt-goals-linked-", [logs](const fs::path& root) {
          fs::create_directory(root / "doors");
          fs::create_directory(root / "board");
          char name[64];
          for (int i = 0; i < logs; ++i) {
            std::snprintf(name, sizeof name, "door%05d", i);
            const fs::path folder = root / "doors" / name;
            fs::create_directory(folder);
            makeFile(folder / "activity.log", sizeOf(i));
            std::snprintf(name, sizeof name,
                          i % 10 == 9 ? "The Long Door Name %05d.log" : "DR%05d.LOG", i);
            fs::create_symlink(folder / "activity.log", root / "board" / name);
          }
          for (const char* other : {"README.TXT", "events.sh", "doorrpt.cfg", "NEWS.ANS",
                                    "LORD.LOG-20261221", "lord.log~", "TW2002.LOG.1"})
            makeFile(root / "board" / other, 4096);
        }) {}
  fs::path path() const { return root_.path() / "board"; }

 private:
  bench::ScratchDirectory root_;
};

// `entries` empty files: half 8.3 logs, half long names that all need aliases of one stem.
bench::ScratchDirectory makeBigDirectory(int entries, const char* logName, const char* longName) {
  return bench::ScratchDirectory("doorrpt-goals-dir-", [=](const fs::path& dir) {
    char name[64];
    for (int i = 0; i < entries / 2; ++i) {
      std::snprintf(name, sizeof name, logName, i);
      makeFile(dir / name, i * 13);
      std::snprintf(name, sizeof name, longName, i);
      makeFile(dir / name, i * 17);
    }
  });
}

// The text of a history of `runs` daily runs of the board of makeBoard(logs), the newest a day
// old, each log a little smaller the further back.
std::string historyText(int logs, int runs) {
  std::string bytes;
  const time_t now = std::time(nullptr);
  for (int run = runs; run >= 1; --run) {
    const time_t at = now - static_cast<time_t>(run) * 86400;
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&at));
    char line[64];
    for (int i = 0; i < logs; ++i) {
      const int64_t size = (static_cast<int64_t>(i) * 7919) % 5'000'000 + 1;
      std::snprintf(line, sizeof line, "%s DR%05d  %lld\n", stamp, i,
                    static_cast<long long>(std::max<int64_t>(0, size - run * 100)));
      bytes += line;
    }
  }
  return bytes;
}

// The board's doorrpt.his: `history`.
void writeHistory(const fs::path& board, const std::string& history) {
  std::ofstream(board / "doorrpt.his", std::ios::binary) << history;
}

// The programs measured: this build's, unless the environment names others.
std::string program(const char* variable, const char* built) {
  const char* other = std::getenv(variable);
  return other && *other ? other : built;
}
const std::string kDoorrpt = program("SPEED_GOALS_DOORRPT", DOORRPT_BIN);
const std::string kDoscmd = program("SPEED_GOALS_DOSCMD", DOSCMD_BIN);

const std::vector<std::string> kEnv = {"PATH=/usr/bin:/bin", "LC_ALL=C", "TZ=UTC"};

std::vector<std::string> withEnv(std::vector<std::string> extra) {
  std::vector<std::string> env = kEnv;
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The stamps of one run through stamp_interpreter: {start, end} of each interpreter run.
std::vector<std::pair<uint64_t, uint64_t>> readStamps(const fs::path& file) {
  std::vector<std::pair<uint64_t, uint64_t>> stamps;
  std::ifstream in(file);
  uint64_t s = 0, e = 0;
  while (in >> s >> e) stamps.emplace_back(s, e);
  return stamps;
}

// The wall time of the run's work inside the tick where it starts: from the tick change that
// ended the start-up wait to the end of the first display command (where the first pause
// begins), and from the tick change that ended the first pause to the end of the second. The
// medians and the worst of `times` runs.
struct TickWork {
  double firstMs = 0, firstWorstMs = 0;
  double secondMs = 0, secondWorstMs = 0;
};

TickWork tickWork(int logs, int times) {
  const bench::ScratchDirectory board = makeBoard(logs);
  const fs::path stamps =
      board.path().parent_path() / (board.path().filename().string() + ".stamps");
  std::vector<double> first, second;
  for (int i = 0; i < times; ++i) {
    fs::remove(stamps);
    run({kDoorrpt},
        withEnv({std::string("COMSPEC=") + STAMP_BIN, "STAMP_INTERPRETER=" + kDoscmd,
                 "STAMP_FILE=" + stamps.string()}),
        board.path());
    auto s = readStamps(stamps);
    if (s.size() != 3) die("expected three interpreter runs");
    // The work between the start-up wait and the listing command is a few system calls, so the
    // tick the listing command starts in is the one the start-up wait ended in.
    auto inTick = [](uint64_t start, uint64_t end) {
      return static_cast<double>(end - host::tickStart(host::ticksAt(start))) / 1e6;
    };
    first.push_back(inTick(s[0].first, s[1].second));
    second.push_back(inTick(s[2].first, s[2].second));
  }
  fs::remove(stamps);
  return {median(first), *std::max_element(first.begin(), first.end()), median(second),
          *std::max_element(second.begin(), second.end())};
}

void row(const char* what, double figure, const char* unit, const char* refName, double ref,
         double goal) {
  double ratio = figure / ref;
  std::printf("%-38s %9.2f %-3s %-13s %9.2f %-3s %6.2f x  goal <= %.2f x  %s\n", what, figure, unit,
              refName, ref, unit, ratio, goal, ratio <= goal ? "met" : "MISSED");
}

// A whole run against its reference: the medians, and the median ratio of the turns with their
// range; with `goal` above 0, whether the median meets it.
void ratioRow(const std::string& what, const Pair& p, const char* refName, double goal = 0) {
  std::vector<double> r = p.ratios();
  double m = median(r);
  std::printf("%-38s %9.2f ms  %-13s %9.2f ms  %6.2f x  (%.2f-%.2f)", what.c_str(), p.cpuA(),
              refName, p.cpuB(), m, *std::min_element(r.begin(), r.end()),
              *std::max_element(r.begin(), r.end()));
  if (goal > 0) std::printf("  goal <= %.2f x  %s", goal, m <= goal ? "met" : "MISSED");
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const bool goalsOnly = argc > 1 && std::string_view(argv[1]) == "--goals";
  if (goalsOnly) {
    --argc;
    ++argv;
  }
  const int repeat = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  std::printf(
      "doorrpt speed goals (CPU = user + system of the process and its waited children;"
      " medians, the range of the turns' ratios in brackets)\n\n");

  const Command starts{{FLOOR_BIN, NOTHING_BIN}, kEnv};
  // Its bulletins elsewhere, so that the board changes between two runs no more than it does
  // on a real board.
  const bench::ScratchDirectory elsewhere("doorrpt-goals-bulletins-");
  const Command leastWork{{LEAST_WORK_BIN, NOTHING_BIN, elsewhere.path().string()}, kEnv};
  const Command report{{kDoorrpt}, withEnv({"COMSPEC=" + kDoscmd})};
  const Command lsLong{{"ls", "-l"}, kEnv};
  const Command dirAll{{kDoscmd, "/C", "dir"}, kEnv};
  const Command dirLogs{{kDoscmd, "/C", "dir *.log"}, kEnv};

  // The one-liner a sysop would write in place of a run: the 20 greatest logs by find's sizes,
  // into two files, each synced and renamed (as a run's two bulletins are), elsewhere.
  const std::string out = elsewhere.path().string();
  const Command peer{{"sh", "-c",
                      "find -L . -maxdepth 1 -iname '*.log' -printf '%s %f\\n' | sort -nr | "
                      "head -20 | tee " +
                          out + "/.peer1 >" + out + "/.peer2 && sync " + out + "/.peer1 " + out +
                          "/.peer2 && mv " + out + "/.peer1 " + out + "/peer1 && mv " + out +
                          "/.peer2 " + out + "/peer2"},
                     kEnv};

  // The goals, every one of them run once in each turn.
  struct Goal {
    std::string what;
    const Command* run;
    const Command* reference;
    const char* refName;
    double goal;
    std::unique_ptr<bench::ScratchDirectory> board;
    Pair pair;
    // The board's history, put back before each turn: a turn's run adds its snapshot to it.
    std::string history = {};
  };
  std::vector<Goal> goals;
  auto goal = [&](int logs, const char* label, const Command& reference, const char* refName,
                  double target) {
    goals.push_back(
        {std::string("run, 8.3 board, ") + label + " logs",
         &report,
         &reference,
         refName,
         target,
         std::unique_ptr<bench::ScratchDirectory>(new bench::ScratchDirectory(makeBoard(logs))),
         {}});
  };
  goal(20, "20", leastWork, "least work", 1.25);
  goal(1000, "1,000", leastWork, "least work", 1.20);
  goal(15000, "15,000", leastWork, "least work", 1.15);
  goal(15000, "15,000", peer, "find peer", 0.80);
  // The ranking by growth over a year of daily history at 200 logs, against the same board's
  // run by size.
  const Command byYear{{kDoorrpt, "--days", "365"}, withEnv({"COMSPEC=" + kDoscmd})};
  goals.push_back(
      {"--days 365, 200 logs (73,000 lines)",
       &byYear,
       &report,
       "by size",
       1.50,
       std::unique_ptr<bench::ScratchDirectory>(new bench::ScratchDirectory(makeBoard(200))),
       {},
       historyText(200, 365)});
  const int turns = 11 * repeat;
  for (int turn = 0; turn < turns; ++turn) {
    for (Goal& g : goals) {
      if (!g.history.empty()) writeHistory(g.board->path(), g.history);
      g.pair.a.push_back(run(g.run->argv, g.run->env, g.board->path()));
      g.pair.b.push_back(run(g.reference->argv, g.reference->env, g.board->path()));
    }
  }
  std::printf("The goals, %d turns of all of them:\n", turns);
  for (const Goal& g : goals) ratioRow(g.what, g.pair, g.refName, g.goal);
  std::printf("\n");
  std::fflush(stdout);
  goals.clear();
  if (goalsOnly) return 0;

  // The same runs on other boards, and against other references.
  struct Size {
    int logs;
    int times;
    const char* label;
  };
  const Size sizes[] = {{20, 7, "20"}, {1000, 5, "1,000"}, {15000, 5, "15,000"}};
  Pair longNamed[3], linked[3];
  for (int i = 0; i < 3; ++i) {
    const int times = sizes[i].times * repeat;
    {
      const bench::ScratchDirectory board = makeBoard(sizes[i].logs, true);
      longNamed[i] = measure(times, report, leastWork, board.path());
    }
    const LinkedBoard board(sizes[i].logs);
    linked[i] = measure(times, report, leastWork, board.path());
  }
  Pair floor20, floor20Least, ls15000;
  {
    const bench::ScratchDirectory board = makeBoard(20);
    floor20 = measure(sizes[0].times * repeat, report, starts, board.path());
    floor20Least = measure(sizes[0].times * repeat, leastWork, starts, board.path());
  }
  {
    const bench::ScratchDirectory board = makeBoard(15000);
    ls15000 = measure(sizes[2].times * repeat, report, lsLong, board.path());
  }

  Pair dir = measure(5 * repeat, dirAll, lsLong,
                     makeBigDirectory(100000, "d%05d.log", "activity_log_%05d.txt").path());
  Pair dirMillion = measure(3 * repeat, dirLogs, dirAll,
                            makeBigDirectory(1000000, "d%06d.log", "activity_log_%06d.txt").path());

  // The ranking by growth against the same run by size, on a board with its history: a week
  // and a year of daily runs of 200 doors, and a month of 15,000 doors.
  struct Period {
    const char* what;
    int logs;
    int days;
    int times;
  };
  const Period periods[] = {{"200 logs, --days 7 (1,400 lines)", 200, 7, 7},
                            {"200 logs, --days 365 (73,000 lines)", 200, 365, 7},
                            {"15,000 logs, --days 30 (450,000 l.)", 15000, 30, 3}};
  Pair periodRuns[3];
  for (int i = 0; i < 3; ++i) {
    const bench::ScratchDirectory board = makeBoard(periods[i].logs);
    writeHistory(board.path(), historyText(periods[i].logs, periods[i].days));
    const Command byGrowth{{kDoorrpt, "--days", std::to_string(periods[i].days)},
                           withEnv({"COMSPEC=" + kDoscmd})};
    periodRuns[i] = measure(periods[i].times * repeat, byGrowth, report, board.path());
  }

  TickWork work20 = tickWork(20, 5 * repeat);
  TickWork work1000 = tickWork(1000, 5 * repeat);
  const double tickMs = 65536.0 / 1193180.0 * 1e3;

  for (int i = 0; i < 3; ++i) {
    ratioRow(std::string("run, long-named board, ") + sizes[i].label + " logs", longNamed[i],
             "least work");
    ratioRow(std::string("run, linked board, ") + sizes[i].label + " logs", linked[i],
             "least work");
  }
  std::printf("%-38s %9.2f ms  %-13s %9.2f ms\n", "least work alone, 8.3 board, 20 logs",
              floor20Least.cpuA() - floor20Least.cpuB(), "four starts", floor20Least.cpuB());
  ratioRow("run, 8.3 board, 20 logs", floor20, "four starts", 2.0);
  ratioRow("run, 8.3 board, 15,000 logs", ls15000, "ls -l", 0.8);
  row("DIR of 100,000 entries: CPU", dir.cpuA(), "ms", "ls -l", dir.cpuB(), 0.6);
  row("DIR of 100,000 entries: peak RSS", dir.rssA(), "MB", "ls -l", dir.rssB(), 1.0);
  ratioRow("dir *.log of 1,000,000 entries: CPU", dirMillion, "dir", 0.6);
  row("dir *.log of 1,000,000: peak RSS", dirMillion.rssA(), "MB", "82 MB", 82.0, 1.0);
  std::printf("%-38s %9.2f MB\n", "dir of 1,000,000 entries: peak RSS", dirMillion.rssB());
  for (int i = 0; i < 3; ++i) {
    const std::string what = std::string(periods[i].what) + ": CPU";
    if (i < 2)
      ratioRow(what, periodRuns[i], "by size", 1.5);
    else
      std::printf("%-38s %9.2f ms  %-13s %9.2f ms  %6.2f x\n", what.c_str(), periodRuns[i].cpuA(),
                  "by size", periodRuns[i].cpuB(), median(periodRuns[i].ratios()));
  }
  for (auto [logs, w] : {std::pair{"20", work20}, std::pair{"1,000", work1000}}) {
    std::string first = std::string("work in first tick, ") + logs + " logs";
    std::string second = std::string("work after 1st pause, ") + logs + " logs";
    row(first.c_str(), w.firstMs, "ms", "one tick", tickMs, 1.0);
    std::printf("%-38s %9.2f ms (worst)\n", "", w.firstWorstMs);
    row(second.c_str(), w.secondMs, "ms", "one tick", tickMs, 1.0);
    std::printf("%-38s %9.2f ms (worst)\n", "", w.secondWorstMs);
  }
  return 0;
}
