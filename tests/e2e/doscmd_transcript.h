// A scratch directory with files of fixed content and modification time, and runs of the real
// doscmd in it (TZ=UTC), with standard output, standard error and the exit status caught.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace doscmd_test {

namespace fs = std::filesystem;

// Seconds since the epoch of a UTC date and time.
inline time_t utc(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return timegm(&tm);
}

// One entry of a scratch directory. A name ending in '/' is a directory.
struct ScratchFile {
  std::string name;
  std::string content;
  time_t mtime = utc(1996, 1, 2, 21, 2);
};

inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void setMtime(const fs::path& p, time_t t) {
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;
};

class ScratchDir {
 public:
  ScratchDir() {
    // A valid 8.3 name: a long one would be shown by an alias whose number depends on the
    // other scratch directories that tests running at the same time have made.
    std::string tmpl = (fs::temp_directory_path() / "dcXXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

  // Directories get their times after their contents are made.
  void create(const std::vector<ScratchFile>& files) {
    for (const ScratchFile& f : files) {
      if (f.name.ends_with('/')) {
        fs::create_directories(path_ / f.name);
      } else {
        fs::create_directories((path_ / f.name).parent_path());
        std::ofstream(path_ / f.name, std::ios::binary) << f.content;
      }
    }
    for (auto it = files.rbegin(); it != files.rend(); ++it) setMtime(path_ / it->name, it->mtime);
  }

  // Runs DOSCMD_BIN with `args` in `dir` (below the scratch directory), standard input from
  // `input` (a file's bytes; /dev/null when empty).
  RunResult run(const std::vector<std::string>& args, const std::string& dir = "",
                const std::string& input = "") const {
    fs::path io = path_.string() + ".io";
    fs::create_directories(io);
    std::ofstream(io / "in", std::ios::binary) << input;
    pid_t pid = ::fork();
    if (pid == 0) {
      std::string cwd = (path_ / dir).string();
      if (::chdir(cwd.c_str()) != 0) _exit(126);
      int in = ::open((io / "in").c_str(), O_RDONLY);
      int out = ::open((io / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = ::open((io / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::setenv("TZ", "UTC", 1);
      std::vector<char*> argv;
      std::string bin = DOSCMD_BIN;
      argv.push_back(bin.data());
      std::vector<std::string> copy = args;
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(bin.c_str(), argv.data());
      _exit(127);
    }
    RunResult r;
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = readFile(io / "out");
    r.err = readFile(io / "err");
    std::error_code ec;
    fs::remove_all(io, ec);
    return r;
  }

 private:
  fs::path path_;
};

// The folder below `scratch` that a run in `dir` works in, as the run names it.
inline std::string folderOf(const ScratchDir& scratch, const std::string& dir = "") {
  return dir.empty() ? scratch.path().string() : (scratch.path() / dir).string();
}

}  // namespace doscmd_test
