// The process's way out on a fatal signal, and its stops and continues under job control.
//
// Fatal signals are those whose default action ends the process: SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, the real-time
// signals and the rest, and the core-dumping SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
// SIGSYS. A fatal signal that was ignored when the process started stays ignored (a job started
// under nohup). SIGXFSZ is ignored from the start, so that a file-size limit shows as EFBIG on the
// write. On any other fatal signal, in this order:
//  1. the child being waited for (watchChild) gets the same signal and is waited for to its
//     end, so that no child outlives the run;
//  2. every cleanup hook runs (the terminal's settings given back, temporary files removed),
//     then the last hooks (what only the screen shows);
//  3. a handler that was in place before ours (a sanitizer's) gets the signal;
//  4. the process ends by the same signal, its default action: a core dump still happens.
// A SIGPIPE that arrives while writeInProgress is set is the report of the write in progress
// that its reader went away: it is not fatal, and the write fails with EPIPE.
//
// SIGTSTP runs the suspend hooks before the process stops. SIGCONT, the return from a stop and
// SIGTTOU (the terminal refusing a change from the background) run the resume hooks.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <atomic>

namespace host {

// A hook runs inside a signal handler: it may only make async-signal-safe calls.
using SignalHook = void (*)();

// Installs the handlers once; later calls do nothing.
void installFatalSignalHandlers();
// Whether installFatalSignalHandlers has run in this process.
bool fatalSignalHandlersInstalled();

// The signals a child this process starts must begin with the default course for: those whose
// course this process changed for itself (its handlers, and SIGXFSZ, which it may ignore
// already), never one it was left ignoring. Naming them spares the child a query of every other
// signal before its program starts.
sigset_t signalsToDefaultInChild();

// A child started in this process's memory (it shares it until its program is loaded, as a
// vfork does): true before it is started, false once it has loaded its program or ended, both
// under FatalSignalsHeld; threads may start children at once. A handler of ours that runs in
// such a child meanwhile (a signal let through by the mask the child's program begins with)
// touches nothing the parent owns: the child takes the signal's default course, as it would
// once its program is loaded. The child must give SIGXFSZ its default course itself: loading
// a program gives it to every handled signal, not to an ignored one.
void noteChildStarting(bool starting);

// Hooks run in the order added. At most 8 of each kind; adding the same hook twice adds it once.
void addFatalSignalHook(SignalHook hook);
// In a fatal signal's hooks: the signal that is ending the process (0 before any).
int fatalSignalNumber();
// Run after every fatal signal hook, whenever added: for what may be lost without harm.
void addLastFatalSignalHook(SignalHook hook);
void addSuspendHook(SignalHook hook);
void addResumeHook(SignalHook hook);

// Set around a write(2) that may meet a pipe without a reader; costs one relaxed store on each
// side of the call.
extern std::atomic<bool> writeInProgress;

// Holds back every fatal signal (and the job-control ones) while it lives, for work that must
// not be cut in two: a signal that comes meanwhile is delivered when the object goes. One made
// while another lives on the same thread finds them held already and changes nothing.
class FatalSignalsHeld {
 public:
  FatalSignalsHeld();
  ~FatalSignalsHeld();
  FatalSignalsHeld(const FatalSignalsHeld&) = delete;
  FatalSignalsHeld& operator=(const FatalSignalsHeld&) = delete;
  // The signal mask as it was before: what a child started meanwhile should begin with.
  const sigset_t& before() const { return saved_; }

 private:
  sigset_t saved_;
};

// The child that a fatal signal is passed on to; with `group`, the child leads a process group
// of its own and the signal goes to that whole group. Set it while FatalSignalsHeld is in force
// (between the child's start and the record no signal may slip through) and clear it the same
// way before the child is reaped (a reaped child's number may be given to another process).
void watchChild(pid_t pid, bool group = false);
void forgetChild();

}  // namespace host
