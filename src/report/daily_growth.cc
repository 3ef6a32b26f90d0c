#include "report/daily_growth.h"

namespace doorrpt {

DailyGrowth::DailyGrowth(std::span<const std::optional<UtcSeconds>> bounds)
    : dayCount_(bounds.empty() ? 0 : bounds.size() - 1) {
  for (size_t i = 0; i < bounds.size(); ++i)
    if (bounds[i]) boundAt_.emplace(*bounds[i], i);
}

void DailyGrowth::add(UtcSeconds run, DoorKey key, uint64_t bytes) {
  if (!anyRun_ || run != lastRun_) {
    const auto bound = boundAt_.find(run);
    lastBound_ = bound == boundAt_.end() ? kBetween : bound->second;
    lastRun_ = run;
    anyRun_ = true;
  }
  const size_t index = lastBound_;
  size_t number = index_.find(key);
  if (index == kBetween) {
    // A run between two bounds: it adds to the day the door is in, if one is open.
    if (number == DoorIndex::npos) return;
    Door& door = doors_[number];
    door.growth = addGrowth(door.growth, sizeIncrease(door.last, bytes));
    door.last = bytes;
    return;
  }
  if (number == DoorIndex::npos) {
    number = index_.add(key);
    doors_.emplace_back().days.resize(dayCount_);
  } else if (Door& door = doors_[number]; door.openedAt + 1 == index) {
    // The run that closes the day the door opened with.
    door.days[index - 1] = addGrowth(door.growth, sizeIncrease(door.last, bytes));
  } else if (door.openedAt == index && index > 0 && door.days[index - 1]) {
    // Another run in the bound's own second (this run after one that started with it): what
    // it adds belongs to the day the bound closed.
    std::optional<uint64_t>& day = door.days[index - 1];
    day = addGrowth(*day, sizeIncrease(door.last, bytes));
  }
  Door& door = doors_[number];
  door.openedAt = index;
  door.last = bytes;
  door.growth = 0;
}

std::vector<std::optional<uint64_t>> DailyGrowth::of(DoorKey key) const {
  const size_t number = index_.find(key);
  if (number == DoorIndex::npos) return std::vector<std::optional<uint64_t>>(dayCount_);
  return doors_[number].days;
}

}  // namespace doorrpt
