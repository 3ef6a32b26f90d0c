// The report run: the program's whole control flow, one straight sequence of steps from the
// start-up of the run-time services to the end of the run.
#pragma once

#include "runtime/run_end.h"

namespace doorrpt {

// Runs the report once in the current directory. Returns the exit status: 0 after a completed
// run, the failure code after a failed one (whose message is then on the screen).
int runReport(Services& services);

}  // namespace doorrpt
