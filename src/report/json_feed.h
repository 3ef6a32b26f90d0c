// The ranking for programs: the feed that `--json FILE` writes.
#pragma once

#include <string>
#include <string_view>

#include "report/ranking.h"

namespace doorrpt {

// `text` (UTF-8) as a JSON string with its quotes: '"', '\' and the control characters
// escaped, everything else as it is.
std::string jsonString(std::string_view text);

// The feed: {"generated": GENERATED, "doors": [{"rank": 1, "name": ..., "bytes": ...}, ...]},
// every door of `ranking` in order, one to a line. "bytes" is null for a size text that is not
// a whole number. With --days (the measure's days above 0), "measure" ("growth", or "size" on
// the first run) and "days" follow "generated", and "bytes" are the growth when it is by growth;
// then "from" follows "days", and each door ends with "daily", its growth on each day of the
// window, oldest first, null for a day without a run.
std::string jsonFeed(std::string_view generated, const Ranking& ranking);

}  // namespace doorrpt
