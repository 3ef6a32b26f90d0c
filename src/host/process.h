// Child processes: a program run by its path with our environment and current directory,
// waited for to its end; its standard input, output and error are the terminal the run draws
// on while the run has it in the foreground, and there the wait has no bound (the sysop can
// press Ctrl-C). Otherwise (no terminal to draw on, started or continued in the background)
// its input and output are /dev/null, so that a child never writes into doorrpt's own output,
// and its standard error is doorrpt's own, so that what it complains of reaches whoever reads
// doorrpt's (cron's mail); /dev/null when that is the terminal, which a run in the background
// leaves alone. Such a child leads a process group of its own and is waited for at most the
// runner's bound: past it, the group gets SIGTERM, then SIGKILL, so that a listing on a hung
// mount or a script that never ends cannot hold an unattended run for ever.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "host/bounded_wait.h"
#include "host/file_failure.h"

namespace host {

// How a child ended: its exit status, or the signal that ended it.
struct ChildEnd {
  int status = 0;
  int signal = 0;
  int endedAfter = 0;  // not 0: the seconds of the bound past which the runner ended it
  bool succeeded() const { return status == 0 && signal == 0 && endedAfter == 0; }
};

class Terminal;

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs argv[0] with `argv` and waits for it: a path with a slash as it stands, a name without
  // one looked up on PATH as a shell looks up a command (execvp(3)). Returns once the child has
  // ended, whatever its status, or fails with the errno that kept it from being loaded.
  virtual FileFailure run(const std::vector<std::string>& argv) = 0;
  // How the child of the last run that did not fail ended.
  ChildEnd lastEnd() const { return lastEnd_; }

 protected:
  ChildEnd lastEnd_;
};

// A fatal signal that comes while the child runs is passed on to it (see fatal_signals.h).
class SpawnProcessRunner final : public ProcessRunner {
 public:
  // The most bytes of the children's standard error that an error copy keeps.
  static constexpr size_t kErrorCopyLimit = 64 * 1024;

  // `terminal` must outlive the runner. With `errorCopy`, each child's standard error is a
  // pipe that the runner reads while it waits: every byte goes on at once to where it would
  // have gone without the pipe, and the first kErrorCopyLimit bytes of all the children are
  // also appended to *errorCopy. The pipe is read until the child has ended and then only for
  // what it holds: a process the child left behind cannot make the run wait, and what it
  // writes later is lost.
  // `waitSeconds` bounds the wait for a child that has no terminal.
  explicit SpawnProcessRunner(const Terminal& terminal, std::string* errorCopy = nullptr,
                              int waitSeconds = kDefaultWaitSeconds);
  FileFailure run(const std::vector<std::string>& argv) override;

 private:
  // Relays until the child ends, or until `bound` (where there is one) passes.
  void relayErrors(pid_t pid, int from, int to, WaitBound* bound);

  const Terminal& terminal_;
  std::string* errorCopy_;
  int waitSeconds_;
};

// The process's environment, as "NAME=value" entries in their order.
std::vector<std::string> currentEnvironment();

// The path of program `name` installed with this one: in this program's own directory, or else
// the first on PATH; empty when there is none this user may run.
std::string companionProgram(const std::string& name);

}  // namespace host
