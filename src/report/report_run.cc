#include "report/report_run.h"

namespace doorrpt {

namespace {

constexpr const char* kBanner = "**< GENERATING BBS DOOR ACTIVITY REPORTS >**";

void showBulletin(Services& s, const char* command) {
  s.console.clearScreen();
  s.shell.runCommand(Text(command));
  s.shell.pauseOrKey(1);
}

void run(Services& s) {
  startUp(s);
  s.console.clearScreen();
  s.console.placeCursor(12, 18);
  s.console.showText(Text(kBanner));
  s.console.showLineEnd();
  s.shell.runCommand(Text("dir *.log > log.tmp"));
  showBulletin(s, "TYPE BLT.");
  showBulletin(s, "type bltg.");
  s.console.placeCursor(22, 80);
}

}  // namespace

int runReport(Services& services) {
  try {
    run(services);
  } catch (const RunFailure& failure) {
    return failRun(services, failure.error());
  }
  return endRun(services);
}

}  // namespace doorrpt
