#include "report/history.h"

#include "report/daily_growth.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace doorrpt {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The value of `count` digits at `text`, or -1 when one of them is not a digit.
int64_t digitsAt(std::string_view text, size_t at, size_t count) {
  int64_t value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!isDigit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool isLeapYear(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int64_t daysInMonth(int64_t year, int64_t month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar (years from 1970).
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  const int64_t era = year / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void appendDigits(std::string& out, int64_t value, int width) {
  char digits[8];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<size_t>(width));
}

}  // namespace

DoorKey doorKey(std::string_view name) {
  char bytes[kNameBytes];
  std::memset(bytes, ' ', kNameBytes);
  std::memcpy(bytes, name.data(), std::min(name.size(), kNameBytes));
  DoorKey key;
  std::memcpy(&key, bytes, kNameBytes);
  return key;
}

DoorIndex::DoorIndex(size_t expected) {
  size_t slots = 2;
  while (slots < expected * 2) slots *= 2;
  resize(slots);
}

void DoorIndex::resize(size_t slots) {
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots));
  mask_ = slots - 1;
  shift_ = 64 - std::countr_zero(slots);
  for (const Slot& slot : old) {
    if (slot.number == 0) continue;
    size_t at = slotOf(slot.key);
    while (slots_[at].number != 0) at = (at + 1) & mask_;
    slots_[at] = slot;
  }
}

size_t DoorIndex::add(DoorKey key) {
  if (const size_t number = find(key); number != npos) return number;
  if ((size_ + 1) * 2 > slots_.size()) resize(slots_.size() * 2);
  size_t at = slotOf(key);
  while (slots_[at].number != 0) at = (at + 1) & mask_;
  slots_[at] = {key, ++size_};
  return size_ - 1;
}

std::string utcText(UtcSeconds time) {
  int64_t days = time / kSecondsPerDay;
  int64_t seconds = time % kSecondsPerDay;
  // The date of `days`, the inverse of daysFromCivil.
  days += 719468;
  const int64_t era = days / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shifted = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * shifted + 2) / 5 + 1;
  const int64_t month = shifted < 10 ? shifted + 3 : shifted - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2);
  std::string text;
  text.reserve(kTimeBytes);
  appendDigits(text, year, 4);
  text += '-';
  appendDigits(text, month, 2);
  text += '-';
  appendDigits(text, day, 2);
  text += 'T';
  appendDigits(text, seconds / 3600, 2);
  text += ':';
  appendDigits(text, seconds / 60 % 60, 2);
  text += ':';
  appendDigits(text, seconds % 60, 2);
  text += 'Z';
  return text;
}

