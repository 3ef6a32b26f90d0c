// doorrpt's command line. A run takes no arguments: it works in the current directory. The
// command line can only ask for the help or the version text, or give one of the value options
// of the table; anything else is refused before anything is written, so that a directory typed
// as an argument (`doorrpt /home/bbs`) never gets the bulletins of the directory the command
// was typed in.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/bulletin_names.h"
#include "report/history.h"
#include "report/run_options.h"

namespace doorrpt {

// A file that an option's value names and the run writes: where RunOptions holds its host path,
// and how the refusals of refuseUnsafeOutputs speak of it.
struct OutputOption {
  std::optional<std::string> RunOptions::*path = nullptr;
  std::string_view what = {};    // "page"
  std::string_view writes = {};  // what writing it does to a file: "overwrite"
  // Refused when it is a directory: a file written after the bulletins, which would otherwise
  // fail the run only once they were replaced.
  bool noDirectory = false;
};

// An option that takes a value, given as `--NAME=VALUE` or as `--NAME VALUE`, or a switch that
// takes none (`--NAME`, no valueName; its value is then empty); NAME may be shortened to any
// prefix that no other option of the line's table (help and version included) shares.
struct ValueOption {
  std::string_view name = {};       // without the leading "--"
  std::string_view valueName = {};  // how the help and the usage line show the value ("FILE")
  std::string_view help = {};       // one line of the help text
  // Where the value goes in RunOptions: the host path of `output`, or else what `store` makes of
  // it; a value `store` refuses (false) is refused as "option '--NAME' takes `takes`".
  OutputOption output = {};
  bool (*store)(RunOptions& options, std::string_view value) = nullptr;
  std::string_view takes = {};
  // The option it means something only beside: given without it, it is refused as "option
  // '--NAME' needs '--NEEDS'".
  std::string_view needs = {};
};

// A whole number from `least` to `most`, in decimal digits alone and no more of them than
// `most` has (leading zeros within that count are taken), or nothing.
std::optional<int> readWholeNumber(std::string_view text, int least, int most);
// The N of `--days N`: a whole number of days from kMinDays to kMaxDays, or nothing.
inline std::optional<int> readDays(std::string_view text) {
  return readWholeNumber(text, kMinDays, kMaxDays);
}
// The bound of --wait: a whole number of seconds from 1 to a day, or nothing.
inline std::optional<int> readWaitSeconds(std::string_view text) {
  return readWholeNumber(text, 1, 86400);
}

// A row's `store` for a value that `read` takes, into `field`: the value read, or a refusal.
template <auto field, auto read>
bool storeRead(RunOptions& options, std::string_view value) {
  options.*field = read(value);
  return (options.*field).has_value();
}

// The value options doorrpt knows. A new option is a new row and a field of RunOptions: the
// parser, the help text, the abbreviations and, for a file the run writes, the refusals of
// refuseUnsafeOutputs follow from the table.
inline constexpr std::array<ValueOption, 7> kValueOptions{{
    {.name = "html",
     .valueName = "FILE",
     .help = "also write FILE: bltg as a web page once a run completes",
     .output = {&RunOptions::page, "page", "overwrite", true}},
    {.name = "json",
     .valueName = "FILE",
     .help = "also write FILE: the ranking as JSON once a run completes",
     .output = {&RunOptions::feed, "feed", "overwrite", true}},
    {.name = "days",
     .valueName = "N",
     .help = "rank by each log's growth in the last N days (1 to 3660)",
     .store = storeRead<&RunOptions::days, readDays>,
     .takes = "a whole number of days from 1 to 3660"},
    {.name = "forget-future",
     .help = "with --days: drop the history's runs later than the clock",
     .store =
         [](RunOptions& options, std::string_view) {
           options.forgetFuture = true;
           return true;
         },
     .needs = "days"},
    // Written whatever the run's end, so a directory is no refusal: a log that cannot be
    // written fails nothing, and is said.
    {.name = "log",
     .valueName = "FILE",
     .help = "append the run's time, outcome and warnings to FILE",
     .output = {&RunOptions::log, "log", "write into", false}},
    {.name = "wait",
     .valueName = "SECS",
     .help = "wait at most SECS for a lock or unattended command (300)",
     .store = storeRead<&RunOptions::waitSeconds, readWaitSeconds>,
     .takes = "a whole number of seconds from 1 to 86400"},
    {.name = "bulletin",
     .valueName = "NAME",
     .help = "write the bulletins NAME and NAMEg, not blt and bltg",
     .store =
         [](RunOptions& options, std::string_view value) {
           if (!isBulletinName(value)) return false;
           options.bulletin = std::string(value);
           return true;
         },
     .takes = "a DOS name of 1 to 7 characters without a point"},
}};

// What the command line asks for.
struct ProgramArguments {
  bool run = true;     // false: the program ends at once with `status`
  int status = 0;      // 0 after --help or --version, kRefused otherwise
  std::string output;  // for standard output: the help or the version text
  std::string error;   // for standard error: the refusal
  RunOptions options;  // on a line that runs: what the run is asked for
};

// Exit status of a refused command line.
inline constexpr int kRefused = 2;

// The command line `args` (without the program name), read in order, as getopt_long reads it:
// - a long option may be abbreviated to a prefix that names one option alone ("--hel",
//   "--vers", "--ht"); a prefix of several ("--h" beside "--html") is refused as ambiguous;
// - "--help" or "--version" ends the reading with its text and status 0, whatever else the
//   line holds, as GNU tools answer them;
// - a value option of `options` takes "=VALUE" or the next argument, which must not be empty;
//   one given twice (by any abbreviation) is refused;
// - "--" makes every later argument a plain word;
// - any other argument that starts with "-" (other than "-" alone) is refused at once;
// - once the line has been read, a plain word is refused.
// A refusal is a line "doorrpt: PROBLEM" and the line "Try 'doorrpt --help' for more
// information."; control bytes of an argument are shown as '?', so the problem stays one line.
ProgramArguments readProgramArguments(const std::vector<std::string_view>& args,
                                      std::span<const ValueOption> options = kValueOptions);

// `command` refused when an output it asks for (a row of `options` that names a file) is a
// directory where its row says so (the page of --html and the feed of --json, by a path that
// ends in "/" or one that names a directory), or when an output (the page, the feed, the log of
// --log) would write into a file of the board in the current directory: the
// listing file, a bulletin, the history of --days or a door's log (an entry "*.LOG" selects),
// named there by any spelling of its name, or the same file by another path; or when two of the
// outputs would land in one file, by whatever paths.
// Otherwise `command` as it is. Looks at the file system and writes nothing.
ProgramArguments refuseUnsafeOutputs(ProgramArguments command,
                                     std::span<const ValueOption> options = kValueOptions);

// Writes the help or version text to standard output and the refusal to standard error; the
// status to exit with. A help or version text that cannot be written is a refusal too.
int answerProgramArguments(const ProgramArguments& command);

}  // namespace doorrpt
