// The report run: the program's whole control flow, one straight sequence of steps from the
// start-up of the run-time services to the end of the run.
#pragma once

#include "report/door_table.h"
#include "runtime/run_end.h"

namespace doorrpt {

// The report itself, between the banner and the display of the bulletins: the scan into
// `table` (in place and empty), the ranking, and both bulletins written and closed. The
// listing file stays; channel 1 is closed before the bulletins are opened.
void makeBulletins(Shell& shell, ChannelTable& channels, DoorTable& table);

// Runs the report once in the current directory. Returns the exit status: 0 after a completed
// run, the failure code after a failed one (whose message is then on the screen).
int runReport(Services& services);

}  // namespace doorrpt
