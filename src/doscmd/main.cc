// doscmd: the DOS-style command interpreter that COMSPEC names.
//   doscmd /C LINE   runs one command line (the arguments joined by blanks) and exits
//   doscmd           reads command lines from standard input until its end or EXIT
//   doscmd --help    doscmd --version   as GNU tools answer them (a first argument only)
// Exit status: 0 when the command did its work, 1 when it failed, 2 for unusable arguments,
// which are refused as GNU tools refuse them: "doscmd: PROBLEM" and a line pointing to --help.
#include <string>

#include "doscmd/interpreter.h"
#include "doscmd/messages.h"
#include "host/dos_directory.h"
#include "host/locale.h"
#include "host/long_options.h"
#include "host/output_stream.h"
#include "host/program_info.h"
#include "host/standard_streams.h"

namespace {

constexpr std::string_view kHelp =
    "Usage: doscmd [/C COMMAND LINE]\n"
    "The DOS-style command interpreter that doorrpt runs through COMSPEC.\n"
    "\n"
    "  /C LINE     run one command line (the arguments joined by blanks) and exit\n"
    "              without /C, read command lines from standard input until its\n"
    "              end or EXIT\n"
    "  --help      display this help and exit\n"
    "  --version   output version information and exit\n"
    "\n"
    "Commands: DIR, TYPE, ECHO, REM, CLS and EXIT, with the redirections >, >>\n"
    "and <. doscmd runs no host programs.\n"
    "\n"
    "Exit status: 0 when the command did its work, 1 when it failed, 2 for\n"
    "unusable arguments.\n"
    "\n"
    "Full documentation: man doscmd\n";

// The help or version text on standard output; 0, or 2 when it cannot be written.
int answer(host::OutputStream& out, std::string_view text) {
  return out.write(text) ? doscmd::kUnusableArguments : doscmd::kDone;
}

int refuse(host::OutputStream& err, std::string_view problem) {
  err.write(host::usageError("doscmd", problem));
  return doscmd::kUnusableArguments;
}

// A first argument that starts with "--": --help or --version, each under any prefix that
// names it alone (as getopt_long takes one), answered on standard output; anything else
// refused.
int answerLongOption(host::OutputStream& out, host::OutputStream& err, std::string_view arg) {
  static constexpr std::string_view kNames[] = {"help", "version"};
  const host::LongOptionMatch match = host::matchLongOption(arg, kNames);
  if (!match.problem.empty()) return refuse(err, match.problem);
  if (arg.find('=') != std::string_view::npos) {
    return refuse(err, "option '--" + std::string(kNames[match.index]) + "' takes no value");
  }
  return answer(out, match.index == 0 ? kHelp : host::versionNotice("doscmd"));
}

}  // namespace

int main(int argc, char** argv) {
  host::useEnvironmentCharacterType();
  host::Syscalls& sys = host::realSyscalls();
  auto out = host::OutputStream::standard(sys, 1);
  auto err = host::OutputStream::standard(sys, 2);
  doscmd::Interpreter interpreter(sys, out, err);

  if (argc > 1) {
    const std::string_view flag = argv[1];
    if (flag.size() > 2 && flag.starts_with("--")) return answerLongOption(out, err, flag);
    if (flag != "/C" && flag != "/c") {
      const bool option = flag.size() > 1 && (flag[0] == '-' || flag[0] == '/');
      return refuse(err, std::string(option ? "unrecognized option '" : "unexpected argument '") +
                             host::shownArgument(flag) + "'");
    }
    std::string line;
    for (int i = 2; i < argc; ++i) {
      if (i > 2) line += ' ';
      line += argv[i];
    }
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
      line = line.substr(1, line.size() - 2);
    }
    if (line.find_first_not_of(" \t") == std::string::npos) {
      return refuse(err, "option '" + std::string(flag) + "' needs a command line");
    }
    return interpreter.run(line);
  }

  const bool prompt = host::standardInputIsTerminal(sys);
  int status = doscmd::kDone;
  std::string line;
  for (;;) {
    if (prompt && interpreter.echoOn()) out.write("\r\n" + host::dosCurrentDirectory(sys) + ">");
    if (!host::readStandardInputLine(line)) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    status = interpreter.run(line);
    if (interpreter.exited()) break;
  }
  if (prompt && !interpreter.exited()) out.write("\r\n");
  return status;
}