std::optional<UtcSeconds> readUtcText(std::string_view t) {
  if (t.size() != kTimeBytes || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' ||
      t[16] != ':' || t[19] != 'Z')
    return std::nullopt;
  const int64_t year = digitsAt(t, 0, 4), month = digitsAt(t, 5, 2), day = digitsAt(t, 8, 2);
  const int64_t hour = digitsAt(t, 11, 2), minute = digitsAt(t, 14, 2), second = digitsAt(t, 17, 2);
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  return daysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

ptrdiff_t HistoryLines::cutShort(const char* line, size_t size, HistoryLine& out) {
  if (size < kSizeColumn) return 0;
  if (line[kTimeBytes] != ' ' || line[kSizeColumn - 1] != ' ') return -1;
  // The digits of a field from `at`, at most `most` of them, into `value`: where they end, or
  // `size` when the bytes end first, or 0 when there are none or too many.
  auto digits = [&](size_t at, size_t most, uint64_t& value) -> size_t {
    value = 0;
    for (size_t i = at; i < size; ++i) {
      const unsigned digit = static_cast<unsigned char>(line[i]) - unsigned{'0'};
      if (digit > 9) return i == at ? 0 : i;
      if (i - at == most) return 0;
      value = value * 10 + digit;
    }
    return size;
  };
  uint64_t bytes = 0;
  size_t i = digits(kSizeColumn, kMaxSizeDigits, bytes);
  if (i == 0) return -1;
  if (i == size) return 0;
  uint64_t days = 0;
  if (line[i] == ' ') {  // the run's N
    i = digits(i + 1, kMaxDaysDigits, days);
    if (i == 0 || (i < size && (days < kMinDays || days > kMaxDays))) return -1;
    if (i == size) return 0;
  }
  if (line[i] != '\n') return -1;
  out = {{line, kTimeBytes}, {line + kTimeBytes + 1, kNameBytes}, bytes, static_cast<int>(days)};
  return static_cast<ptrdiff_t>(i + 1);
}

bool HistoryLines::finish() {
  if (carried_ > 0 && !stopped_) {
    ++lines_;
    bad_ = stopped_ = true;
  }
  return !bad_;
}

bool HistoryScanner::fault(HistoryScan::Fault kind, size_t line) {
  if (scan_.fault == HistoryScan::None) {
    scan_.fault = kind;
    scan_.faultLine = line;
  }
  return false;
}

HistoryScanner::HistoryScanner(UtcSeconds now, int days, const ZoneOffset& zone, bool forgetLater)
    : now_(now),
      days_(days),
      zone_(zone),
      forgetLater_(forgetLater),
      runs_(now, kMaxDays, zone),
      longest_(days) {}

bool HistoryScanner::visitRun(const HistoryLine& line, uint64_t offset) {
  const std::optional<UtcSeconds> time = readUtcText(line.timeText);
  if (!time || *time < last_.time) return fault(HistoryScan::BadLine, lines_.lines());
  if (*time > now_) {
    if (!forgetLater_) return fault(HistoryScan::FromFuture, lines_.lines());
    if (last_.time <= now_) scan_.end = offset;  // the first of the later runs
  }
  if (*time < now_) {
    scan_.earlierRun = true;
    runs_.add(*time, offset);
    // A period is kept while a run that asked for it is inside its own window.
    if (line.days > longest_ && *time >= runs_.target(line.days) - kRunTolerance)
      longest_ = line.days;
  }
  last_.set(line.timeText, *time);
  if (*time > now_) ++scan_.later;
  return true;
}

bool HistoryScanner::feed(std::string_view block) {
  if (scan_.fault != HistoryScan::None) return false;
  size_ += block.size();
  if (lines_.feed<false>(block, [this](const HistoryLine& line, uint64_t offset) {
        if (!last_.same(line.timeText)) return visitRun(line, offset);
        if (last_.time > now_) ++scan_.later;
        return true;
      }))
    return true;
  if (lines_.bad()) fault(HistoryScan::BadLine, lines_.lines());
  return false;
}

HistoryScan HistoryScanner::finish() {
  if (scan_.fault == HistoryScan::None && !lines_.finish())
    fault(HistoryScan::BadLine, lines_.lines());
  if (scan_.later == 0) scan_.end = size_;
  runs_.finish();
  const std::span<const UtcSeconds> times = runs_.times();
  const PeriodWindow window = periodWindow(times, now_, days_, zone_);
  // Without an earlier run, the lines of runs in this very second are all there is to keep.
  scan_.needed = window.start ? runs_.offsets()[*window.start] : 0;
  scan_.kept = scan_.needed;
  if (longest_ > days_)
    if (const std::optional<size_t> start = startRun(times, runs_.target(longest_)))
      scan_.kept = std::min(scan_.kept, runs_.offsets()[*start]);
  if (window.start) scan_.from = times[*window.start];
  scan_.daysCovered = window.daysCovered;
  scan_.dayBounds.reserve(window.bounds.size());
  for (const std::optional<size_t>& bound : window.bounds)
    scan_.dayBounds.push_back(!bound                  ? std::nullopt
                              : *bound < times.size() ? std::optional(times[*bound])
                                                      : std::optional(now_));
  scan_.dates = window.dates;
  return scan_;
}

HistoryScan scanHistory(std::string_view file, UtcSeconds now, int days, const ZoneOffset& zone,
                        bool forgetLater) {
  HistoryScanner scanner(now, days, zone, forgetLater);
  scanner.feed(file);
  return scanner.finish();
}

namespace {

// What a door's size adds when it follows `last`: its increase, or itself after a rotation.
// Saturates rather than wraps; a growth that large is refused where it is shown.
template <typename Door>
void follow(Door& door, uint64_t bytes) {
  door.growth = addGrowth(door.growth, sizeIncrease(door.last, bytes));
  door.last = bytes;
}

}  // namespace

GrowthCount::GrowthCount(std::span<const DoorSize> doors, DailyGrowth* daily)
    : doors_(doors), index_(doors.size()), daily_(daily) {
  for (const DoorSize& d : doors)
    if (index_.add(d.door) == state_.size()) state_.emplace_back();
}

bool GrowthCount::feed(std::string_view block) {
  return lines_.feed(
      block, [this](const HistoryLine& line, uint64_t) __attribute__((always_inline)) {
        DoorKey key;
        std::memcpy(&key, line.name.data(), kNameBytes);
        const size_t number = index_.find(key);
        if (number == DoorIndex::npos) return true;  // not a door of this run
        Door* const door = &state_[number];
        if (daily_) {
          if (!last_.same(line.timeText))  // the scan has read it
            last_.set(line.timeText, readUtcText(line.timeText).value_or(-1));
          daily_->add(last_.time, key, line.bytes);
        }
        if (!door->seen) {
          door->seen = true;
          door->last = line.bytes;  // where the door's growth starts
        } else {
          follow(*door, line.bytes);
        }
        return true;
      });
}

std::vector<uint64_t> GrowthCount::growth() const {
  std::vector<Door> state = state_;  // each door then follows to its size now
  std::vector<uint64_t> growth;
  growth.reserve(doors_.size());
  for (const DoorSize& d : doors_) {
    Door& door = state[index_.find(d.door)];
    if (!door.seen) {
      growth.push_back(0);  // first seen now
      continue;
    }
    follow(door, d.bytes);
    growth.push_back(door.growth);
  }
  return growth;
}

std::vector<uint64_t> growthOf(std::string_view needed, std::span<const DoorSize> doors) {
  GrowthCount count(doors);
  count.feed(needed);
  count.finish();
  return count.growth();
}

std::optional<uint64_t> sizeOfText(std::string_view sizeText) {
  size_t at = sizeText.find_first_not_of(' ');
  if (at == std::string_view::npos) return 0;
  const std::string_view digits = sizeText.substr(at);
  if (digits.size() > kMaxSizeDigits || !std::all_of(digits.begin(), digits.end(), isDigit))
    return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<uint64_t>(c - '0');
  return value;
}

std::string snapshotLines(UtcSeconds now, std::span<const std::string_view> names,
                          std::span<const uint64_t> sizes, int days) {
  const std::string time = utcText(now);
  const std::string ending = days > 0 ? " " + std::to_string(days) + "\n" : "\n";
  std::string lines;
  lines.reserve(names.size() * (kSizeColumn + 8));
  for (size_t i = 0; i < names.size(); ++i) {
    lines += time;
    lines += ' ';
    std::string_view name = names[i].substr(0, kNameBytes);
    lines += name;
    lines.append(kNameBytes - name.size(), ' ');
    lines += ' ';
    lines += std::to_string(sizes[i]);
    lines += ending;
  }
  return lines;
}

std::string alignedNumber(uint64_t value, size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

}  // namespace doorrpt
