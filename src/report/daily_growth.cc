#include "report/daily_growth.h"

namespace doorrpt {

DailyGrowth::DailyGrowth(std::span<const std::optional<UtcSeconds>> bounds)
    : dayCount_(bounds.empty() ? 0 : bounds.size() - 1) {
  for (size_t i = 0; i < bounds.size(); ++i)
    if (bounds[i]) boundAt_.emplace(*bounds[i], i);
}

void DailyGrowth::add(UtcSeconds run, DoorKey key, uint64_t bytes) {
  const auto bound = boundAt_.find(run);
  auto door = doors_.find(key);
  if (bound == boundAt_.end()) {
    // A run between two bounds: it adds to the day the door is in, if one is open.
    if (door == doors_.end()) return;
    door->second.growth = addGrowth(door->second.growth, sizeIncrease(door->second.last, bytes));
    door->second.last = bytes;
    return;
  }
  const size_t index = bound->second;
  if (door == doors_.end()) {
    door = doors_.emplace(key, Door{}).first;
    door->second.days.resize(dayCount_);
  } else if (door->second.openedAt + 1 == index) {
    // The run that closes the day the door opened with.
    door->second.days[index - 1] =
        addGrowth(door->second.growth, sizeIncrease(door->second.last, bytes));
  } else if (door->second.openedAt == index && index > 0 && door->second.days[index - 1]) {
    // Another run in the bound's own second (this run after one that started with it): what
    // it adds belongs to the day the bound closed.
    std::optional<uint64_t>& day = door->second.days[index - 1];
    day = addGrowth(*day, sizeIncrease(door->second.last, bytes));
  }
  door->second.openedAt = index;
  door->second.last = bytes;
  door->second.growth = 0;
}

std::vector<std::optional<uint64_t>> DailyGrowth::of(DoorKey key) const {
  const auto door = doors_.find(key);
  if (door == doors_.end()) return std::vector<std::optional<uint64_t>>(dayCount_);
  return door->second.days;
}

}  // namespace doorrpt
