// The log of `--log FILE`: the lines each run appends to a file that the runs of several boards
// may share, so that a sysop whose BBS drops what its events write, or ignores how they end,
// has one place to look. Every line stands alone, whatever lines of other runs lie between:
//   TIME FOLDER: WHAT
// TIME is the run's time (ISO 8601 with the zone's offset, the same on each of its lines),
// FOLDER the board's folder (the current directory). WHAT is, in this order, each line the
// interpreter wrote on its standard error ("doscmd: Not found - TW2002.LOG ..."), then the
// run's outcome: "doorrpt: 3 doors ranked, first LORD" after a completed run, or the failure's
// line as standard error has it ("doorrpt: Error 53 at pgm-ctr: 303 (file not found: ...)");
// a run that a fatal signal ends before that has the one line "doorrpt: ended by signal 1
// (SIGHUP)" instead.
// Control bytes are shown as '?', so no text can break a line. A log that cannot be opened or
// written fails nothing: it is said on standard error once the run has ended.
#pragma once

#include <string>
#include <string_view>

#include "host/line_log.h"
#include "report/report_run.h"

namespace doorrpt {

class RunLog {
 public:
  // Opens the log at host path `path` now. `time` is the run's, `interpreter` the path of the
  // interpreter whose lines are kept (its file name leads each of them).
  RunLog(const std::string& path, std::string time, std::string_view interpreter);

  // Where the interpreter's standard error is copied (host::SpawnProcessRunner).
  std::string* interpreterErrors() { return &interpreterErrors_; }

  // The lines of the run's end: those of the interpreter's standard error, then the outcome's
  // (a completed run's doors and first door, or a failed one's failure line).
  void ended(const RunOutcome& outcome);

  // The log's failure, if one came, as one line on standard error.
  void reportProblem() const;

 private:
  void append(std::string_view what);

  host::LineLog file_{host::realSyscalls()};
  std::string path_;
  std::string folder_;  // as the lines show it
  std::string prefix_;  // "TIME FOLDER: "
  std::string interpreterName_;
  std::string interpreterErrors_;
  std::string problem_;       // why the log cannot be written; empty while it can
  bool outOfMemory_ = false;  // the run's end found no memory for its lines
};

}  // namespace doorrpt
