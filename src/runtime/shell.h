// The command shell: command lines run by the interpreter that COMSPEC names, and the timed
// pause that a key press cuts short.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/key_watch.h"
#include "host/process.h"
#include "host/tick_clock.h"
#include "runtime/console.h"
#include "runtime/number.h"
#include "runtime/text.h"

namespace doorrpt {

// The interpreter's path from the environment: the first entry whose name is exactly COMSPEC,
// ended by "=", a blank or the end, with leading blanks of the rest skipped. Empty when there
// is none (nullopt-like: `found` false).
struct InterpreterSetting {
  bool found = false;
  std::string path;
};
InterpreterSetting findInterpreter(const std::vector<std::string>& environment);

// The argument vector the interpreter gets for `command`: { path, "/C", its first 124 bytes },
// or { path } alone for an empty command.
std::vector<std::string> interpreterArguments(const std::string& path, const Text& command);

class Shell {
 public:
  // 1,193,180 / 65,536 ticks a second, exactly.
  static constexpr Extended kTicksPerSecond = Extended::exact(false, 1193180, -16);
  static constexpr Extended kLongestPause = 86400;

  Shell(Console& console, std::vector<std::string> environment, host::ProcessRunner& runner,
        host::TickClock& clock, host::KeyWatch& keys);

  // The interpreter that a failure for want of one suggests to the sysop: `find` gives its
  // path (none when empty), asked only when such a failure is told.
  void suggestInterpreter(std::function<std::string()> find) { suggestion_ = std::move(find); }

  // Waits for the next tick of the timer, as the start of a run does.
  void waitForNextTick();
  // 5 without COMSPEC; the code of the loading failure when the interpreter cannot run (a
  // COMSPEC without a slash is looked up on PATH, host/process.h); either failure says how
  // COMSPEC should be set. 24 when the runner ended an interpreter that ran past its bound
  // (host/process.h). Returns how the interpreter ended.
  host::ChildEnd runCommand(const Text& command);
  // 5 for seconds outside 0 to 86400; 0 seconds waits for a key without limit.
  void pauseOrKey(Extended seconds);

 private:
  Console& console_;
  std::vector<std::string> environment_;
  host::ProcessRunner& runner_;
  host::TickClock& clock_;
  host::KeyWatch& keys_;
  std::function<std::string()> suggestion_;
};

}  // namespace doorrpt
