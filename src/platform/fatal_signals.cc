#include "platform/fatal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {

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
HookList suspendHooks;
HookList resumeHooks;
std::atomic<bool> installed{false};

void install(int sig, void (*handler)(int));

void onFatal(int sig) {
  int saved = errno;
  fatalHooks.runAll();
  // Die by the same signal: default action, unblocked, raised again.
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  errno = saved;
}

void onStop(int) {
  int saved = errno;
  suspendHooks.runAll();
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Running again: continued, or never stopped at all (the kernel drops a stop sent to an
  // orphaned process group). Either way the run takes its terminal back now.
  install(SIGTSTP, onStop);
  resumeHooks.runAll();
  errno = saved;
}

void onContinue(int) {
  int saved = errno;
  resumeHooks.runAll();
  errno = saved;
}

void install(int sig, void (*handler)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGINT);
  sigaddset(&sa.sa_mask, SIGTERM);
  sigaddset(&sa.sa_mask, SIGHUP);
  sigaddset(&sa.sa_mask, SIGQUIT);
  sigaddset(&sa.sa_mask, SIGTSTP);
  sigaddset(&sa.sa_mask, SIGCONT);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

void handle(int sig, void (*handler)(int)) {
  struct sigaction old = {};
  sigaction(sig, nullptr, &old);
  // A signal the parent left ignored (a job started with nohup, say) stays ignored.
  if (old.sa_handler == SIG_IGN && sig != SIGCONT) return;
  install(sig, handler);
}

}  // namespace

void installFatalSignalHandlers() {
  if (installed.exchange(true)) return;
  signal(SIGXFSZ, SIG_IGN);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) handle(sig, onFatal);
  handle(SIGTSTP, onStop);
  handle(SIGCONT, onContinue);
}

void addFatalSignalHook(SignalHook hook) {
  fatalHooks.add(hook);
}
void addSuspendHook(SignalHook hook) {
  suspendHooks.add(hook);
}
void addResumeHook(SignalHook hook) {
  resumeHooks.add(hook);
}

}  // namespace platform
