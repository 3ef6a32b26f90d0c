#include "report/run_log.h"

#include <new>

#include "host/long_options.h"
#include "host/process.h"
#include "host/standard_streams.h"
#include "runtime/failure.h"

namespace doorrpt {

namespace {

// The problem of failure `f` in a few words, as a failure's line says what its code means.
std::string problemOf(const host::FileFailure& f) {
  if (f.err == host::LineLog::kNotRegular) return "not a regular file";
  return std::string(describe(codeForHostError(host::realSyscalls(), f.err, f.op, f.path)));
}

// Calls `each` with every line of `text` that is not empty, without its CR LF or LF.
template <typename Each>
void forEachLine(std::string_view text, Each each) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) each(line);
  }
}

}  // namespace

RunLog::RunLog(const std::string& path, std::string time, std::string_view interpreter)
    : path_(path) {
  const std::string folder = host::currentDirectory(host::realSyscalls());
  folder_ = folder.empty() ? "?" : host::shownArgument(folder);
  prefix_ = std::move(time) + " " + folder_ + ": ";
  interpreterName_ = host::shownArgument(interpreter.substr(interpreter.rfind('/') + 1));
  if (const host::FileFailure f = file_.open(path)) {
    problem_ = problemOf(f);
    return;
  }
  file_.appendOnFatalSignal(prefix_ + "doorrpt: ended by signal ");
}

void RunLog::append(std::string_view what) {
  if (!problem_.empty()) return;
  if (const host::FileFailure f = file_.append(prefix_ + host::shownArgument(what)))
    problem_ = problemOf({f.err, pc::IoOp::Write, path_});
}

void RunLog::ended(const RunOutcome& outcome) try {
  file_.disarm();  // the run's end is told, not a signal's
  // doscmd, when nobody watches the screen, already names itself and the folder: said once.
  const std::string own = interpreterName_ + ": " + folder_ + ": ";
  forEachLine(interpreterErrors_, [&](std::string_view line) {
    if (line.starts_with(own)) line.remove_prefix(own.size());
    append(interpreterName_ + ": " + std::string(line));
  });
  if (interpreterErrors_.size() >= host::SpawnProcessRunner::kErrorCopyLimit)
    append(interpreterName_ + ": ... (its further lines are not logged)");
  std::string end;
  if (outcome.failure) {
    end = failureLine(*outcome.failure, {});  // the log's lines name the folder themselves
  } else {
    end = "doorrpt: " + std::to_string(outcome.doors) + (outcome.doors == 1 ? " door" : " doors");
    end += " ranked";
    if (outcome.doors > 0) end.append(", first ").append(outcome.first);
  }
  // A failure's line that holds several lines gives one line of the log for each.
  forEachLine(end, [&](std::string_view line) { append(line); });
} catch (const std::bad_alloc&) {
  outOfMemory_ = true;
}

void RunLog::reportProblem() const {
  if (problem_.empty() && !outOfMemory_) return;
  std::string line = "doorrpt: cannot write the log '" + host::shownArgument(path_) + "': ";
  line += outOfMemory_ ? describe(FailCode::OutOfMemory) : std::string_view(problem_);
  host::reportOnStandardError(host::realSyscalls(), line);
}

}  // namespace doorrpt
