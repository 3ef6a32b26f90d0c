#include "runtime/run_end.h"

#include <string>

#include "host/long_options.h"
#include "host/standard_streams.h"
#include "host/syscalls.h"

namespace doorrpt {

void startUp(Services& services) {
  services.console.startUp();
  services.shell.waitForNextTick();
}

int endRun(Services& services) {
  services.channels.closeAllChannels(Ending::Completed);
  services.console.giveBack();
  return 0;
}

namespace {

// The message the screen shows: "Error <code> at pgm-ctr: <location>". Plain bytes, not texts:
// the failure may be that no text can be made.
std::string screenMessage(const RunError& error) {
  // Appended piece by piece: g++ 12 at -O3 reports a false -Wrestrict overlap for
  // `" " + std::to_string(n)`.
  std::string message = "Error ";
  message.append(std::to_string(static_cast<unsigned>(error.code)));
  message.append(" at pgm-ctr: ");
  message.append(std::to_string(error.location));
  return message;
}

}  // namespace

std::string failureLine(const RunFailure& failure, std::string_view folder) {
  // It says whose it is and which board's: in a cron mail it stands among other jobs' and
  // other boards'.
  std::string line = "doorrpt: ";
  if (!folder.empty()) line += host::shownArgument(folder) + ": ";
  line += screenMessage(failure.error());
  line += " (";
  line += describe(failure.error().code);
  if (!failure.subject().empty()) line += ": " + host::shownArgument(failure.subject());
  line += ')';
  if (!failure.fix().empty()) line += "; " + host::shownArgument(failure.fix());
  return line;
}

int failRun(Services& services, const RunFailure& failure) {
  Console& console = services.console;
  console.restoreCursor();
  console.showLineEnd();
  console.showBytes(screenMessage(failure.error()));
  services.channels.closeAllChannels(Ending::Failed);
  console.giveBack();
  // Below the screen, on a line of its own, when standard error is the terminal.
  host::reportOnStandardError(host::realSyscalls(),
                              failureLine(failure, host::currentDirectory(host::realSyscalls())));
  return static_cast<int>(failure.error().code);
}

}  // namespace doorrpt
