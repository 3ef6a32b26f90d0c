#include "host/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "host/fatal_signals.h"
#include "host/terminal.h"

extern char** environ;

namespace host {

namespace {

// What the child does with its descriptors before its program is loaded, in order: descriptor
// `to` made a copy of `from`, or (`from` -1) opened on `path`.
struct StreamStep {
  int to;
  int from;
  const char* path;
  int flags;
};

struct StreamSteps {
  StreamStep steps[4];
  int count = 0;
  void copy(int from, int to) { steps[count++] = {to, from, nullptr, 0}; }
  void open(int to, const char* path, int flags) { steps[count++] = {to, -1, path, flags}; }
};

// The child's descriptors 0, 1 and 2: copies of the terminal the run draws on; without one,
// /dev/null, and for 2 the run's own standard error unless that is the terminal the run may not
// draw on (a run in the background). With `errorPipe`, 2 is that pipe instead. Returns where
// 2 would have gone: a descriptor of this process, or -1 for /dev/null.
int giveStandardStreams(StreamSteps& steps, const Terminal& terminal, int errorPipe) {
  int errors = 2;
  if (int fd = terminal.fdForChild(); fd >= 0) {
    for (int to = 0; to <= 2; ++to) steps.copy(fd, to);
    errors = fd;
  } else {
    steps.open(0, "/dev/null", O_RDONLY);
    steps.open(1, "/dev/null", O_WRONLY);
    if (terminal.standardErrorIsTerminal()) {
      steps.copy(1, 2);
      errors = -1;
    }
  }
  if (errorPipe >= 0) steps.copy(errorPipe, 2);
  return errors;
}

// A child started by its path: what it is to do before it loads its program, and what it tells
// the parent (it runs in the parent's memory until then).
struct ChildStart {
  const char* program;
  char* const* argv;
  const StreamSteps* streams;
  const sigset_t* mask;  // the signal mask its program begins with
  bool newGroup;         // it leads a process group of its own
  int err = 0;           // why it could not load its program
};

// The child's side of startChild: the steps posix_spawn takes for the same attributes, in its
// order, without its query of every signal's course. Loading the program gives each handled
// signal its default course, and the handlers take it meanwhile (noteChildStarting); SIGXFSZ,
// which this process may ignore, is given it here. Not instrumented by the address sanitizer:
// it runs on a stack of the parent's that the sanitizer knows nothing of.
__attribute__((no_sanitize_address)) int childSide(void* arg) {
  ChildStart& c = *static_cast<ChildStart*>(arg);
  struct sigaction course = {};
  course.sa_handler = SIG_DFL;
  if (sigaction(SIGXFSZ, &course, nullptr) != 0) goto failed;
  if (c.newGroup && setpgid(0, 0) != 0) goto failed;
  for (int i = 0; i < c.streams->count; ++i) {
    const StreamStep& s = c.streams->steps[i];
    if (s.from < 0) {
      ::close(s.to);
      const int fd = ::open(s.path, s.flags);
      if (fd < 0) goto failed;
      if (fd != s.to) {
        if (::dup2(fd, s.to) < 0) goto failed;
        ::close(fd);
      }
    } else if (s.from == s.to) {
      // A descriptor given as itself stays open in the program.
      const int fdFlags = ::fcntl(s.to, F_GETFD);
      if (fdFlags < 0 || ::fcntl(s.to, F_SETFD, fdFlags & ~FD_CLOEXEC) < 0) goto failed;
    } else if (::dup2(s.from, s.to) < 0) {
      goto failed;
    }
  }
  if (sigprocmask(SIG_SETMASK, c.mask, nullptr) != 0) goto failed;
  ::execve(c.program, c.argv, environ);
failed:
  c.err = errno;
  ::syscall(SYS_exit_group, 127);
  return 127;
}

// Starts program `c.program` (a path) as posix_spawn would with the same streams, mask, group
// and default courses, in this process's memory until the program is loaded: the parent waits
// meanwhile, and learns the errno of a program that could not be loaded. Returns 0 and the
// child's number in `pid`, or the errno. The caller holds fatal signals.
int startChild(ChildStart& c, pid_t& pid) {
  // The child's stack, in a frame of the parent's that lives while the parent waits for the
  // child to load its program or end. Its pages are those the parent's deeper calls used.
  alignas(16) char stack[32 * 1024];
  noteChildStarting(true);
  pid = ::clone(childSide, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &c);
  const int err = pid < 0 ? errno : c.err;
  noteChildStarting(false);
  if (pid < 0) return err;
  if (err != 0) {
    // As posix_spawn does: a child that could not load its program is reaped here.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return err;
  }
  return 0;
}

// Every byte to `fd`, or false once a write fails. A reader of the run's standard error that
// went away fails the write (EPIPE) rather than ending the run, as it would have ended only
// the child.
bool passOn(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    writeInProgress.store(true, std::memory_order_relaxed);
    const ssize_t n = ::write(fd, bytes, count);
    writeInProgress.store(false, std::memory_order_relaxed);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// A pipe for a child's standard error, its ends closed in the child (which gets a copy of the
// writing end as 2), or both -1. The writing end blocks as a standard error does: a child that
// writes faster than its bytes are passed on must wait, not fail with EAGAIN. Only the reading
// end never waits.
void openErrorPipe(int (&ends)[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    ends[0] = ends[1] = -1;
  } else if (::fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    ends[0] = ends[1] = -1;
  }
}

// Whether child `pid` has ended (or cannot be waited for), without reaping it.
bool childEnded(pid_t pid) {
  siginfo_t info = {};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0)
    return errno != EINTR;
  return info.si_pid == pid;
}

// How long a child that outlived its bound is given after SIGTERM, and then after SIGKILL.
constexpr int kGraceSeconds = 2;

// Whether child `pid` has ended (it stays to be reaped) before `bound` passes: woken by its end
// through a process descriptor where the kernel gives one, otherwise looking again at each
// pause of the bound.
bool endsWithin(pid_t pid, WaitBound& bound) {
#ifdef SYS_pidfd_open
  const int child = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  const int child = -1;
#endif
  bool ended = false;
  if (child < 0) {
    while (!(ended = childEnded(pid)) && bound.pause()) {
    }
    return ended;
  }
  // The descriptor is readable as soon as the child has ended (at once for one that already
  // has), so it is watched before the child is looked at, and its end needs no other look.
  for (;;) {
    const int rest = bound.millisecondsLeft();
    struct pollfd watched = {child, POLLIN, 0};
    // Readable only once the child's whole thread group has ended: it is then there to reap.
    const bool readable = ::poll(&watched, 1, rest) > 0 && (watched.revents & POLLIN) != 0;
    if ((ended = readable || childEnded(pid)) || rest == 0) break;
  }
  ::close(child);
  return ended;
}

// A program named without a slash, looked up on PATH: posix_spawnp's own search, with the same
// streams, mask, group and default courses as startChild gives.
int spawnByName(pid_t& pid, char* const* argv, const StreamSteps& streams, const sigset_t& mask,
                bool newGroup) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int i = 0; i < streams.count; ++i) {
    const StreamStep& s = streams.steps[i];
    if (s.from < 0) {
      posix_spawn_file_actions_addopen(&actions, s.to, s.path, s.flags, 0);
    } else {
      posix_spawn_file_actions_adddup2(&actions, s.from, s.to);
    }
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults = signalsToDefaultInChild();
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &mask);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (newGroup) {
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);
  const int err = posix_spawnp(&pid, argv[0], &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return err;
}

}  // namespace

