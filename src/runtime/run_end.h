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
// Closes every open channel, gives the terminal back. Exit status 0.
int endRun(Services& services);
// Shows "Error <code> at pgm-ctr: <location>" after a line end, then ends as endRun does but
// keeps the earlier files of the channels still open; once the terminal is given back, writes
// the failure's line (failureLine) on standard error. Exit status: the failure code.
int failRun(Services& services, const RunFailure& failure);

// The failure's line as standard error and the log of --log have it, without a line end: the
// program's name, the board's folder `folder` (left out when empty, as the log's lines name it
// themselves), the screen's message, what the code means, the
// subject (the file or command) and the fix, if any. Control bytes are shown as '?', so that it
// stays one line:
//   doorrpt: /home/bbs: Error 53 at pgm-ctr: 303 (file not found: log.tmp)
//   doorrpt: /home/bbs: Error 5 at pgm-ctr: 411 (illegal function call: COMSPEC not set); FIX
std::string failureLine(const RunFailure& failure, std::string_view folder);

}  // namespace doorrpt
