// Child processes: a program run by its path with our environment, standard streams and
// current directory, waited for to its end.
#pragma once

#include <string>
#include <vector>

namespace platform {

// How a child ended: its exit status, or the signal that ended it.
struct ChildEnd {
  int status = 0;
  int signal = 0;
  bool succeeded() const { return status == 0 && signal == 0; }
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs argv[0] (no PATH search) with `argv` and waits for it. Returns 0 once the child has
  // ended, whatever its status, or the errno that kept it from being loaded.
  virtual int run(const std::vector<std::string>& argv) = 0;
  // How the child of the last run that returned 0 ended.
  ChildEnd lastEnd() const { return lastEnd_; }

 protected:
  ChildEnd lastEnd_;
};

class SpawnProcessRunner final : public ProcessRunner {
 public:
  int run(const std::vector<std::string>& argv) override;
};

// The process's environment, as "NAME=value" entries in their order.
std::vector<std::string> currentEnvironment();

}  // namespace platform
