#include "report/period_ranking.h"

#include <algorithm>

#include "runtime/failure.h"

namespace doorrpt {

namespace {

enum : Location {
  kHistoryBadLine = 1101,
  kHistoryFromFuture = 1102,
  kSizeNotANumber = 1103,
  kClockOutOfRange = 1104,
  kGrowthTooLarge = 1105,
  kHistoryChanged = 1106,
};

// The history is read in blocks of this size, one at a time.
constexpr size_t kBlockBytes = 64 * 1024;

std::string whereInHistory(size_t line) {
  return std::string("doorrpt.his, line ").append(std::to_string(line));
}

[[noreturn]] void historyChanged() {
  raise(FailCode::TypeMismatch, kHistoryChanged, "doorrpt.his, changed while the run read it");
}

// A name of the table for a message: its blanks at the end dropped.
std::string_view trimmedName(std::string_view name) {
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

}  // namespace

PeriodRanking::PeriodRanking(ChannelTable& channels, int days, UtcSeconds now,
                             const ZoneOffset& zone, bool forgetFuture, bool byDay)
    : days_(days), now_(now), zone_(zone), byDay_(byDay) {
  if (!historyCanHold(now_))
    raise(FailCode::IllegalFunctionCall, kClockOutOfRange,
          "the clock, outside the years 1970 to 9999 that doorrpt.his can hold");
  file_ = channels.openSizedFile(Text(kHistoryFile));
  HistoryScanner scanner(now_, days_, zone, forgetFuture);
  if (!file_) {
    scan_ = scanner.finish();  // the window of a first run: no day has a run
    return;
  }
  block_.resize(kBlockBytes);
  for (uint64_t at = 0;;) {
    const std::string_view block = file_->read(at, block_);
    if (block.empty() || !scanner.feed(block)) break;
    at += block.size();
  }
  scan_ = scanner.finish();
  if (scan_.fault == HistoryScan::FromFuture)
    raise(FailCode::IllegalFunctionCall, kHistoryFromFuture,
          whereInHistory(scan_.faultLine) +
              ", is later than the clock; --forget-future drops the runs later than now");
  if (scan_.fault != HistoryScan::None)
    raise(FailCode::TypeMismatch, kHistoryBadLine,
          whereInHistory(scan_.faultLine) + ", is not a time, a name and a size in time order");
  firstRun_ = !scan_.earlierRun;
}

void PeriodRanking::readKept(GrowthCount& count, const ChannelTable::PieceWriter* write) {
  // The run holds the directory, so no other run has changed the file; its owner may have.
  // The lines before `needed` are kept for a longer period and counted by none of this run.
  for (uint64_t at = write ? scan_.kept : scan_.needed; at < scan_.end;) {
    const uint64_t bound = at < scan_.needed ? scan_.needed : scan_.end;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(block_.size(), bound - at));
    const std::string_view block = file_->read(at, {block_.data(), want});
    if (block.empty() || (at >= scan_.needed && !count.feed(block))) historyChanged();
    if (write) (*write)(block);
    at += block.size();
  }
  if (!count.finish()) historyChanged();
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
            std::string("log.tmp, the size of ").append(trimmedName(name)));
    names.push_back(name);
    sizes.push_back(*size);
    doors.push_back({doorKey(name), *size});
  }
  // Staged before the size texts change: the names stay, the sizes are the scan's.
  if (byDay_) daily_.emplace(scan_.dayBounds);
  GrowthCount count(doors, daily_ ? &*daily_ : nullptr);
  const std::string snapshot = snapshotLines(now_, names, sizes, days_);
  // Appended where no compaction is due: then only the lines counted are read.
  ChannelTable::Append append = ChannelTable::Append::NotAppendable;
  if (file_ && !compactionDue(scan_, file_->size()))
    append = channels.stageAppend(Text(kHistoryFile), file_->size(), snapshot);
  if (append == ChannelTable::Append::SizeChanged) historyChanged();
  if (append == ChannelTable::Append::Staged) {
    readKept(count, nullptr);
  } else {
    channels.stageWholeFile(Text(kHistoryFile), [&](const ChannelTable::PieceWriter& write) {
      if (file_) readKept(count, &write);
      write(snapshot);
    });
  }
  if (daily_)
    for (const DoorSize& door : doors) daily_->add(now_, door.door, door.bytes);
  if (firstRun_) return;
  const std::vector<uint64_t> growth = count.growth();
  for (Row row = 1; row <= entries; ++row)
    if (growth[row - 1] > kMaxGrowth)
      raise(FailCode::Overflow, kGrowthTooLarge,
            std::string("doorrpt.his, the growth of ")
                .append(trimmedName(names[row - 1]))
                .append(", is more than 13 digits"));
  const size_t width =
      growth.empty() ? 1 : std::to_string(*std::max_element(growth.begin(), growth.end())).size();
  for (Row row = 1; row <= entries; ++row)
    table.store(DoorTable::kSizeField, row, Text(alignedNumber(growth[row - 1], width)));
}

RankingMeasure rankingMeasure(const PeriodRanking& period) {
  const ZoneOffset& zone = period.zone();
  RankingMeasure measure{!period.firstRun(), period.days()};
  if (!measure.growth) return measure;
  const HistoryScan& window = period.window();
  const UtcSeconds from = window.from.value_or(0);
  measure.from = localIsoText(from, zone(from));
  measure.daysCovered = window.daysCovered;
  measure.dates = window.dates;
  return measure;
}

}  // namespace doorrpt
