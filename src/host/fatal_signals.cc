#include "host/fatal_signals.h"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace host {

std::atomic<bool> writeInProgress{false};

namespace {

constexpr int kMaxHooks = 8;

struct HookList {
  std::atomic<SignalHook> hooks[kMaxHooks] = {};
  std::atomic<int> count{0};

  void add(SignalHook hook) {
    int n = count.load();
    for (int i = 0; i < n; ++i)
      if (hooks[i].load() == hook) return;
    if (n < kMaxHooks) {
      hooks[n].store(hook);
      count.store(n + 1);
    }
  }
  void runAll() {
    int n = count.load();
    for (int i = 0; i < n; ++i)
      if (SignalHook h = hooks[i].load()) h();
  }
};

HookList fatalHooks;
HookList lastFatalHooks;
HookList suspendHooks;
HookList resumeHooks;
std::atomic<bool> installed{false};
std::atomic<pid_t> watchedChild{0};
std::atomic<int> endingSignal{0};
std::atomic<bool> watchedGroup{false};

// Signals whose default action ends the process (SIGXFSZ apart, which is ignored); the
// real-time signals are added at run time.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The handlers that were in place before ours, by signal number.
struct sigaction previous[NSIG];

// Every signal a handler of ours takes, blocked while any of them runs so that none nests.
// Made once, before the first handler is installed (a handler reinstalling itself finds it
// made and takes no lock).
const sigset_t& ourSignals() {
  static const sigset_t set = [] {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : kEndingSignals) sigaddset(&s, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&s, sig);
    for (int sig : {SIGTSTP, SIGCONT, SIGTTOU}) sigaddset(&s, sig);
    return s;
  }();
  return set;
}

// The signals whose course this process changed for itself: those it handles and SIGXFSZ.
// Written only by installFatalSignalHandlers.
sigset_t changedSignals;

void install(int sig, void (*handler)(int, siginfo_t*, void*), bool restart);

// How many children are being started in this process's memory (noteChildStarting; threads may
// start theirs at once), and the process they are started from.
std::atomic<int> childrenStarting{0};
std::atomic<pid_t> startingFrom{0};

// Whether this handler runs in a child that is being started in the parent's memory; if so the
// signal has taken its default course there (its end, or a stop it has come back from), by
// calls that write no memory of the parent's.
bool takenInStartingChild(int sig) {
  if (childrenStarting.load() == 0) return false;
  const auto self = static_cast<pid_t>(::syscall(SYS_getpid));
  if (self == startingFrom.load()) return false;
  struct sigaction course = {};
  course.sa_handler = SIG_DFL;
  sigaction(sig, &course, nullptr);  // the child's own table: the parent's is not shared
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::syscall(SYS_kill, self, sig);
  return true;
}

