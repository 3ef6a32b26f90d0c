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

int failRun(Services& services, const RunError& error, std::string_view subject) {
  Console& console = services.console;
  console.restoreCursor();
  console.showLineEnd();
  // Plain bytes, not texts: the failure may be that no text can be made.
  // A blank before each number, appended: g++ 12 at -O3 reports a false -Wrestrict overlap for
  // `" " + std::to_string(n)`.
  const auto blankThen = [](const std::string& number) { return std::string(" ").append(number); };
  const std::string pieces[] = {"Error",
                                blankThen(std::to_string(static_cast<unsigned>(error.code))),
                                " at pgm-ctr:", blankThen(std::to_string(error.location))};
  // The copy on standard error says whose it is: in a cron mail it stands among other jobs'.
  std::string message = "doorrpt: ";
  for (const std::string& piece : pieces) {
    console.showBytes(piece);
    message += piece;
  }
  if (!console.drawsOnScreen()) {
    message += " (";
    message += describe(error.code);
    if (!subject.empty()) {
      message += ": ";
      message += subject;
    }
    message += ')';
    host::reportOnStandardError(message);
  }
  services.channels.closeAllChannels(Ending::Failed);
  console.restoreCursor();
  return static_cast<int>(error.code);
}

}  // namespace doorrpt
