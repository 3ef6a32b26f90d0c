#include "report/period_ranking.h"

#include <algorithm>

#include "runtime/failure.h"

namespace doorrpt {

namespace {

enum : Location {
  kHistoryBadLine = 1101,
  kHistoryFromFuture = 1102,
  kSizeNotANumber = 1103,
};

std::string whereInHistory(size_t line) {
  return std::string("doorrpt.his, line ").append(std::to_string(line));
}

}  // namespace

PeriodRanking::PeriodRanking(ChannelTable& channels, int days, UtcSeconds now)
    : days_(days), now_(now) {
  std::optional<std::string> file = channels.readWholeFile(Text(kHistoryFile));
  if (!file) return;
  file_ = std::move(*file);
  const HistoryScan scan = scanHistory(file_, now_, windowStart(now_, days_));
  if (scan.fault == HistoryScan::FromFuture)
    raise(FailCode::IllegalFunctionCall, kHistoryFromFuture,
          whereInHistory(scan.faultLine) + ", is later than the clock");
  if (scan.fault != HistoryScan::None)
    raise(FailCode::TypeMismatch, kHistoryBadLine,
          whereInHistory(scan.faultLine) + ", is not a time, a name and a size in time order");
  needed_ = scan.needed;
  firstRun_ = !scan.earlierRun;
}

void PeriodRanking::apply(ChannelTable& channels, DoorTable& table, Row entries) {
  std::vector<std::string_view> names;
  std::vector<uint64_t> sizes;
  std::vector<DoorSize> doors;
  names.reserve(entries);
  sizes.reserve(entries);
  doors.reserve(entries);
  for (Row row = 1; row <= entries; ++row) {
    const std::string_view name = table.read(DoorTable::kNameField, row).bytes();
    const std::optional<uint64_t> size = sizeOfText(table.read(DoorTable::kSizeField, row).bytes());
    if (!size)
      raise(FailCode::TypeMismatch, kSizeNotANumber,
            std::string("log.tmp, the size of ")
                .append(name.substr(0, name.find_last_not_of(' ') + 1)));
    names.push_back(name);
    sizes.push_back(*size);
    doors.push_back({doorKey(name), *size});
  }
  // Staged before the size texts change: the names stay, the sizes are the scan's.
  const std::string_view kept = std::string_view(file_).substr(needed_);
  channels.stageWholeFile(Text(kHistoryFile), {kept, snapshotLines(now_, names, sizes)});
  if (firstRun_) return;
  const std::vector<uint64_t> growth = growthOf(kept, doors);
  const size_t width =
      growth.empty() ? 1 : std::to_string(*std::max_element(growth.begin(), growth.end())).size();
  for (Row row = 1; row <= entries; ++row)
    table.store(DoorTable::kSizeField, row, Text(alignedNumber(growth[row - 1], width)));
}

RankingMeasure rankingMeasure(const PeriodRanking& period) {
  return {!period.firstRun(), period.days()};
}

}  // namespace doorrpt
