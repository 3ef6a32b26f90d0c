// The window of a ranking over the last N days, chosen from the times of the history's runs and
// the board's local zone: the run its growth starts from, how many of the N days that covers,
// and the runs that close each day of it. A run started at about the same local time each day
// ranks exactly N days, across both daylight-saving changes and whatever minutes it waits for
// its turn. All of this module is pure: the zone comes in as a function.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "report/utc_time.h"

namespace doorrpt {

// The local zone as the window needs it: its offset east of UTC, in seconds, at an instant.
using ZoneOffset = std::function<int64_t(UtcSeconds)>;

// The instant `days` calendar days before `now` at the same local time of day: one hour more or
// less than `days` x 24 hours when a daylight-saving change lies between. A local time that the
// earlier day skipped or had twice is taken by the offset before the change; the choice of the
// nearest run absorbs that hour. `nowOffset` is the zone's offset at `now` (asked once by a
// caller that goes back many days); the earlier day's offset at the instant `days` x 24 hours
// back comes out in `earlierOffset`.
UtcSeconds sameLocalTimeBefore(UtcSeconds now, int64_t nowOffset, int days, const ZoneOffset& zone,
                               int64_t& earlierOffset);

// How far a run may lie from the local time it stands for: half a day, so that a daily run
// keeps its own day whatever it waited for its turn, and the run of the day before or after is
// never taken for it.
inline constexpr UtcSeconds kRunTolerance = kSecondsPerDay / 2;

// The run a window that reaches back to `target` starts from, an index into `runs` (the times
// of the earlier runs, ascending, each once, every one below now): the run nearest `target`
// among those no more than kRunTolerance before it (of two as near, the older); when none is
// that near, the oldest later run (the history began later); when every run is older, the
// newest of them. Nothing without an earlier run.
std::optional<size_t> startRun(std::span<const UtcSeconds> runs, UtcSeconds target);

// The window of `days` days before a run at `now`, from `runs` (as for startRun).
struct PeriodWindow {
  // The run the growth starts from: startRun for the same local time `days` days ago. Nothing
  // without an earlier run: the ranking is by size.
  std::optional<size_t> start;
  // The days the growth covers: `days` unless the start is more than kRunTolerance later than
  // its time, fewer when the history begins later (0 when its oldest run is within half a day
  // of now).
  int daysCovered = 0;
  // For each day of the window, oldest first, the runs that open and close it: bound i opens
  // day i and closes day i - 1. Bound i (i below `days`) is the run within kRunTolerance of the
  // same local time `days` - i days ago, the nearest one (of two as near, the older), or nothing
  // when no run is that near; bound `days` is this run, runs.size().
  std::vector<std::optional<size_t>> bounds;
  // The local date ("2027-01-03") each day of the window ends on, oldest first.
  std::vector<std::string> dates;
};

PeriodWindow periodWindow(std::span<const UtcSeconds> runs, UtcSeconds now, int days,
                          const ZoneOffset& zone);

// The runs of a history, read in time order, that windows of up to `maxDays` days before `now`
// can choose from: for the same local time each whole day back, the last run before it and the
// first at or after it. startRun and periodWindow choose among these exactly as among all the
// runs, and they are at most 2 x maxDays + 1 whatever the history holds.
class NearbyRuns {
 public:
  NearbyRuns(UtcSeconds now, int maxDays, const ZoneOffset& zone);
  // A run at `time` (below now, later than the one before) whose lines begin at `offset`.
  void add(UtcSeconds time, uint64_t offset);
  // After the last run.
  void finish();
  // The same local time `days` (1 to maxDays) days before now.
  UtcSeconds target(int days) const {
    return targetAt(targets_.size() - static_cast<size_t>(days));
  }
  // The runs kept, ascending, and where each one's lines begin (complete after finish).
  std::span<const UtcSeconds> times() const { return times_; }
  std::span<const uint64_t> offsets() const { return offsets_; }

 private:
  void keep(UtcSeconds time, uint64_t offset);
  // targets_[i], worked out on first use: a history reaches back over few of them, and each
  // asks the zone.
  UtcSeconds targetAt(size_t i) const;

  UtcSeconds now_;
  int64_t nowOffset_;  // the zone's offset at now
  ZoneOffset zone_;
  // Ascending (maxDays days back first; a zone's offset never changes by more than a day),
  // kUnknown until worked out.
  static constexpr UtcSeconds kUnknown = INT64_MIN;
  mutable std::vector<UtcSeconds> targets_;
  size_t passed_ = 0;                                       // the targets at or before the last run
  std::optional<std::pair<UtcSeconds, uint64_t>> pending_;  // the last run, not kept yet
  std::vector<UtcSeconds> times_;
  std::vector<uint64_t> offsets_;
};

// `time` as local time in a zone `offset` seconds east of UTC, ISO 8601 to the second with the
// offset: "2027-01-03T04:15:05-05:00", "2027-04-04T03:30:00+13:45".
std::string localIsoText(UtcSeconds time, int64_t offset);

}  // namespace doorrpt
