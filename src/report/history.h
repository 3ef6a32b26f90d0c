// The size history behind a ranking by growth: the file doorrpt.his, one line per door per
// run, the run's time, the door's name, its log's size and the run's N,
//   2026-12-24T04:15:00Z LORD     1234567 7
// (the time in UTC to the second, a blank, the name as the scan took it, always 8 bytes, a
// blank, the size in bytes, a blank, the N of the run's --days, a line feed; lines written
// before runs recorded their N end after the size). Lines are in the order of their runs. A
// run's lines together are its snapshot. The N lets runs of several periods share one history:
// each keeps what the longest of them still needs. All of this module is pure: reading, the growth
// rule, and the next history's text.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "report/period_window.h"
#include "report/utc_time.h"

namespace doorrpt {

class DailyGrowth;

inline constexpr int kMinDays = 1;
inline constexpr int kMaxDays = 3660;

// A door's name as the history keys it: the 8 bytes of the name field.
using DoorKey = uint64_t;
inline constexpr size_t kNameBytes = 8;
// The key of `name`, its first 8 bytes filled up with blanks.
DoorKey doorKey(std::string_view name);

// Numbers the keys of doors 0, 1, 2, ... in the order they are added, and finds a key's number
// in a few steps (open addressing in a power of two of slots, at most half of them taken): the
// lookup of a history line's door. Memory grows with the keys added.
class DoorIndex {
 public:
  static constexpr size_t npos = SIZE_MAX;
  explicit DoorIndex(size_t expected = 0);
  // The key's number, or npos.
  size_t find(DoorKey key) const {
    for (size_t at = slotOf(key);; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.number == 0) return npos;
      if (slot.key == key) return slot.number - 1;
    }
  }
  // The key's number, the next one when it is new.
  size_t add(DoorKey key);
  size_t size() const { return size_; }

 private:
  struct Slot {
    DoorKey key = 0;
    size_t number = 0;  // 1 + the key's number; 0: free
  };
  size_t slotOf(DoorKey key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> shift_);
  }
  void resize(size_t slots);

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  int shift_ = 64;
  size_t size_ = 0;
};

// "YYYY-MM-DDTHH:MM:SSZ" of `time` (years 1970 to 9999), and its reading (nothing for any
// other text, a date that does not exist included).
std::string utcText(UtcSeconds time);
std::optional<UtcSeconds> readUtcText(std::string_view text);

// A line's columns: the time, a blank, the name, a blank, then from kSizeColumn the size's
// digits (at most kMaxSizeDigits: below 10^19, within 64 bits), a blank and the N's digits (at
// most 4) if the line has them, and the line feed, so a line holds at most kMaxLineBytes.
inline constexpr size_t kTimeBytes = 20;  // "YYYY-MM-DDTHH:MM:SSZ"
inline constexpr size_t kSizeColumn = kTimeBytes + 1 + kNameBytes + 1;
inline constexpr size_t kMaxSizeDigits = 19;
inline constexpr size_t kMaxDaysDigits = 4;
inline constexpr size_t kMaxLineBytes = kSizeColumn + kMaxSizeDigits + 1 + kMaxDaysDigits + 1;

// The times a history can hold: its years have four digits, from 1970.
inline constexpr UtcSeconds kFirstHistoryTime = 0;            // 1970-01-01T00:00:00Z
inline constexpr UtcSeconds kLastHistoryTime = 253402300799;  // 9999-12-31T23:59:59Z
constexpr bool historyCanHold(UtcSeconds time) {
  return time >= kFirstHistoryTime && time <= kLastHistoryTime;
}

// The largest growth a run may rank: 13 digits, the widest size a listing gives, and so the
// widest number the page and the feed were made to show.
inline constexpr uint64_t kMaxGrowth = 9'999'999'999'999;

// One line of a history, as cut from its file: the time's text, the name's 8 bytes and the
// size. The views are valid only during the visit that hands it over.
struct HistoryLine {
  std::string_view timeText;
  std::string_view name;
  uint64_t bytes;
  int days = 0;  // the N of the run that wrote it, 0 on a line that does not say
};

// The time of the run whose lines came last, kept with its text: a run's lines share their
// time, so it is read once a run.
struct LastRunTime {
  char text[kTimeBytes] = {};
  UtcSeconds time = -1;  // before the first line

