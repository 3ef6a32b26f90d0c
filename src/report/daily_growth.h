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
    std::vector<std::optional<uint64_t>> days;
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

}  // namespace doorrpt
