// doscmd: the DOS-style command interpreter that COMSPEC names.
//   doscmd /C LINE   runs one command line (the arguments joined by blanks) and exits
//   doscmd           reads command lines from standard input until its end or EXIT
// Exit status: 0 when the command did its work, 1 when it failed, 2 for unusable arguments.
#include <clocale>
#include <iostream>
#include <string>

#include "doscmd/interpreter.h"
#include "doscmd/messages.h"
#include "platform/dos_files.h"
#include "platform/dos_names.h"

namespace {

int usage(platform::OutputStream& err) {
  err.write("Usage: doscmd [/C command line]\r\n");
  return doscmd::kUnusableArguments;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  auto out = platform::OutputStream::standard(1);
  auto err = platform::OutputStream::standard(2);
  doscmd::Interpreter interpreter(out, err);

  if (argc > 1) {
    std::string flag = argv[1];
    if (flag != "/C" && flag != "/c") return usage(err);
    std::string line;
    for (int i = 2; i < argc; ++i) {
      if (i > 2) line += ' ';
      line += argv[i];
    }
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
      line = line.substr(1, line.size() - 2);
    }
    if (line.find_first_not_of(" \t") == std::string::npos) return usage(err);
    return interpreter.run(line);
  }

  const bool prompt = platform::standardInputIsTerminal();
  int status = doscmd::kDone;
  std::string line;
  for (;;) {
    if (prompt && interpreter.echoOn()) out.write("\r\n" + platform::dosCurrentDirectory() + ">");
    if (!std::getline(std::cin, line)) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    status = interpreter.run(line);
    if (interpreter.exited()) break;
  }
  if (prompt && !interpreter.exited()) out.write("\r\n");
  return status;
}
