/*
 * Maps bound times to day indexes, then reads back the growth that `add` gathered.
 */
#include "report/daily_growth.h"

namespace doorrpt {

DailyGrowth::DailyGrowth(std::span<const std::optional<UtcSeconds>> bounds)
    : dayCount_(bounds.empty() ? 0 : bounds.size() - 1) {
  // When two bounds share a time, emplace keeps the first one's index.
  for (size_t i = 0; i < bounds.size(); ++i)
    if (bounds[i]) boundAt_.emplace(*bounds[i], i);
}

std::vector<std::optional<uint64_t>> DailyGrowth::of(DoorKey key) const {
  const size_t number = index_.find(key);
  if (number == DoorIndex::npos) return std::vector<std::optional<uint64_t>>(dayCount_);
  const Door& door = doors_[number];
  std::vector<std::optional<uint64_t>> days(dayCount_);
  // `known` keeps a day of growth 0 distinct from a day without a value.
  for (size_t day = 0; day < dayCount_; ++day)
    if (door.known[day]) days[day] = door.days[day];
  return days;
}

}  // namespace doorrpt
