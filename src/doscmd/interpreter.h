// The command interpreter: runs one command line at a time (DIR, TYPE, ECHO, REM, CLS, EXIT),
// with its redirections, and keeps what lasts between lines (ECHO's state, EXIT seen).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/dos_directory.h"
#include "host/output_stream.h"
#include "host/syscalls.h"

namespace doscmd {

struct ParsedLine;
struct Streams;

class Interpreter {
 public:
  // `out` and `err` are the interpreter's standard output and standard error; the commands'
  // own files and names go through `sys`.
  Interpreter(host::Syscalls& sys, host::OutputStream& out, host::OutputStream& err)
      : out_(out), err_(err), sys_(sys) {}

  // Runs one line; the status is 0 when the command did its work, 1 when it failed (an
  // output that cannot be made, written or closed included).
  int run(std::string_view line);

  bool exited() const { return exited_; }
  bool echoOn() const { return echoOn_; }

 private:
  int runCommand(const ParsedLine& cl, Streams& s, host::FolderPass* pass);

  host::OutputStream& out_;
  host::OutputStream& err_;
  host::Syscalls& sys_;
  bool exited_ = false;
  bool echoOn_ = true;
};

}  // namespace doscmd