void passOnToChild(int sig) {
  pid_t child = watchedChild.exchange(0);
  if (child <= 0) return;
  const pid_t to = watchedGroup.load() ? -child : child;
  kill(to, sig);
  kill(to, SIGCONT);  // a stopped child would hold a signal it handles, and us, for ever
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

void onFatal(int sig, siginfo_t* info, void* context) {
  if (takenInStartingChild(sig)) return;
  if (sig == SIGPIPE && writeInProgress.load(std::memory_order_relaxed)) return;
  int saved = errno;
  passOnToChild(sig);
  endingSignal.store(sig);
  fatalHooks.runAll();
  lastFatalHooks.runAll();
  const struct sigaction& before = previous[sig];
  if (before.sa_flags & SA_SIGINFO) {
    if (before.sa_sigaction) before.sa_sigaction(sig, info, context);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(sig);
  }
  // Die by the same signal: default action, unblocked, raised again.
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  errno = saved;
}

void onStop(int sig, siginfo_t*, void*) {
  if (takenInStartingChild(sig)) return;
  int saved = errno;
  suspendHooks.runAll();
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Running again: continued, or never stopped at all (the kernel drops a stop sent to an
  // orphaned process group). Either way the run looks at its terminal again now.
  install(SIGTSTP, onStop, true);
  resumeHooks.runAll();
  errno = saved;
}

void onContinue(int sig, siginfo_t*, void*) {
  if (takenInStartingChild(sig)) return;
  int saved = errno;
  resumeHooks.runAll();
  errno = saved;
}

struct sigaction actionOf(void (*handler)(int, siginfo_t*, void*), bool restart) {
  struct sigaction sa = {};
  sa.sa_sigaction = handler;
  sa.sa_mask = ourSignals();
  sa.sa_flags = SA_SIGINFO | (restart ? SA_RESTART : 0);
  return sa;
}

void install(int sig, void (*handler)(int, siginfo_t*, void*), bool restart) {
  struct sigaction sa = actionOf(handler, restart);
  sigaction(sig, &sa, nullptr);
}

// A signal the parent left ignored stays ignored; SIGCONT is always taken (ignoring it does not
// keep the process from being continued). One call per signal in the common case: the handler
// goes in and the course it replaces comes back; an ignored one is put back at once. The caller
// holds our signals meanwhile, and putting SIG_IGN back drops one that came in between.
void handle(int sig, void (*handler)(int, siginfo_t*, void*), bool restart = true) {
  struct sigaction sa = actionOf(handler, restart);
  struct sigaction old = {};
  if (sigaction(sig, &sa, &old) != 0) return;
  if (old.sa_handler == SIG_IGN && sig != SIGCONT) {
    sigaction(sig, &old, nullptr);
    return;
  }
  // Only a course that calls something is kept: the table's zeros are SIG_DFL, and a start
  // where every course is the default writes none of its pages.
  if (sig < NSIG && old.sa_handler != SIG_DFL) previous[sig] = old;
  sigaddset(&changedSignals, sig);
}

}  // namespace

void installFatalSignalHandlers() {
  if (installed.exchange(true)) return;
  FatalSignalsHeld held;
  sigemptyset(&changedSignals);
  signal(SIGXFSZ, SIG_IGN);
  sigaddset(&changedSignals, SIGXFSZ);
  for (int sig : kEndingSignals) handle(sig, onFatal);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle(sig, onFatal);
  handle(SIGTSTP, onStop);
  handle(SIGCONT, onContinue);
  // Not restarted: a terminal change refused from the background must come back as EINTR (a
  // restart would be refused again, for ever); the resume hooks have let the terminal go by then.
  handle(SIGTTOU, onContinue, false);
}

bool fatalSignalHandlersInstalled() {
  return installed.load(std::memory_order_relaxed);
}

sigset_t signalsToDefaultInChild() {
  if (fatalSignalHandlersInstalled()) return changedSignals;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGXFSZ);
  return set;
}

void noteChildStarting(bool starting) {
  if (!starting) {
    childrenStarting.fetch_sub(1);
    return;
  }
  startingFrom.store(static_cast<pid_t>(::syscall(SYS_getpid)));
  childrenStarting.fetch_add(1);
}

int fatalSignalNumber() {
  return endingSignal.load();
}

void addFatalSignalHook(SignalHook hook) {
  fatalHooks.add(hook);
}
void addLastFatalSignalHook(SignalHook hook) {
  lastFatalHooks.add(hook);
}
void addSuspendHook(SignalHook hook) {
  suspendHooks.add(hook);
}
void addResumeHook(SignalHook hook) {
  resumeHooks.add(hook);
}

namespace {

// How many FatalSignalsHeld live on this thread, and the mask the outermost one found.
thread_local int heldDepth = 0;
thread_local sigset_t heldFrom;

}  // namespace

FatalSignalsHeld::FatalSignalsHeld() {
  if (heldDepth++ > 0) {
    // The mask in force now: the outermost one's, with our signals held.
    sigorset(&saved_, &heldFrom, &ourSignals());
    return;
  }
  sigprocmask(SIG_BLOCK, &ourSignals(), &saved_);
  heldFrom = saved_;
}

FatalSignalsHeld::~FatalSignalsHeld() {
  if (--heldDepth > 0) return;
  sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

void watchChild(pid_t pid, bool group) {
  watchedGroup.store(group);
  watchedChild.store(pid);
}

void forgetChild() {
  watchedChild.store(0);
}

}  // namespace host
