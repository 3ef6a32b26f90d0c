#include "runtime/run_end.h"

#include <string>

namespace doorrpt {

void startUp(Services& services) {
  setUpArithmetic();
  services.console.startUp();
  services.shell.waitForNextTick();
}

int endRun(Services& services) {
  services.channels.closeAllChannels(Ending::Completed);
  services.console.restoreCursor();
  return 0;
}

int failRun(Services& services, const RunError& error) {
  Console& console = services.console;
  console.restoreCursor();
  console.showLineEnd();
  // Plain bytes, not texts: the failure may be that no text can be made.
  console.showBytes("Error");
  console.showBytes(" " + std::to_string(static_cast<unsigned>(error.code)));
  console.showBytes(" at pgm-ctr:");
  console.showBytes(" " + std::to_string(error.location));
  services.channels.closeAllChannels(Ending::Failed);
  console.restoreCursor();
  return static_cast<int>(error.code);
}

}  // namespace doorrpt
