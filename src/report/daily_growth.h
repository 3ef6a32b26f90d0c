// Each door's growth on each day of a ranking's window, from the sizes the runs recorded: what
// the page's charts draw and the feed's "daily" lists. Pure: the runs come in as calls.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "report/history.h"

namespace doorrpt {

// What a door's size adds to its growth when it follows `last`: its increase, or itself after a
// rotation or truncation (growth from zero).
constexpr uint64_t sizeIncrease(uint64_t last, uint64_t bytes) {
  return bytes >= last ? bytes - last : bytes;
}

// `a` + `b`, saturated rather than wrapped, so that the order of growths holds.
constexpr uint64_t addGrowth(uint64_t a, uint64_t b) {
  return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

class DailyGrowth {
 public:
  // `bounds`: the times of the runs that bound the window's days, oldest first (bound i opens
  // day i and closes day i - 1; the last is this run), nothing for a day bound no run stood for.
  explicit DailyGrowth(std::span<const std::optional<UtcSeconds>> bounds);

  // A door's size in a run at `run`, the runs in time order: every run's lines from the first
  // bound's on, this run's last. Lines before the first bound change nothing.
  void add(UtcSeconds run, DoorKey door, uint64_t bytes);

  // The door's growth on each day of the window, oldest first: from its size in the run that
  // opens the day, through every run up to the one that closes it, by the growth rule. Nothing
  // for a day whose opening or closing run is missing or did not list the door.
  std::vector<std::optional<uint64_t>> of(DoorKey door) const;

 private:
  struct Door {
    size_t openedAt = 0;  // the bound whose run the door's day began with
    uint64_t last = 0;
    uint64_t growth = 0;
    // Each day's growth, where `known` (1) says it has one: 9 bytes a day (a run holds a window's
    // days for each of its doors, and every page of them is memory the run must touch).
    std::vector<uint64_t> days;
    std::vector<uint8_t> known;
  };
  static constexpr size_t kBetween = SIZE_MAX;  // a run that is no bound

  std::unordered_map<UtcSeconds, size_t> boundAt_;  // a bound's run time: its index
  size_t dayCount_;
  // Each door seen at a bound, by its number in `index_`.
  DoorIndex index_;
  std::vector<Door> doors_;
  // The run of the last add and its bound (kBetween for none): a run's lines come together.
  UtcSeconds lastRun_ = 0;
  size_t lastBound_ = kBetween;
  bool anyRun_ = false;
};

// Inline: it takes each line of a history.
[[gnu::always_inline]] inline void DailyGrowth::add(UtcSeconds run, DoorKey key, uint64_t bytes) {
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
    Door& door = doors_.emplace_back();
    door.days.resize(dayCount_);
    door.known.resize(dayCount_);
  } else if (Door& door = doors_[number]; door.openedAt + 1 == index) {
    // The run that closes the day the door opened with.
    door.days[index - 1] = addGrowth(door.growth, sizeIncrease(door.last, bytes));
    door.known[index - 1] = 1;
  } else if (door.openedAt == index && index > 0 && door.known[index - 1]) {
    // Another run in the bound's own second (this run after one that started with it): what
    // it adds belongs to the day the bound closed.
    uint64_t& day = door.days[index - 1];
    day = addGrowth(day, sizeIncrease(door.last, bytes));
  }
  Door& door = doors_[number];
  door.openedAt = index;
  door.last = bytes;
  door.growth = 0;
}

}  // namespace doorrpt