  // Whether a line of time `timeText` is of that run.
  bool same(std::string_view timeText) const {
    uint64_t a[2], b[2];
    uint32_t c, d;
    std::memcpy(a, timeText.data(), 16);
    std::memcpy(b, text, 16);
    std::memcpy(&c, timeText.data() + 16, 4);
    std::memcpy(&d, text + 16, 4);
    return time >= 0 && ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (c ^ d)) == 0;
  }
  void set(std::string_view timeText, UtcSeconds value) {
    std::memcpy(text, timeText.data(), kTimeBytes);
    time = value;
  }
};

// Cuts a history's bytes into lines, however they come in blocks: a line cut by the end of a
// block is carried (at most kMaxLineBytes) and completed by the next. Only the shape is checked
// here: the blanks at their columns, 1 to 19 digits of size, and optionally a blank and an N
// from kMinDays to kMaxDays in 1 to 4 digits before the line feed; the name is taken by its
// width, whatever its bytes, so only what follows it ends at a line feed.
class HistoryLines {
 public:
  // Hands each line the block completes to `visit(const HistoryLine&, uint64_t offset)`, the
  // offset of its first byte in the file; a visit that returns false stops the cutting. False
  // once stopped, by a visit or by a line that does not read (`bad()`, at line `lines()`).
  // Without `kSizes`, the sizes are checked but not read: each line's `bytes` is 0.
  template <bool kSizes = true, typename Visit>
  bool feed(std::string_view block, Visit&& visit);
  // At the end of the file: false when the last line is cut off (then `bad()`).
  bool finish();
  bool bad() const { return bad_; }
  // The lines cut so far, a bad one included.
  size_t lines() const { return lines_; }

 private:
  // The line at `line` among `size` bytes, read into `out`: its length with its line feed, 0
  // when the bytes end before the line does (it may still read), or -1 when it cannot read.
  // A line is at most kMaxLineBytes, so `size` of that many bytes always decides; with fewer,
  // cutShort reads it a byte at a time. Inlined, as `hand` and the visits are, into the loop
  // over a block's lines: a call for each line costs about as much as reading it.
  template <bool kSizes>
  static ptrdiff_t cut(const char* line, size_t size, HistoryLine& out);
  static ptrdiff_t cutShort(const char* line, size_t size, HistoryLine& out);
  // Counts the line that `length` (cut's answer) ends and hands it over; false when it stops
  // the cutting.
  template <typename Visit>
  [[gnu::always_inline]] bool hand(ptrdiff_t length, const HistoryLine& line, uint64_t offset,
                                   Visit& visit) {
    ++lines_;
    if (length > 0 && visit(line, offset)) return true;
    bad_ = length < 0;
    stopped_ = true;
    return false;
  }

  char carry_[kMaxLineBytes];
  size_t carried_ = 0;
  uint64_t fed_ = 0;  // bytes of the blocks before this one
  size_t lines_ = 0;
  bool bad_ = false;
  bool stopped_ = false;
};

// What a reading of a whole history file finds.
struct HistoryScan {
  enum Fault {
    None,
    BadLine,     // not a line of the shape above, or a time earlier than the line before
    FromFuture,  // a time later than the run's own (the clock went back, or was ahead)
  } fault = None;
  size_t faultLine = 0;  // counted from 1
  // Where the lines this run's window needs begin: the first line of its start run (see
  // PeriodWindow), or 0 with none.
  uint64_t needed = 0;
  // Where the next history begins: the first line that the window of this run or of the
  // longest N among the runs that are inside their own window needs (at or before `needed`).
  // A run of a shorter period never drops what a longer one still ranks by; a period no run has
  // asked for in as many days stops being kept.
  uint64_t kept = 0;
  // Where those lines end: the file's end, or with the runs later than now forgotten the first
  // line of the first of them.
  uint64_t end = 0;
  size_t later = 0;         // lines later than now that were forgotten
  bool earlierRun = false;  // a snapshot older than `now`
  // This run's window: the start run's time (nothing on a first run), the days it covers, the
  // time of the run that bounds each day (PeriodWindow's bounds; the last is now) and each
  // day's local date.
  std::optional<UtcSeconds> from;
  int daysCovered = 0;
  std::vector<std::optional<UtcSeconds>> dayBounds;
  std::vector<std::string> dates;
};

