// The process's way out on a fatal signal: SIGINT, SIGTERM, SIGHUP and SIGQUIT run every
// registered cleanup hook and then end the process by the same signal, its default course.
// SIGTSTP runs the suspend hooks before stopping; SIGCONT runs the resume hooks.
#pragma once

namespace platform {

// A hook runs inside a signal handler: it may only make async-signal-safe calls.
using SignalHook = void (*)();

// Installs the handlers once; later calls do nothing. SIGXFSZ is ignored from here on, so that
// a file-size limit shows as EFBIG on the write.
void installFatalSignalHandlers();

// Hooks run in the order added. At most 8 of each kind; adding the same hook twice adds it once.
void addFatalSignalHook(SignalHook hook);
void addSuspendHook(SignalHook hook);
void addResumeHook(SignalHook hook);

}  // namespace platform
