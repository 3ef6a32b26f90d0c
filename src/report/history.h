// The size history behind a ranking by growth: the file doorrpt.his, one line per door per
// run, the run's time, the door's name and its log's size,
//   2026-12-24T04:15:00Z LORD     1234567
// (the time in UTC to the second, a blank, the name as the scan took it, always 8 bytes, a
// blank, the size in bytes, a line feed). Lines are in the order of their runs. A run's lines
// together are its snapshot. All of this module is pure: reading, the growth rule, and the next
// history's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace doorrpt {

// Seconds since 1970-01-01T00:00:00Z.
using UtcSeconds = int64_t;

inline constexpr UtcSeconds kSecondsPerDay = 86400;
inline constexpr int kMinDays = 1;
inline constexpr int kMaxDays = 3660;

// The N of `--days N`: a whole number from kMinDays to kMaxDays, in decimal digits alone.
std::optional<int> readDays(std::string_view text);
inline bool isDayCount(std::string_view text) {
  return readDays(text).has_value();
}

// A door's name as the history keys it: the 8 bytes of the name field.
using DoorKey = uint64_t;
inline constexpr size_t kNameBytes = 8;
// The key of `name`, its first 8 bytes filled up with blanks.
DoorKey doorKey(std::string_view name);

// "YYYY-MM-DDTHH:MM:SSZ" of `time` (years 1970 to 9999), and its reading (nothing for any
// other text, a date that does not exist included).
std::string utcText(UtcSeconds time);
std::optional<UtcSeconds> readUtcText(std::string_view text);

// The start of the window of the last `days` days before `now`. A run up to an hour later in
// the day than now, `days` days ago, still counts as at the start: a daily run drifts by the
// seconds it waits for its turn and by a change of daylight-saving time, and should still rank
// exactly `days` runs of growth.
inline constexpr UtcSeconds kWindowSlack = 3600;
constexpr UtcSeconds windowStart(UtcSeconds now, int days) {
  return now - days * kSecondsPerDay + kWindowSlack;
}

// What a reading of a whole history file finds.
struct HistoryScan {
  enum Fault {
    None,
    BadLine,     // not a line of the shape above, or a time earlier than the line before
    FromFuture,  // a time later than the run's own (the clock went back)
  } fault = None;
  size_t faultLine = 0;  // counted from 1
  // Where the lines a window needs begin: the first line of the newest snapshot at or before the
  // window's start, or 0 when no snapshot is that old. No run with the same window needs the
  // lines before it again.
  size_t needed = 0;
  bool earlierRun = false;  // a snapshot older than `now`
};

// Checks every line of `file` for a run at `now` whose window starts at `start`. A history is
// used whole or not at all: with a fault, nothing else of the result holds. Linear in the
// file's size.
HistoryScan scanHistory(std::string_view file, UtcSeconds now, UtcSeconds start);

// A door of this run: its key and its size now.
struct DoorSize {
  DoorKey door;
  uint64_t bytes;
};

// Each door's growth, in the order of `doors`, from `needed`: the lines of a history that
// scanHistory found whole, from its `needed` on. A door starts from its size in the snapshot at
// or before the window (the first of those lines), or else from its first snapshot inside the
// window, or else (not seen before this run) from its size now; each later size of the door
// then adds its increase over the one before, and a smaller size (a rotated or truncated log)
// adds itself, as growth from zero. Linear in the lines and the doors.
std::vector<uint64_t> growthOf(std::string_view needed, std::span<const DoorSize> doors);

// The size a size text of the scan stands for: its digits after any leading blanks (an empty
// or all-blank text is 0); nothing for any other text or more than 19 digits.
std::optional<uint64_t> sizeOfText(std::string_view sizeText);

// The lines of this run's snapshot: a line at time `now` for each door of `names` (with its
// size in `sizes`), in their order. The next history is the needed lines, then these.
std::string snapshotLines(UtcSeconds now, std::span<const std::string_view> names,
                          std::span<const uint64_t> sizes);

// `value` right-aligned in `width` columns (wider when it needs more digits), so that texts of
// one width order as their numbers.
std::string alignedNumber(uint64_t value, size_t width);

}  // namespace doorrpt
