// What the report's tests share: the run-time services over fakes of the outside world in a
// scratch directory, an interpreter stand-in that leaves a chosen listing file, and a way to
// see which failure an operation ends with.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "report/ranking.h"
#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/failure.h"
#include "runtime/run_end.h"
#include "runtime/shell.h"
#include "support/fakes.h"

namespace report_test {

inline constexpr const char* kListingCommand = "dir *.log > log.tmp";

struct Harness {
  Harness() {
    runner.play = [this](const std::vector<std::string>& argv) {
      if (listing && argv.size() == 3 && argv[2] == kListingCommand) dir.write("log.tmp", *listing);
    };
  }

  // The stand-in interpreter writes `bytes` as log.tmp when it is asked for the listing.
  void leaveListing(std::string bytes) { listing = std::move(bytes); }

  testing_support::ScratchDir dir;
  testing_support::RecordingDisplay display;
  testing_support::RecordingRunner runner;
  testing_support::ManualClock clock;
  testing_support::FakeKeys keys;
  doorrpt::Console console{25, 80, display};
  doorrpt::Shell shell{console, {"COMSPEC=/opt/bbs/command.com"}, runner, clock, keys};
  doorrpt::ChannelTable channels;
  doorrpt::Services services{console, shell, channels};
  std::optional<std::string> listing;
};

// A ranked door table of `doors` from row 1, and its ranking by `measure`, with the days of
// `daily`.
struct RankedTable {
  explicit RankedTable(std::initializer_list<doorrpt::RankedDoor> doors,
                       doorrpt::RankingMeasure measure = {}, doorrpt::DailyOf daily = {}) {
    doorrpt::Row row = 0;
    for (const doorrpt::RankedDoor& door : doors) {
      table.store(doorrpt::DoorTable::kNameField, ++row, doorrpt::Text(door.name));
      table.store(doorrpt::DoorTable::kSizeField, row, doorrpt::Text(door.size));
    }
    ranking = doorrpt::Ranking(table, row, std::move(measure), std::move(daily));
  }
  RankedTable(const RankedTable&) = delete;  // the ranking is of this table

  doorrpt::DoorTable table;
  doorrpt::Ranking ranking;
};

// The code that `operation` fails with, or nothing when it completes.
template <typename Operation>
std::optional<doorrpt::FailCode> failureOf(Operation&& operation) {
  try {
    operation();
  } catch (const doorrpt::RunFailure& failure) {
    return failure.error().code;
  }
  return std::nullopt;
}

// A listing line as the interpreter's DIR writes it: name, extension, size field of 13
// columns (given as it stands), date and time.
inline std::string dirLine(const std::string& name, const std::string& ext,
                           const std::string& sizeField) {
  std::string line = name;
  line.resize(8, ' ');
  line += ' ';
  std::string e = ext;
  e.resize(3, ' ');
  line += e + ' ';
  line += std::string(sizeField.size() < 13 ? 13 - sizeField.size() : 0, ' ') + sizeField;
  return line + " 03-15-95   1:22p";
}

// prefix followed by the decimal digits of n: a door name for a numbered row. Appended, not
// `prefix + std::to_string(n)`, for which g++ 12 at -O3 reports a false -Wrestrict overlap.
inline std::string numbered(const std::string& prefix, long n) {
  return std::string(prefix).append(std::to_string(n));
}

}  // namespace report_test
