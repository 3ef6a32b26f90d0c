#include "host/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "host/fatal_signals.h"
#include "host/terminal.h"

extern char** environ;

namespace host {

namespace {

// The child's descriptors 0, 1 and 2: copies of the terminal the run draws on; without one,
// /dev/null, and for 2 the run's own standard error unless that is the terminal the run may not
// draw on (a run in the background).
void giveStandardStreams(posix_spawn_file_actions_t& actions, const Terminal& terminal) {
  if (int fd = terminal.fdForChild(); fd >= 0) {
    for (int to = 0; to <= 2; ++to) posix_spawn_file_actions_adddup2(&actions, fd, to);
    return;
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (terminal.standardErrorIsTerminal()) posix_spawn_file_actions_adddup2(&actions, 1, 2);
}

}  // namespace

int SpawnProcessRunner::run(const std::vector<std::string>& argv) {
  if (argv.empty()) return ENOENT;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  giveStandardStreams(actions, terminal_);

  pid_t pid = 0;
  int err = 0;
  {
    // No fatal signal between the start and the record of the child: it would be missed.
    FatalSignalsHeld held;
    // The child starts with the signal mask we had, and with the default course for the
    // signals this process handles or ignores for itself.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults = signalsToDefaultInChild();
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &held.before());
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    err = posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (err == 0) watchChild(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return err;

  // Waited for without being reaped, so that the child is forgotten by the signal handling
  // while its number is still its own.
  siginfo_t info;
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR) break;
  }
  {
    FatalSignalsHeld held;
    forgetChild();
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    lastEnd_ =
        WIFSIGNALED(status) ? ChildEnd{0, WTERMSIG(status)} : ChildEnd{WEXITSTATUS(status), 0};
  }
  return 0;
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

}  // namespace host
