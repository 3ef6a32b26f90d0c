// The ranking by growth over the last N days (doorrpt --days N): the history is read before the
// listing, each door's size text is replaced by its growth between the scan and the ranking,
// and the next history goes into place together with the bulletins.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/daily_growth.h"
#include "report/door_table.h"
#include "report/history.h"
#include "report/ranking.h"
#include "runtime/channels.h"

namespace doorrpt {

// The history file in the BBS directory, by its DOS name.
inline constexpr const char* kHistoryFile = "DOORRPT.HIS";

class PeriodRanking {
 public:
  // Checks the history, in the directory the run holds, at the run's time `now`: read in blocks
  // up to the size it had when opened, its memory the same whatever the file holds. A run
  // that cannot use it ends before anything is written: 5 for a clock outside the years the
  // history can hold, 13 for a line that does not read (or is earlier than the one before it),
  // 5 for a time later than `now` (unless `forgetFuture`: then the lines later than now are
  // dropped from the next history), 75 for a file that is not a regular file, and the code of
  // a failed open or read. No history is a first run. `zone` is the board's local zone, which
  // the window's days follow (report/period_window.h). Without `byDay` (a run that writes no
  // page and no feed, the only readers of the days), apply counts no growth day by day.
  PeriodRanking(ChannelTable& channels, int days, UtcSeconds now, const ZoneOffset& zone,
                bool forgetFuture = false, bool byDay = true);

  // After the scan of rows 1 to `entries`: their size texts become their growths, right-aligned
  // in one width (unless this is the first run, which ranks by size), and the next history is
  // staged to be put in place with the bulletins: this run's snapshot appended to the file, or,
  // when a compaction is due (history.h), the file written whole, its kept lines read again as
  // they are copied; each door's growth day by day is counted on the way, by day.
  // 13 for a size text that is not a number or a history that changed since it was checked, 6
  // for a growth wider than kMaxGrowth.
  void apply(ChannelTable& channels, DoorTable& table, Row entries);

  // Whether no snapshot older than this run was found: the ranking is by size.
  bool firstRun() const { return firstRun_; }
  int days() const { return days_; }
  // The board's local zone, as the run gave it.
  const ZoneOffset& zone() const { return zone_; }
  // The window (after the history's check): the time of the run the growth starts from, the
  // days of the N it covers, each day's local date.
  const HistoryScan& window() const { return scan_; }
  // After apply, by growth and by day: each door's growth day by day over the window
  // (report/daily_growth.h).
  const std::optional<DailyGrowth>& daily() const { return daily_; }

 private:
  // The lines the window needs, from scan_.needed to scan_.end, read again into `count`; with
  // `write`, the lines from scan_.kept on go there too (the history written whole).
  void readKept(GrowthCount& count, const ChannelTable::PieceWriter* write);

  int days_;
  UtcSeconds now_;
  ZoneOffset zone_;
  std::optional<DailyGrowth> daily_;
  std::optional<SizedInput> file_;
  HistoryScan scan_;
  std::vector<char> block_;  // the one block of the file in memory
  bool firstRun_ = true;
  bool byDay_;
};

// What the ranking measures, for the page and the feed: the growth over the period, or on the
// first run the size; by growth, its window, the start run's time in the run's local zone.
RankingMeasure rankingMeasure(const PeriodRanking& period);

}  // namespace doorrpt