// Checks every line of a history, block by block, for a run at `now` that ranks the last `days`
// days in the local zone `zone`. A history is used whole or not at all: with a fault, nothing else
// of the result holds. With `forgetLater`, lines later than now are no fault: they end the lines
// kept (the times being in order, they are the file's last lines), and are still checked to be
// lines. Linear in the file's size; its memory is a line's and NearbyRuns'.
class HistoryScanner {
 public:
  HistoryScanner(UtcSeconds now, int days, const ZoneOffset& zone, bool forgetLater = false);
  // False once a fault is found: the rest need not be read.
  bool feed(std::string_view block);
  // The result, at the end of the file.
  HistoryScan finish();

 private:
  bool fault(HistoryScan::Fault kind, size_t line);
  // A line of another run than the one before it.
  bool visitRun(const HistoryLine& line, uint64_t offset);

  UtcSeconds now_;
  int days_;
  ZoneOffset zone_;
  bool forgetLater_;
  NearbyRuns runs_;
  int longest_;  // the longest N among the runs inside their own window, this run's included
  HistoryLines lines_;
  HistoryScan scan_;
  LastRunTime last_;
  uint64_t size_ = 0;
};

// A history grows at its end: a run appends its snapshot and leaves the lines before `kept` in
// place, where no run counts them (lines of runs outside their own window stay outside it). A
// compaction writes the file whole from `kept` on; it is due once the bytes before `kept` come
// to a quarter of those from `kept` to the end, so the file holds at most a quarter more than
// its runs need, and a run a day rewrites it about once in a quarter of its longest window. A
// file with lines later than now forgotten (`end` before `fileSize`) is always written whole.
constexpr bool compactionDue(const HistoryScan& scan, uint64_t fileSize) {
  return scan.end != fileSize || (scan.kept > 0 && 4 * scan.kept >= scan.end - scan.kept);
}

// A whole history file scanned at once.
HistoryScan scanHistory(std::string_view file, UtcSeconds now, int days, const ZoneOffset& zone,
                        bool forgetLater = false);

// The zone of UTC, for tests and tools: no offset at any time.
inline int64_t utcZone(UtcSeconds) {
  return 0;
}

// A door of this run: its key and its size now.
struct DoorSize {
  DoorKey door;
  uint64_t bytes;
};

// Each door's growth, in the order of `doors`, from the lines of a history that a scan found
// whole, from its `needed` to its `end`, fed block by block. A door starts from its size in the
// snapshot at or before the window (the first of those lines), or else from its first snapshot
// inside the window, or else (not seen before this run) from its size now; each later size of
// the door then adds its increase over the one before, and a smaller size (a rotated or
// truncated log) adds itself, as growth from zero. A growth that would pass 2^64 - 1 stays
// there. Only the doors of this run are followed: memory grows with them, never with the file.
// Linear in the lines and the doors. With `daily`, each line of a door of this run also goes
// there, for its growth day by day.
class GrowthCount {
 public:
  explicit GrowthCount(std::span<const DoorSize> doors, DailyGrowth* daily = nullptr);
  // False at a line that does not read (the file changed since its scan).
  bool feed(std::string_view block);
  // At the end of the lines; false when the last one was cut off.
  bool finish() { return lines_.finish(); }
  // Each door's growth to its size now, in the order of the doors.
  std::vector<uint64_t> growth() const;

 private:
  struct Door {
    uint64_t last = 0;
    uint64_t growth = 0;
    bool seen = false;
  };
  std::span<const DoorSize> doors_;
  DoorIndex index_;  // a key's door in `state_`
  std::vector<Door> state_;
  HistoryLines lines_;
  DailyGrowth* daily_;
  LastRunTime last_;  // of the lines that went to `daily_` last
};

// The growths of GrowthCount for the lines `needed`, whole.
std::vector<uint64_t> growthOf(std::string_view needed, std::span<const DoorSize> doors);

// The size a size text of the scan stands for: its digits after any leading blanks (an empty
// or all-blank text is 0); nothing for any other text or more than 19 digits.
std::optional<uint64_t> sizeOfText(std::string_view sizeText);

// The lines of this run's snapshot: a line at time `now` for each door of `names` (with its
// size in `sizes`), in their order, each ending with `days` (none with 0, as lines of runs that
// did not record their N). The next history is the kept lines, then these.
std::string snapshotLines(UtcSeconds now, std::span<const std::string_view> names,
                          std::span<const uint64_t> sizes, int days = 0);

