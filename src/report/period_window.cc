#include "report/period_window.h"

#include <algorithm>
#include <cstdio>

namespace doorrpt {

UtcSeconds sameLocalTimeBefore(UtcSeconds now, int days, const ZoneOffset& zone) {
  const UtcSeconds earlier = now - days * kSecondsPerDay;
  // The local time of `now`, read back in the offset the earlier day had at that instant.
  return earlier + zone(now) - zone(earlier);
}

namespace {

constexpr int64_t magnitude(int64_t v) {
  return v < 0 ? -v : v;
}

// The index of the run nearest `target` among those from kRunTolerance before it on (of two as
// near, the older), or nothing when every run is older than that.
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

std::string localDate(UtcSeconds time, const ZoneOffset& zone) {
  return utcText(time + zone(time)).substr(0, 10);
}

}  // namespace

PeriodWindow periodWindow(std::span<const UtcSeconds> runs, UtcSeconds now, int days,
                          const ZoneOffset& zone) {
  PeriodWindow window;
  window.start = nearestRun(runs, sameLocalTimeBefore(now, days, zone));
  window.bounds.reserve(static_cast<size_t>(days) + 1);
  window.dates.reserve(static_cast<size_t>(days));
  for (int back = days; back >= 1; --back) {
    const UtcSeconds target = sameLocalTimeBefore(now, back, zone);
    std::optional<size_t> bound = nearestRun(runs, target);
    if (bound && runs[*bound] - target > kRunTolerance) bound.reset();
    window.bounds.push_back(bound);
    window.dates.push_back(localDate(sameLocalTimeBefore(now, back - 1, zone), zone));
    // The days covered: from the furthest day back whose local time the start is not later
    // than by more than the tolerance.
    if (window.start && window.daysCovered == 0 && runs[*window.start] - target <= kRunTolerance)
      window.daysCovered = back;
  }
  window.bounds.push_back(runs.size());
  return window;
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