FileFailure SpawnProcessRunner::run(const std::vector<std::string>& argv) {
  if (argv.empty()) return {ENOENT, pc::IoOp::Open, {}};
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int errorPipe[2] = {-1, -1};
  if (errorCopy_) openErrorPipe(errorPipe);
  StreamSteps streams;
  const int errors = giveStandardStreams(streams, terminal_, errorPipe[0] >= 0 ? errorPipe[1] : -1);
  // Without a terminal nobody can end a child that hangs: its wait is bounded.
  const bool bounded = terminal_.fdForChild() < 0;
  std::optional<WaitBound> bound;
  if (bounded) bound.emplace(waitSeconds_);

  pid_t pid = 0;
  int err = 0;
  {
    // No fatal signal between the start and the record of the child: it would be missed.
    FatalSignalsHeld held;
    // The child starts with the signal mask we had, and with the default course for the
    // signals this process handles or ignores for itself.
    if (argv[0].find('/') != std::string::npos) {
      ChildStart start{args[0], args.data(), &streams, &held.before(), bounded};
      err = startChild(start, pid);
    } else {
      err = spawnByName(pid, args.data(), streams, held.before(), bounded);
    }
    if (err == 0) watchChild(pid, bounded);
  }
  if (errorPipe[0] >= 0) {
    ::close(errorPipe[1]);
    if (err == 0) relayErrors(pid, errorPipe[0], errors, bound ? &*bound : nullptr);
    ::close(errorPipe[0]);
  }
  if (err != 0) return {err, pc::IoOp::Open, argv[0]};

  // Waited for without being reaped, so that the child is forgotten by the signal handling
  // while its number is still its own.
  int endedAfter = 0;
  bool ended = true;
  if (!bounded) {
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
      if (errno != EINTR) break;
    }
  } else if (!endsWithin(pid, *bound)) {
    endedAfter = waitSeconds_ > 0 ? waitSeconds_ : 1;
    // The whole group: a script's own children too. A stopped one is woken to take it.
    for (int sig : {SIGTERM, SIGKILL}) {
      kill(-pid, sig);
      kill(-pid, SIGCONT);
      WaitBound grace(kGraceSeconds);
      if ((ended = endsWithin(pid, grace))) break;
    }
  }
  {
    FatalSignalsHeld held;
    forgetChild();
    // One that not even SIGKILL ends (a read of a hung mount the kernel will not cut short)
    // is left unreaped: the run goes on to its failure, and the child is the system's once
    // the run has ended.
    int status = 0;
    if (ended) {
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    lastEnd_ =
        WIFSIGNALED(status) ? ChildEnd{0, WTERMSIG(status)} : ChildEnd{WEXITSTATUS(status), 0};
    lastEnd_.endedAfter = endedAfter;
  }
  return {};
}