// `value` right-aligned in `width` columns (wider when it needs more digits), so that texts of
// one width order as their numbers.
std::string alignedNumber(uint64_t value, size_t width);

// ---- Implementation -------------------------------------------------------------------------

namespace history_detail {

// The 8 bytes at `at` as a number, the first the lowest.
inline uint64_t littleEndianAt(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The 8 bytes at `at`, each less the digit 0: the digits among them are those below 10.
inline uint64_t digitsAt(const char* at) {
  return littleEndianAt(at) - 0x3030303030303030u;
}

// How many of the bytes of `digits` (digitsAt) are digits before the first that is not.
inline size_t leadingDigits(uint64_t digits) {
  // A byte is no digit when it is 10 or more after the subtraction (a borrow or carry only
  // reaches the bytes after the first that is no digit).
  const uint64_t notDigit = ((digits + 0x7676767676767676u) | digits) & 0x8080808080808080u;
  return notDigit ? static_cast<size_t>(std::countr_zero(notDigit)) / 8 : 8;
}

// The number that the first `count` (1 to 8) bytes of `digits` (digitsAt) write.
inline uint64_t numberOf(uint64_t digits, size_t count) {
  // The digits at the top, zeros above them, then the usual halving of 8 digits.
  uint64_t v = digits << (8 * (8 - count));
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFu;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFu;
  return (v * 10000 + (v >> 32)) & 0xFFFFFFFFu;
}

}  // namespace history_detail

template <bool kSizes>
[[gnu::always_inline]] inline ptrdiff_t HistoryLines::cut(const char* line, size_t size,
                                                          HistoryLine& out) {
  if (size < kMaxLineBytes) return cutShort(line, size, out);
  if ((line[kTimeBytes] != ' ') | (line[kSizeColumn - 1] != ' ')) return -1;
  // Every byte the line may hold is here: its size 8 digits at a time.
  uint64_t bytes = 0;
  size_t count = 0;
  for (;;) {
    const uint64_t digits = history_detail::digitsAt(line + kSizeColumn + count);
    const size_t more = history_detail::leadingDigits(digits);
    count += more;
    if (count > kMaxSizeDigits) return -1;
    static constexpr uint64_t kTens[] = {1,      10,      100,      1000,     10000,
                                         100000, 1000000, 10000000, 100000000};
    if (kSizes && more > 0) bytes = bytes * kTens[more] + history_detail::numberOf(digits, more);
    if (more < 8) break;
  }
  if (count == 0) return -1;
  size_t i = kSizeColumn + count;
  int days = 0;
  if (line[i] == ' ') {  // the run's N: at most 4 digits
    const size_t from = ++i;
    while (i - from <= kMaxDaysDigits && line[i] >= '0' && line[i] <= '9')
      days = days * 10 + (line[i++] - '0');
    if (i == from || i - from > kMaxDaysDigits || days < kMinDays || days > kMaxDays) return -1;
  }
  if (line[i] != '\n') return -1;
  out = {{line, kTimeBytes}, {line + kTimeBytes + 1, kNameBytes}, bytes, days};
  return static_cast<ptrdiff_t>(i + 1);
}

template <bool kSizes, typename Visit>
bool HistoryLines::feed(std::string_view block, Visit&& visit) {
  if (stopped_) return false;
  const char* at = block.data();
  const char* const end = at + block.size();
  HistoryLine line;
  if (carried_ > 0) {
    const size_t take = std::min(static_cast<size_t>(end - at), kMaxLineBytes - carried_);
    std::memcpy(carry_ + carried_, at, take);
    const ptrdiff_t length = cut<kSizes>(carry_, carried_ + take, line);
    if (length == 0) {  // the block ends inside the line
      carried_ += take;
      fed_ += block.size();
      return true;
    }
    const size_t from = carried_;
    carried_ = 0;
    if (!hand(length, line, fed_ - from, visit)) return false;
    at += static_cast<size_t>(length) - from;
  }
  while (at < end) {
    const ptrdiff_t length = cut<kSizes>(at, static_cast<size_t>(end - at), line);
    if (length == 0) {
      carried_ = static_cast<size_t>(end - at);
      std::memcpy(carry_, at, carried_);
      break;
    }
    if (!hand(length, line, fed_ + static_cast<uint64_t>(at - block.data()), visit)) return false;
    at += length;
  }
  fed_ += block.size();
  return true;
}

}  // namespace doorrpt
