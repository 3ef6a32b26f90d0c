// The ranking by growth over the last N days (doorrpt --days N): the history is read before the
// listing, each door's size text is replaced by its growth between the scan and the ranking,
// and the next history goes into place together with the bulletins.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/door_table.h"
#include "report/history.h"
#include "report/json_feed.h"
#include "runtime/channels.h"

namespace doorrpt {

// The history file in the BBS directory, by its DOS name.
inline constexpr const char* kHistoryFile = "DOORRPT.HIS";

class PeriodRanking {
 public:
  // Reads the history whole, in the directory the run holds, at the run's time `now`. A history
  // that cannot be used ends the run before anything is written: 13 for a line that does not
  // read (or is earlier than the one before it), 5 for a time later than `now`, 75 for a file
  // that is not a regular file, and the code of a failed open or read. No history is a first
  // run.
  PeriodRanking(ChannelTable& channels, int days, UtcSeconds now);

  // After the scan of rows 1 to `entries`: their size texts become their growths, right-aligned
  // in one width (unless this is the first run, which ranks by size), and the next history is
  // staged to be put in place with the bulletins. 13 for a size text that is not a number.
  void apply(ChannelTable& channels, DoorTable& table, Row entries);

  // Whether no snapshot older than this run was found: the ranking is by size.
  bool firstRun() const { return firstRun_; }
  int days() const { return days_; }

 private:
  int days_;
  UtcSeconds now_;
  std::string file_;
  size_t needed_ = 0;  // where the lines the window needs begin
  bool firstRun_ = true;
};

// What the ranking measures, for the page and the feed: the growth over the period, or on the
// first run the size.
RankingMeasure rankingMeasure(const PeriodRanking& period);

}  // namespace doorrpt
