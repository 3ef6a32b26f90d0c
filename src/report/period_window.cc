#include "report/period_window.h"

#include <algorithm>
#include <cstdio>

#include "report/history.h"

namespace doorrpt {

UtcSeconds sameLocalTimeBefore(UtcSeconds now, int64_t nowOffset, int days, const ZoneOffset& zone,
                               int64_t& earlierOffset) {
  const UtcSeconds earlier = now - days * kSecondsPerDay;
  // The local time of `now`, read back in the offset the earlier day had at that instant.
  earlierOffset = zone(earlier);
  return earlier + nowOffset - earlierOffset;
}

namespace {

constexpr int64_t magnitude(int64_t v) {
  return v < 0 ? -v : v;
}

// The index of the run nearest `target` among those no more than kRunTolerance before it (of
// two as near, the older), or nothing when every run is older than that.
std::optional<size_t> nearestRun(std::span<const UtcSeconds> runs, UtcSeconds target) {
  const auto first = std::lower_bound(runs.begin(), runs.end(), target - kRunTolerance);
  if (first == runs.end()) return std::nullopt;
  auto after = std::lower_bound(first, runs.end(), target);
  if (after == runs.end()) --after;  // every candidate is at or before the target
  auto best = after;
  if (after != first) {
    const auto before = after - 1;
    if (magnitude(target - *before) <= magnitude(*after - target)) best = before;
  }
  return static_cast<size_t>(best - runs.begin());
}

}  // namespace

std::optional<size_t> startRun(std::span<const UtcSeconds> runs, UtcSeconds target) {
  if (runs.empty()) return std::nullopt;
  if (const std::optional<size_t> near = nearestRun(runs, target)) return near;
  return runs.size() - 1;
}

PeriodWindow periodWindow(std::span<const UtcSeconds> runs, UtcSeconds now, int days,
                          const ZoneOffset& zone) {
  PeriodWindow window;
  // sameLocalTimeBefore for each day back, from `days` to 0 (now), and the zone's offset at
  // each of them: where the offset `back` whole days before now is the one at now, the target
  // is that very instant, and its offset is known.
  std::vector<UtcSeconds> targets(static_cast<size_t>(days) + 1);
  std::vector<int64_t> offsets(static_cast<size_t>(days) + 1);
  const int64_t nowOffset = zone(now);
  for (int back = days; back >= 1; --back) {
    int64_t offset;
    const UtcSeconds target = sameLocalTimeBefore(now, nowOffset, back, zone, offset);
    targets[static_cast<size_t>(back)] = target;
    offsets[static_cast<size_t>(back)] = offset == nowOffset ? offset : zone(target);
  }
  targets[0] = now;
  offsets[0] = nowOffset;
  window.start = startRun(runs, targets[static_cast<size_t>(days)]);
  window.bounds.reserve(static_cast<size_t>(days) + 1);
  window.dates.reserve(static_cast<size_t>(days));
  for (int back = days; back >= 1; --back) {
    const UtcSeconds target = targets[static_cast<size_t>(back)];
    std::optional<size_t> bound = nearestRun(runs, target);
    if (bound && runs[*bound] - target > kRunTolerance) bound.reset();
    window.bounds.push_back(bound);
    const size_t next = static_cast<size_t>(back) - 1;  // where the day ends
    window.dates.push_back(utcText(targets[next] + offsets[next]).substr(0, 10));
    // The days covered: from the furthest day back whose local time the start is not later
    // than by more than the tolerance.
    if (window.start && window.daysCovered == 0 && runs[*window.start] - target <= kRunTolerance)
      window.daysCovered = back;
  }
  window.bounds.push_back(runs.size());
  return window;
}

NearbyRuns::NearbyRuns(UtcSeconds now, int maxDays, const ZoneOffset& zone)
    : now_(now),
      nowOffset_(zone(now)),
      zone_(zone),
      targets_(static_cast<size_t>(maxDays), kUnknown) {}

UtcSeconds NearbyRuns::targetAt(size_t i) const {
  UtcSeconds& target = targets_[i];
  if (target == kUnknown) {
    int64_t offset;
    target =
        sameLocalTimeBefore(now_, nowOffset_, static_cast<int>(targets_.size() - i), zone_, offset);
  }
  return target;
}

void NearbyRuns::keep(UtcSeconds time, uint64_t offset) {
  times_.push_back(time);
  offsets_.push_back(offset);
}

void NearbyRuns::add(UtcSeconds time, uint64_t offset) {
  // The targets from the last run (exclusive) to this one: the last is the run before each,
  // this one the first at or after it. The first run passes all those before it at once: they
  // are found by halves, not one by one.
  size_t passed = passed_;
  if (times_.empty() && !pending_) {
    size_t below = targets_.size();  // the first target later than `time` is below this
    while (passed < below) {
      const size_t middle = passed + (below - passed) / 2;
      if (targetAt(middle) <= time)
        passed = middle + 1;
      else
        below = middle;
    }
  } else {
    while (passed < targets_.size() && targetAt(passed) <= time) ++passed;
  }
  const bool passes = passed > passed_;
  passed_ = passed;
  if (!passes) {
    pending_.emplace(time, offset);
    return;
  }
  if (pending_) keep(pending_->first, pending_->second);
  pending_.reset();
  keep(time, offset);
}

void NearbyRuns::finish() {
  if (pending_) keep(pending_->first, pending_->second);
  pending_.reset();
}

std::string localIsoText(UtcSeconds time, int64_t offset) {
  const std::string local = utcText(time + offset);
  const int64_t minutes = magnitude(offset) / 60;
  char zone[8];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+',
                static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
  return local.substr(0, 19) + zone;
}

}  // namespace doorrpt
