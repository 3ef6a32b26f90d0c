// The interpreter's messages to its user, worded as DOS words them, and the streams a command
// writes to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/output_stream.h"

namespace doscmd {

// Every line the interpreter writes ends with CR LF, as on DOS (its messages when nobody
// watches the screen excepted, see tell).
inline constexpr std::string_view kLineEnd = "\r\n";

// Where a command writes: its output (standard output or a redirection target) and its
// messages (always standard error); and the system calls its own files and names go through.
struct Streams {
  host::OutputStream& out;
  host::OutputStream& err;
  host::Syscalls& sys;
  // Whether the interpreter's own standard output or standard error is a terminal: someone
  // watches the screen (its messages may reach it through a pipe of doorrpt's).
  bool onScreen = false;
};

// Exit statuses of a command and of the interpreter.
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUnusableArguments = 2;

// Writes `message` to the messages stream as a line. On the screen it stands as DOS shows it,
// ended by CR LF; when nobody watches (a cron mail, a BBS's event log) it says whose it is and
// which board's, and ends as a host line does:
//   doscmd: /home/bbs: Not found - GONE.LOG (link to a missing file)
void tell(Streams& s, std::string_view message);

// Tells why output could not be written (errno `err`): "Insufficient disk space" for a full
// disk or a file-size limit, else the DOS message of the error. Returns kFailed.
int tellWriteFailure(Streams& s, int err);

// Writes `bytes` to the command's output: kDone, or kFailed after telling why.
int writeOut(Streams& s, std::string_view bytes);

}  // namespace doscmd
