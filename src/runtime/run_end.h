// The end of a run: the services a run holds, the start-up that makes them ready, and the two
// ways out, each giving the exit status.
#pragma once

#include <string>
#include <string_view>

#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/failure.h"
#include "runtime/shell.h"

namespace doorrpt {

struct Services {
  Console& console;
  Shell& shell;
  ChannelTable& channels;
};

// Console take-over and the wait for the next tick.
void startUp(Services& services);
// Closes every open channel, shows the cursor again. Exit status 0.
int endRun(Services& services);
// Shows "Error <code> at pgm-ctr: <location>" after a line end, then ends as endRun does but
// keeps the earlier files of the channels still open. Exit status: the failure code.
// When the console draws on no screen, the failure's line also goes to standard error.
int failRun(Services& services, const RunError& error, std::string_view subject = {});

// The failure's line, as standard error and the log of --log have it (without a line end):
// the program's name, the screen's message, what the code means and the `subject` (the file
// or command), if any:
//   doorrpt: Error 53 at pgm-ctr: 303 (file not found: log.tmp)
std::string failureLine(const RunError& error, std::string_view subject = {});

}  // namespace doorrpt
