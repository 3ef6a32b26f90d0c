// The way out on a fatal signal: the hooks run, then the process ends by that same signal; a
// signal held back waits for the end of the work it must not cut; an ignored one stays ignored.
#include "host/fatal_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/fakes.h"

namespace {

int gHookPipe = -1;

void hook() {
  [[maybe_unused]] ssize_t n = ::write(gHookPipe, "h", 1);
}

// A process that stands for a child being started in our memory raises `sig` and then ends
// with 0: 1 when it ended by `sig`, 2 when it ended with 0 (after a stop it is continued from,
// or none where the kernel drops a stop sent to an orphaned process group), 3 otherwise. The
// hooks must not run in it.
int raisedInStartingChild(int sig) {
  host::addSuspendHook(hook);
  host::addResumeHook(hook);
  host::noteChildStarting(true);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::raise(sig);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    ::kill(pid, SIGCONT);
    ::waitpid(pid, &status, 0);
  }
  host::noteChildStarting(false);
  if (WIFSIGNALED(status) && WTERMSIG(status) == sig) return 1;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 2;
  return 3;
}

TEST(FatalSignals, HooksRunAndTheProcessEndsByTheSignal) {
  const struct Case {
    const char* what;
    int (*body)();
    int status;
    const char* written;  // to the pipe, in order: "h" by the hook, "w" by the body
  } cases[] = {
      {"a signal",
       [] {
         ::raise(SIGTERM);
         return 0;
       },
       128 + SIGTERM, "h"},
      {"a signal held back until the work is done",
       [] {
         {
           host::FatalSignalsHeld held;
           ::raise(SIGHUP);
           [[maybe_unused]] ssize_t n = ::write(gHookPipe, "w", 1);
         }
         return 0;
       },
       128 + SIGHUP, "wh"},
      {"a fatal signal in a child being started: its default course, no hook",
       [] { return raisedInStartingChild(SIGTERM); }, 1, ""},
      {"a stop in a child being started: its default course, no hook",
       [] { return raisedInStartingChild(SIGTSTP); }, 2, ""},
      {"a signal ignored from the start",
       [] {
         ::raise(SIGUSR1);
         return 0;
       },
       0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const int status = testing_support::inChild([&] {
      ::signal(SIGUSR1, SIG_IGN);  // as nohup leaves a signal
      gHookPipe = fds[1];
      host::installFatalSignalHandlers();
      host::addFatalSignalHook(hook);
      return c.body();
    });
    ::close(fds[1]);
    char buffer[8] = {};
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    ::close(fds[0]);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0), c.written);
  }
}

}  // namespace
