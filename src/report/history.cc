#include "report/history.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace doorrpt {

namespace {

constexpr size_t kTimeBytes = 20;  // "YYYY-MM-DDTHH:MM:SSZ"
// Time, blank, name, blank: the size's digits start here.
constexpr size_t kSizeColumn = kTimeBytes + 1 + kNameBytes + 1;
constexpr size_t kMaxSizeDigits = 19;  // below 10^19, within 64 bits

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

std::optional<int> readDays(std::string_view text) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != text.npos)
    return std::nullopt;
  const int days = std::stoi(std::string(text));
  if (days < kMinDays || days > kMaxDays) return std::nullopt;
  return days;
}

DoorKey doorKey(std::string_view name) {
  char bytes[kNameBytes];
  std::memset(bytes, ' ', kNameBytes);
  std::memcpy(bytes, name.data(), std::min(name.size(), kNameBytes));
  DoorKey key;
  std::memcpy(&key, bytes, kNameBytes);
  return key;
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

HistoryScan scanHistory(std::string_view file, UtcSeconds now, UtcSeconds start) {
  HistoryScan scan;
  // A run's lines share their time text: it is read once for each run.
  std::string_view lastTimeText;
  UtcSeconds lastTime = 0;
  size_t at = 0;
  for (size_t number = 1; at < file.size(); ++number) {
    auto fault = [&](HistoryScan::Fault kind) {
      scan.fault = kind;
      scan.faultLine = number;
      return scan;
    };
    // The name is taken by its width, whatever its bytes: only the size ends at a line feed.
    if (file.size() - at <= kSizeColumn || file[at + kTimeBytes] != ' ' ||
        file[at + kSizeColumn - 1] != ' ')
      return fault(HistoryScan::BadLine);
    const std::string_view timeText = file.substr(at, kTimeBytes);
    if (timeText != lastTimeText) {
      const std::optional<UtcSeconds> time = readUtcText(timeText);
      if (!time || (!lastTimeText.empty() && *time < lastTime)) return fault(HistoryScan::BadLine);
      if (*time > now) return fault(HistoryScan::FromFuture);
      if (*time <= start) scan.needed = at;  // a newer snapshot at or before the start
      if (*time < now) scan.earlierRun = true;
      lastTimeText = timeText;
      lastTime = *time;
    }
    size_t end = at + kSizeColumn;
    while (end < file.size() && isDigit(file[end]) && end - at - kSizeColumn < kMaxSizeDigits)
      ++end;
    if (end == at + kSizeColumn || end == file.size() || file[end] != '\n')
      return fault(HistoryScan::BadLine);
    at = end + 1;
  }
  return scan;
}

namespace {

struct DoorGrowth {
  uint64_t last = 0;
  uint64_t growth = 0;
};

// What a door's size adds when it follows `last`: its increase, or itself after a rotation.
void follow(DoorGrowth& door, uint64_t bytes) {
  const uint64_t added = bytes >= door.last ? bytes - door.last : bytes;
  // Saturates rather than wraps: no real board comes near, but the order must hold.
  door.growth = added > UINT64_MAX - door.growth ? UINT64_MAX : door.growth + added;
  door.last = bytes;
}

}  // namespace

std::vector<uint64_t> growthOf(std::string_view needed, std::span<const DoorSize> doors) {
  std::unordered_map<DoorKey, DoorGrowth> seen;
  seen.reserve(doors.size() * 2);
  for (size_t at = 0; at < needed.size();) {
    uint64_t bytes = 0;
    size_t end = at + kSizeColumn;
    for (; needed[end] != '\n'; ++end)
      bytes = bytes * 10 + static_cast<uint64_t>(needed[end] - '0');
    auto [door, added] = seen.try_emplace(doorKey(needed.substr(at + kTimeBytes + 1, kNameBytes)));
    if (added)
      door->second.last = bytes;  // where the door's growth starts
    else
      follow(door->second, bytes);
    at = end + 1;
  }
  std::vector<uint64_t> growth;
  growth.reserve(doors.size());
  for (const DoorSize& d : doors) {
    auto door = seen.find(d.door);
    if (door == seen.end()) {
      growth.push_back(0);  // first seen now
      continue;
    }
    follow(door->second, d.bytes);
    growth.push_back(door->second.growth);
  }
  return growth;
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
                          std::span<const uint64_t> sizes) {
  const std::string time = utcText(now);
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
    lines += '\n';
  }
  return lines;
}

std::string alignedNumber(uint64_t value, size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

}  // namespace doorrpt
