// What one run is asked for besides the bulletins, as one typed value: the outputs to write and
// where, the period to rank by, the log, the bound of its waits, the bulletins' name. The command
// line is read into it once (report/program_arguments.h, whose table is the only place that names
// the options), and main hands it to the run (report/report_run.h). A field left empty is an option
// not given.
#pragma once

#include <optional>
#include <string>

namespace doorrpt {

struct RunOptions {
  std::optional<std::string> page = {};  // --html FILE: the web page, by its host path
  std::optional<std::string> feed = {};  // --json FILE: the feed
  std::optional<int> days = {};          // --days N: ranked by growth over the last N days
  bool forgetFuture = false;             // --forget-future, beside --days
  std::optional<std::string> log = {};   // --log FILE: the run's end told there
  // --wait SECS: the bound of every wait for a lock, and without a terminal for the
  // interpreter (host::kDefaultWaitSeconds without it).
  std::optional<int> waitSeconds = {};
  // --bulletin NAME: the bulletins' name in place of blt (report/bulletin_names.h).
  std::optional<std::string> bulletin = {};

  bool operator==(const RunOptions&) const = default;
};

}  // namespace doorrpt
