// The report run: the program's whole control flow, one straight sequence of steps from the
// start-up of the run-time services to the end of the run.
#pragma once

#include <string>

#include "report/bulletin_names.h"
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
                  std::string* colourCopy = nullptr, PeriodRanking* period = nullptr,
                  const BulletinNames& names = bulletinNames());

// A ranking by growth over the last `days` days. With `forgetFuture`, the history's runs later
// than the run's time are dropped instead of failing the run (a clock that was ahead when they
// were made).
struct Period {
  int days;
  bool forgetFuture = false;
};

// The wall clock of a run: `now` is read once, when the run holds its directory (so a run that
// waited is never older than the history it reads), and that one reading is the time of
// everything the run stamps: the history's lines, the page's and the feed's time, the window
// of a period. `offsetAt` is the local zone's offset east of UTC at an instant, for the times
// the page and the feed state and the days of a period.
struct RunClock {
  UtcSeconds (*now)() = nullptr;
  int64_t (*offsetAt)(UtcSeconds) = nullptr;
};

// What a completed run (bulletins shown, cursor parked) writes besides the bulletins, each
// from what the run computed: the web page of its colour bulletin and ranking
// (report/html_page.h) and the feed of its whole ranking (report/json_feed.h), each to its host
// path when one is given (page first). Each is replaced only when complete, a new one readable
// by all; one that cannot be written fails the run as a bulletin would. They state the run's
// time (RunClock) in ISO 8601 with the zone; without a clock, an empty text.
struct Publishing {
  const std::string* pagePath = nullptr;
  const std::string* feedPath = nullptr;
};

// Runs the report once in the current directory, then writes what `publishing` asks for. With
// `period`, the ranking is by growth (report/period_ranking.h): the history is read before the
// listing and written with the bulletins, and the page and the feed say what they rank by.
// With `log`, the run's end is told there (report/run_log.h). The bulletins are `names`
// (report/bulletin_names.h). Returns the exit status: 0 after a completed run, the failure code
// after a failed one (whose message is then on the screen).
int runReport(Services& services, const Publishing& publishing = {}, const Period* period = nullptr,
              RunLog* log = nullptr, const RunClock& clock = {},
              const BulletinNames& names = bulletinNames());

}  // namespace doorrpt
