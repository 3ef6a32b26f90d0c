// The process's standard descriptors 0, 1 and 2: kept open for the whole run, the one line a
// run reports on standard error (both through the Syscalls seam), and the lines an interpreter
// reads from standard input.
#pragma once

#include <string>
#include <string_view>

#include "host/syscalls.h"

namespace host {

// Opens /dev/null on each of 0, 1 and 2 that is closed at the start, so that no file the run
// opens later takes one of their numbers (and a child or a report meant for standard error
// never writes into a bulletin or the listing).
void reserveStandardStreams(Syscalls& sys);

// Writes `line` and a line end to standard error in one write; a failure is not reported.
void reportOnStandardError(Syscalls& sys, std::string_view line);

// The next line of standard input without its line feed, into `line`; false at the end of the
// input when no byte is left. Read through the C library's buffer of standard input (not
// iostreams, whose start-up every run of the interpreter would pay).
bool readStandardInputLine(std::string& line);

}  // namespace host
