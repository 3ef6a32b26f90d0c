// The ranking: the one value a run's report ends in, and what everything written after the
// bulletins is made from (the web page, the feed, the run's log). Its doors are views of the
// ranked door table in plain strings, so these outputs never touch the run's texts; the
// bulletins themselves are written from the table (report/door_table.h), in the run's terms.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/door_table.h"

namespace doorrpt {

// The ranks the bulletins and the web page show; the feed has every door.
inline constexpr int16_t kRanksShown = 20;

// A door of the ranking: its name and size text as the door table holds them (code page 437
// bytes, blanks around the size and after the name not shown); views of the table's texts.
struct RankedDoor {
  std::string_view name;
  std::string_view size;
  // By growth: its growth on each day of the window, oldest first, nothing for a day without
  // a run.
  std::vector<std::optional<uint64_t>> daily = {};
};

// What the numbers of a ranking are: each log's size, or with `growth` how much it grew in the
// last `days` days. `days` is the period of --days, 0 without it.
struct RankingMeasure {
  bool growth = false;
  int days = 0;
  // By growth: the time of the run the growth starts from (ISO 8601 with the zone), how many of
  // the `days` days that covers (fewer when the history began later), and the local date of
  // each day of the window, oldest first.
  std::string from = {};
  int daysCovered = 0;
  std::vector<std::string> dates = {};
};

// A door's growth on each day of a window, by its name as the table holds it.
using DailyOf = std::function<std::vector<std::optional<uint64_t>>(std::string_view name)>;

// The ranking of a run: rows 1 to size() of its ranked door table, and what their numbers are.
// A view, so that the largest board pays nothing for it: it lives as long as the table, and
// reads the rows as the table holds them.
class Ranking {
 public:
  // No door, ranked by size.
  Ranking() = default;
  Ranking(const DoorTable& table, Row doors, RankingMeasure measure = {})
      : table_(&table), doors_(doors), measure_(std::move(measure)) {}
  // By growth, each door with its days as `daily` gives them for its name.
  Ranking(const DoorTable& table, Row doors, RankingMeasure measure, DailyOf daily)
      : table_(&table), doors_(doors), measure_(std::move(measure)), daily_(std::move(daily)) {}

  Row size() const { return doors_; }
  bool empty() const { return doors_ == 0; }
  // The door of rank `rank`, 1 to size(); its days counted only by growth.
  RankedDoor door(Row rank) const;
  const RankingMeasure& measure() const { return measure_; }
  // Ranks 1 to `count`, or all of them when there are fewer.
  Ranking first(Row count) const {
    Ranking top = *this;
    top.doors_ = std::min(count, doors_);
    return top;
  }

 private:
  const DoorTable* table_ = nullptr;  // set whenever doors_ is above 0
  Row doors_ = 0;
  RankingMeasure measure_;
  DailyOf daily_;  // empty but by growth
};

// The name as the bulletin shows it: each byte its code page 437 glyph in UTF-8, the blanks
// at its end dropped.
std::string shownName(std::string_view cp437);

// The size text as a whole number in decimal digits without leading zeros, or "" when the
// text (blanks around it dropped) is not a whole number of digits. A listing's size column
// holds at most 13 digits; the number is kept as digits, so it is exact however long.
std::string sizeDigits(std::string_view size);

}  // namespace doorrpt
