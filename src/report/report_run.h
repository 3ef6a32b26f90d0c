// The report run: the program's whole control flow, one straight sequence of steps from the
// start-up of the run-time services to the end of the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/tick_clock.h"
#include "report/bulletin_names.h"
#include "report/door_table.h"
#include "report/period_ranking.h"
#include "report/ranking.h"
#include "report/run_options.h"
#include "runtime/run_end.h"

namespace doorrpt {

// What the report itself leaves for the steps after it.
struct Report {
  Ranking ranking;             // its views are of the door table the report filled
  std::string colourBulletin;  // the colour bulletin's bytes, as its file holds them
};

// The report itself, between the banner and the display of the bulletins: the scan into
// `table` (in place and empty), the ranking, and both bulletins (`names`) written and closed.
// The listing file stays; channel 1 is closed before the bulletins are opened. With `growth`,
// the ranking is by growth and the next history is put in place with the bulletins; it is the
// caller's, so the history it read stays open as long as the caller keeps it.
Report makeBulletins(Shell& shell, ChannelTable& channels, DoorTable& table,
                     std::optional<PeriodRanking>& growth,
                     const BulletinNames& names = bulletinNames());

// The wall clock of a run: `now` is read once, when the run holds its directory (so a run that
// waited is never older than the history it reads), and that one reading is the time of
// everything the run stamps: the history's lines, the page's and the feed's time, the window
// of a period. `offsetAt` is the local zone's offset east of UTC at an instant, for the times
// the page and the feed state and the days of a period.
struct RunClock {
  UtcSeconds (*now)() = host::wallClockSeconds;
  int64_t (*offsetAt)(UtcSeconds) = host::utcOffsetAt;
};

// How a run ended, for its log (report/run_log.h).
struct RunOutcome {
  int status = 0;  // the exit status: 0, or the failure's code
  // After a completed run: how many doors it ranked, and the first one's name as the bulletin
  // shows it (UTF-8).
  Row doors = 0;
  std::string first = {};
  std::optional<RunFailure> failure = {};  // after a failed one
};

// Runs the report once in the current directory, as `options` ask (report/run_options.h): the
// bulletins by their names (report/bulletin_names.h); with a period, ranked by growth
// (report/period_ranking.h: the history is read before the listing and written with the
// bulletins); once the run has completed (bulletins shown, cursor parked), the web page of its
// colour bulletin and the top of its ranking (report/html_page.h) and the feed of its whole
// ranking (report/json_feed.h), each to its host path when one is given (page first), both
// saying what the ranking measures and stating the run's time in ISO 8601 with the zone. Each
// is replaced only when complete, a new one readable by all; one that cannot be written fails
// the run as a bulletin would. After a failed run its message is on the screen. The run's log is
// not written here: the outcome is for it.
RunOutcome runReport(Services& services, const RunOptions& options = {},
                     const RunClock& clock = {});

}  // namespace doorrpt
