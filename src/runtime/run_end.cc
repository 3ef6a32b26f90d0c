#include "runtime/run_end.h"

#include <string>

#include "host/standard_streams.h"

namespace doorrpt {

void startUp(Services& services) {
  services.console.startUp();
  services.shell.waitForNextTick();
}

int endRun(Services& services) {
  services.channels.closeAllChannels(Ending::Completed);
  services.console.restoreCursor();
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

std::string failureLine(const RunError& error, std::string_view subject) {
  // The program's name first: in a cron mail or a shared log it stands among other jobs'.
  std::string line = "doorrpt: ";
  line += screenMessage(error);
  line += " (";
  line += describe(error.code);
  if (!subject.empty()) {
    line += ": ";
    line += subject;
  }
  line += ')';
  return line;
}

int failRun(Services& services, const RunError& error, std::string_view subject) {
  Console& console = services.console;
  console.restoreCursor();
  console.showLineEnd();
  console.showBytes(screenMessage(error));
  if (!console.drawsOnScreen()) host::reportOnStandardError(failureLine(error, subject));
  services.channels.closeAllChannels(Ending::Failed);
  console.restoreCursor();
  return static_cast<int>(error.code);
}

}  // namespace doorrpt
