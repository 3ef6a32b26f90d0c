// The ranking for programs: the feed that `--json FILE` writes, and the view of a ranked door
// that both it and the web page are made from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/door_table.h"

namespace doorrpt {

// A door of the ranking: its name and size text as the door table holds them (code page 437
// bytes, blanks around the size and after the name not shown).
struct RankedDoor {
  std::string_view name;
  std::string_view size;
  // By growth: its growth on each day of the window, oldest first, nothing for a day without
  // a run.
  std::vector<std::optional<uint64_t>> daily = {};
};

// What the numbers of a ranking are: each log's size, or with `growth` how much it grew in the
// last `days` days. `days` is that of --days, 0 without it.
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

// Ranks 1 to `count` of a ranked table; the views live as long as the table is unchanged.
std::vector<RankedDoor> rankedDoors(const DoorTable& table, Row count);

// The name as the bulletin shows it: each byte its code page 437 glyph in UTF-8, the blanks
// at its end dropped.
std::string shownName(std::string_view cp437);

// The size text as a whole number in decimal digits without leading zeros, or "" when the
// text (blanks around it dropped) is not a whole number of digits. A listing's size column
// holds at most 13 digits; the number is kept as digits, so it is exact however long.
std::string sizeDigits(std::string_view size);

// `text` (UTF-8) as a JSON string with its quotes: '"', '\' and the control characters
// escaped, everything else as it is.
std::string jsonString(std::string_view text);

// The feed: {"generated": GENERATED, "doors": [{"rank": 1, "name": ..., "bytes": ...}, ...]},
// every door of `ranking` in order, one to a line. "bytes" is null for a size text that is not
// a whole number. With --days (`measure.days` above 0), "measure" ("growth", or "size" on the
// first run) and "days" follow "generated", and "bytes" are the growth when it is by growth;
// then "from" follows "days", and each door ends with "daily", its growth on each day of the
// window, oldest first, null for a day without a run.
std::string jsonFeed(std::string_view generated, const std::vector<RankedDoor>& ranking,
                     const RankingMeasure& measure = {});

}  // namespace doorrpt