SpawnProcessRunner::SpawnProcessRunner(const Terminal& terminal, std::string* errorCopy,
                                       int waitSeconds)
    : terminal_(terminal), errorCopy_(errorCopy), waitSeconds_(waitSeconds) {
  // Room for the whole copy now: the relay then never allocates while a child runs.
  if (errorCopy_) errorCopy_->reserve(kErrorCopyLimit);
}

void SpawnProcessRunner::relayErrors(pid_t pid, int from, int to, WaitBound* bound) {
  // The child's end is watched through a process descriptor where the kernel gives one;
  // otherwise it is looked for whenever the pipe has been quiet for 50 ms.
#ifdef SYS_pidfd_open
  const int child = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  const int child = -1;
#endif
  char buffer[4096];
  bool ended = false;
  int left = 0;  // once the child has ended: the bytes the pipe held then, still to be read
  for (;;) {
    if (!ended) {
      int timeout = child >= 0 ? -1 : 50;
      if (bound) {
        const int rest = bound->millisecondsLeft();
        if (rest == 0) break;  // the child is ended by the run
        timeout = timeout < 0 ? rest : std::min(timeout, rest);
      }
      struct pollfd watched[2] = {{from, POLLIN, 0}, {child, POLLIN, 0}};
      ::poll(watched, 2, timeout);
      if (childEnded(pid)) {
        ended = true;
        if (::ioctl(from, FIONREAD, &left) != 0) left = 0;
      }
    }
    if (ended && left <= 0) break;
    const size_t want = ended ? std::min(sizeof buffer, static_cast<size_t>(left)) : sizeof buffer;
    const ssize_t n = ::read(from, buffer, want);
    if (n < 0 && (errno == EINTR || (errno == EAGAIN && !ended))) continue;
    if (n <= 0) break;  // every writer gone, or the pipe failed
    if (ended) left -= static_cast<int>(n);
    if (to >= 0 && !passOn(to, buffer, static_cast<size_t>(n))) to = -1;
    const size_t room = kErrorCopyLimit - std::min(kErrorCopyLimit, errorCopy_->size());
    errorCopy_->append(buffer, std::min(room, static_cast<size_t>(n)));
  }
  if (child >= 0) ::close(child);
}

std::string companionProgram(const std::string& name) {
  std::vector<std::string> places;
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    const std::string exe(self, static_cast<size_t>(n));
    places.push_back(exe.substr(0, exe.rfind('/')));
  }
  const char* path = ::getenv("PATH");
  for (std::string_view rest = path ? path : ""; !rest.empty();) {
    const size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (dir.starts_with('/')) places.emplace_back(dir);  // a path that stays true elsewhere
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  for (const std::string& dir : places) {
    const std::string candidate = dir + "/" + name;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

}  // namespace host
