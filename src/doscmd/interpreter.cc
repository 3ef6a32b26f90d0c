#include "doscmd/interpreter.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "doscmd/command_line.h"
#include "doscmd/dir_command.h"
#include "doscmd/messages.h"
#include "doscmd/type_command.h"
#include "host/dos_directory.h"
#include "host/input_file.h"
#include "pc/dos_error.h"
#include "pc/dos_names.h"

namespace doscmd {

namespace {

// ECHO, ECHO ON/OFF, ECHO text: the text is what follows the word and one delimiter
// ("echo." prints an empty line).
int runEcho(const ParsedLine& cl, bool& echoOn, Streams& s) {
  const std::string& after = cl.afterWord;
  std::string line;
  if (after.find_first_not_of(" \t") == std::string::npos) {
    line = echoOn ? "ECHO is on" : "ECHO is off";
  } else {
    line = after.substr(1);
    std::string word = pc::toUpper(line);
    auto first = word.find_first_not_of(" \t");
    auto last = word.find_last_not_of(" \t");
    word = first == std::string::npos ? std::string() : word.substr(first, last - first + 1);
    if (after[0] != '.' && (word == "ON" || word == "OFF")) {
      echoOn = word == "ON";
      return kDone;
    }
  }
  line += kLineEnd;
  return writeOut(s, line);
}

int runCls(Streams& s) {
  return writeOut(s, s.out.isTerminal() ? "\x1b[0m\x1b[2J\x1b[H" : "\x1b[2J");
}

}  // namespace

int Interpreter::run(std::string_view line) {
  // REM takes its whole line as a remark: no redirection is made.
  {
    size_t i = line.find_first_not_of(" \t@");
    if (i != std::string_view::npos && line.size() - i >= 3 &&
        pc::toUpper(line.substr(i, 3)) == "REM" &&
        (line.size() - i == 3 ||
         std::string_view(" \t/.,;=").find(line[i + 3]) != std::string_view::npos)) {
      return kDone;
    }
  }

  ParsedLine cl = parseCommandLine(line);
  // DIR of the current directory with its output made there (`DIR *.LOG > LOG.TMP`): one pass
  // over the directory settles the output's name and the listing.
  const auto madeHere = [](const Redirection& r) {
    return r.kind == Redirection::Kind::Input ||
           r.target.find_first_of("\\/:") == std::string::npos;
  };
  std::optional<host::FolderPass> pass;
  if (cl.word == "DIR" && !cl.redirections.empty() && listsCurrentDirectory(cl.args) &&
      std::all_of(cl.redirections.begin(), cl.redirections.end(), madeHere)) {
    pass.emplace(sys_, "");
  }
  host::FolderPass* const shared = pass ? &*pass : nullptr;
  host::OutputStream redirected(sys_);
  bool isRedirected = false;
  const bool onScreen = out_.isTerminal() || err_.isTerminal();
  Streams streams{out_, err_, sys_, onScreen};
  for (const Redirection& r : cl.redirections) {
    if (r.target.empty()) {
      tell(streams, "Syntax error");
      return kFailed;
    }
    std::string hostPath = host::resolveDosName(sys_, r.target, shared);
    host::FileFailure f;
    if (r.kind == Redirection::Kind::Input) {
      f = host::checkReadable(sys_, hostPath);
    } else {
      f = redirected.open(hostPath, r.kind == Redirection::Kind::Append);
      isRedirected = true;
      if (!f && shared) shared->note(hostPath);
    }
    if (f) {
      const int err = f.err;
      uint16_t dosError = host::dosErrorOf(sys_, err, pc::IoOp::Open, hostPath);
      // A FIFO without a reader is a device that is not ready, and says so; an output this user
      // may not touch is access denied; any other output DOS cannot make is a creation error.
      const bool told = r.kind == Redirection::Kind::Input || dosError == pc::kDosPathNotFound ||
                        dosError == pc::kDosDriveNotReady || err == EACCES || err == EPERM;
      tell(streams, told ? pc::dosErrorMessage(dosError) : std::string_view("File creation error"));
      return kFailed;
    }
  }
  Streams s{isRedirected ? redirected : out_, err_, sys_, onScreen};
  int status = runCommand(cl, s, shared);
  // A file system that writes late reports its failure at the close.
  if (isRedirected) {
    host::FileFailure f = redirected.close();
    if (f && status == kDone) status = tellWriteFailure(s, f.err);
  }
  return status;
}

int Interpreter::runCommand(const ParsedLine& cl, Streams& s, host::FolderPass* pass) {
  if (cl.word.empty()) return kDone;
  if (cl.word == "DIR") return runDir(cl.args, s, pass);
  if (cl.word == "TYPE") return runType(cl.args, s);
  if (cl.word == "ECHO") return runEcho(cl, echoOn_, s);
  if (cl.word == "CLS") return runCls(s);
  if (cl.word == "EXIT") {
    exited_ = true;
    return kDone;
  }
  tell(s, "Bad command or file name");
  return kFailed;
}

}  // namespace doscmd
