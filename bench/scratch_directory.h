// ScratchDirectory owns a directory made afresh under the system's temporary folder for a
// benchmark's files: made when it is constructed, removed with everything in it when it is
// destroyed. A function-local static one is made on first use and removed when the benchmark
// program exits.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace bench {

class ScratchDirectory {
 public:
  // The name begins with `stem`; mkdtemp completes it. A benchmark without its directory
  // measures nothing, so a failure aborts.
  explicit ScratchDirectory(const std::string& stem) {
    std::string name = (std::filesystem::temp_directory_path() / (stem + "XXXXXX")).string();
    if (!::mkdtemp(name.data())) {
      std::perror("cannot make a scratch directory");
      std::abort();
    }
    path_ = name;
  }

  // Made, then filled by `fill(path())` before anyone else sees it.
  template <class Fill>
  ScratchDirectory(const std::string& stem, Fill&& fill) : ScratchDirectory(stem) {
    std::forward<Fill>(fill)(path_);
  }

  // Named by `stem` and six digits, not by mkdtemp's letters: the letters of the name are the
  // stem's alone, for a benchmark whose cost depends on how they are written (a DOS name's
  // spellings).
  struct Digits {};
  ScratchDirectory(const std::string& stem, Digits) {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (unsigned n = static_cast<unsigned>(::getpid()) * 7919u;; ++n) {
      char digits[8];
      std::snprintf(digits, sizeof digits, "%06u", n % 1000000u);
      const std::filesystem::path p = base / (stem + digits);
      if (::mkdir(p.c_str(), 0700) == 0) {
        path_ = p;
        return;
      }
      if (errno != EEXIST) {
        std::perror("cannot make a scratch directory");
        std::abort();
      }
    }
  }
  template <class Fill>
  ScratchDirectory(const std::string& stem, Digits digits, Fill&& fill)
      : ScratchDirectory(stem, digits) {
    std::forward<Fill>(fill)(path_);
  }

  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace bench
