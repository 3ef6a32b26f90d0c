#include "runtime/shell.h"

#include <cerrno>
#include <utility>

#include "host/dos_directory.h"
#include "runtime/failure.h"

namespace doorrpt {

namespace {

enum : Location {
  kAtNoInterpreter = 411,
  kAtInterpreterLoad = 412,
  kAtInterpreterUnended = 413,
  kAtPauseRange = 421,
};

constexpr size_t kLongestCommand = 124;
constexpr std::string_view kSettingName = "COMSPEC";

}  // namespace

InterpreterSetting findInterpreter(const std::vector<std::string>& environment) {
  for (const std::string& entry : environment) {
    std::string_view e = entry;
    if (!e.starts_with(kSettingName)) continue;
    std::string_view rest = e.substr(kSettingName.size());
    if (!rest.empty() && rest[0] != '=' && rest[0] != ' ') continue;  // COMSPECX is not it
    if (!rest.empty()) rest.remove_prefix(1);  // the character that ended the name
    while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    return InterpreterSetting{true, std::string(rest)};
  }
  return {};
}

std::vector<std::string> interpreterArguments(const std::string& path, const Text& command) {
  if (command.empty()) return {path};
  return {path, "/C", std::string(command.bytes().substr(0, kLongestCommand))};
}

Shell::Shell(Console& console, std::vector<std::string> environment, host::ProcessRunner& runner,
             host::TickClock& clock, host::KeyWatch& keys)
    : console_(console),
      environment_(std::move(environment)),
      runner_(runner),
      clock_(clock),
      keys_(keys) {}

void Shell::waitForNextTick() {
  clock_.waitForTickChange();
}

namespace {

std::string comspecAdvice(const std::string& suggestion) {
  return "set COMSPEC to the interpreter's path" +
         (suggestion.empty() ? std::string() : ", e.g. COMSPEC=" + suggestion);
}

// What a sysop can do when the interpreter named `path` cannot be run for errno `err`: one
// that is missing or no program this user may run is COMSPEC's mistake; a system that is out
// of memory or files is not (nothing to say).
std::string interpreterFix(int err, const std::string& path, const std::string& suggestion) {
  std::string problem;
  if (err == ENOENT || err == ENOTDIR) {
    problem = path.find('/') == std::string::npos ? "no " + path + " on PATH"
                                                  : std::string("COMSPEC names no file");
  } else if (err == EACCES || err == EPERM || err == ENOEXEC || err == EISDIR) {
    problem = "COMSPEC names no program this user may run";
  } else {
    return {};
  }
  return problem + "; " + comspecAdvice(suggestion);
}

}  // namespace

host::ChildEnd Shell::runCommand(const Text& command) {
  InterpreterSetting interpreter = findInterpreter(environment_);
  if (!interpreter.found) {
    raise(FailCode::IllegalFunctionCall, kAtNoInterpreter, "COMSPEC not set",
          comspecAdvice(suggestion_ ? suggestion_() : std::string()));
  }
  std::vector<std::string> argv = interpreterArguments(interpreter.path, command);
  console_.handOver();
  const host::FileFailure f = runner_.run(argv);
  console_.takeBack();
  if (f) {
    const int err = f.err;
    uint16_t dos = host::dosErrorOf(host::realSyscalls(), err, pc::IoOp::Open, interpreter.path);
    raise(codeForDosError(dos), kAtInterpreterLoad, interpreter.path,
          interpreterFix(err, interpreter.path, suggestion_ ? suggestion_() : std::string()));
  }
  const host::ChildEnd end = runner_.lastEnd();
  if (end.endedAfter != 0)
    raise(FailCode::DeviceTimeout, kAtInterpreterUnended,
          std::string(command.bytes()) + " (not ended within " + std::to_string(end.endedAfter) +
              (end.endedAfter == 1 ? " second)" : " seconds)"));
  return end;
}

void Shell::pauseOrKey(Extended seconds) {
  if (!(seconds >= 0 && seconds <= kLongestPause))
    raise(FailCode::IllegalFunctionCall, kAtPauseRange);
  // At most 86400 x 18.2 ticks: the count fits 32 bits. Rounded to nearest, ties to even.
  auto ticks = static_cast<uint32_t>(nearestWhole(product(seconds, kTicksPerSecond)).wholeValue());
  keys_.reset();
  if (ticks == 0) {
    while (!keys_.pressed()) clock_.waitForTickChange();
    return;
  }
  // With no key to notice the pause is its ticks alone: one sleep to the last of them, where a
  // look at the keys at each tick would wake the process 18 times a second.
  if (keys_.watchesNothing()) {
    clock_.waitForTicks(ticks);
    return;
  }
  while (!keys_.pressed()) {
    clock_.waitForTickChange();
    if (--ticks == 0) return;
  }
}

}  // namespace doorrpt
