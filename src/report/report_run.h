// The report run: the program's whole control flow, one straight sequence of steps from the
// start-up of the run-time services to the end of the run.
#pragma once

#include <string>

#include "report/door_table.h"
#include "report/period_ranking.h"
#include "report/run_log.h"
#include "runtime/run_end.h"

namespace doorrpt {

// The report itself, between the banner and the display of the bulletins: the scan into
// `table` (in place and empty), the ranking, and both bulletins written and closed. The
// listing file stays; channel 1 is closed before the bulletins are opened. With `colourCopy`,
// the colour bulletin's bytes are also appended there. With `period`, the ranking is by growth
// and the next history is put in place with the bulletins. Returns the number of entries
// scanned.
Row makeBulletins(Shell& shell, ChannelTable& channels, DoorTable& table,
                  std::string* colourCopy = nullptr, PeriodRanking* period = nullptr);

// A ranking by growth over the last `days` days; `clock` gives the run's time, read once the
// run holds its directory. With `forgetFuture`, the history's runs later than that time are
// dropped instead of failing the run (a clock that was ahead when they were made).
struct Period {
  int days;
  UtcSeconds (*clock)();
  bool forgetFuture = false;
};

// What a completed run (bulletins shown, cursor parked) writes besides the bulletins, each
// from what the run computed: the web page of its colour bulletin and ranking
// (report/html_page.h) and the feed of its whole ranking (report/json_feed.h), each to its host
// path when one is given (page first). Each is replaced only when complete, a new one readable
// by all; one that cannot be written fails the run as a bulletin would. `now` gives the time
// of the run they state (ISO 8601 with the zone).
struct Publishing {
  const std::string* pagePath = nullptr;
  const std::string* feedPath = nullptr;
  std::string (*now)() = nullptr;
};

// Runs the report once in the current directory, then writes what `publishing` asks for. With
// `period`, the ranking is by growth (report/period_ranking.h): the history is read before the
// listing and written with the bulletins, and the page and the feed say what they rank by.
// With `log`, the run's end is told there (report/run_log.h). Returns the exit status: 0 after
// a completed run, the failure code after a failed one (whose message is then on the screen).
int runReport(Services& services, const Publishing& publishing = {}, const Period* period = nullptr,
              RunLog* log = nullptr);

}  // namespace doorrpt
