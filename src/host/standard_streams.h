// The process's standard descriptors 0, 1 and 2: kept open for the whole run, and the one line
// a run reports on standard error. Through the Syscalls seam.
#pragma once

#include <string_view>

#include "host/syscalls.h"

namespace host {

// Opens /dev/null on each of 0, 1 and 2 that is closed at the start, so that no file the run
// opens later takes one of their numbers (and a child or a report meant for standard error
// never writes into a bulletin or the listing).
void reserveStandardStreams(Syscalls& sys = realSyscalls());

// Writes `line` and a line end to standard error in one write; a failure is not reported.
void reportOnStandardError(std::string_view line, Syscalls& sys = realSyscalls());

}  // namespace host
