#include "doscmd/type_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "doscmd/pc_console.h"
#include "host/dos_directory.h"
#include "host/input_file.h"
#include "host/locale.h"
#include "pc/dos_error.h"

namespace doscmd {

namespace {

// TYPE reads and shows a file this much at a time, whatever its size.
constexpr size_t kTypeBlock = 64 * 1024;

}  // namespace

int runType(const std::vector<std::string>& args, Streams& s) {
  if (args.empty()) {
    tell(s, "Required parameter missing");
    return kFailed;
  }
  if (args[0][0] == '/') {
    tell(s, "Invalid switch - " + args[0]);
    return kFailed;
  }
  if (args.size() > 1) {
    tell(s, "Too many parameters - " + args[1]);
    return kFailed;
  }
  const std::string& name = args[0];
  host::InputFile file(s.sys);
  host::FileFailure f = name.find_first_of("*?") != std::string::npos
                            ? host::FileFailure{ENOENT, pc::IoOp::Open, name}
                            : file.open(host::resolveDosName(s.sys, name));
  if (f) {
    uint16_t dosError = pc::dosErrorFromErrno(f.err, pc::IoOp::Open);
    if (dosError == pc::kDosFileNotFound) {
      tell(s, "File not found - " + name);
    } else {
      tell(s, pc::dosErrorMessage(dosError));
    }
    return kFailed;
  }
  // To a terminal the bytes go through the PC console, whose state carries from block to block.
  const bool drawn = s.out.isTerminal();
  PcConsole console(drawn ? s.out.screenColumns() : 80, drawn && host::terminalTakesCp437());
  // Left unfilled: a short file touches only the pages it is read into. No larger than a
  // regular file's size (one byte more, so that a file that is empty or says it is takes a
  // block too): a short file's block comes from the heap the program starts with, which it
  // neither grows for it nor gives back after.
  const uint64_t left = file.mostLeft();
  const size_t blockSize = left < kTypeBlock ? static_cast<size_t>(left) + 1 : kTypeBlock;
  std::unique_ptr<char[]> block(new char[blockSize]);
  std::string shown;
  int status = kDone;
  for (;;) {
    size_t got = 0;
    f = file.read(block.get(), blockSize, got);
    if (f || got == 0) break;
    std::string_view bytes(block.get(), got);
    size_t eof = bytes.find('\x1a');
    if (eof != std::string_view::npos) bytes = bytes.substr(0, eof);
    if (drawn) {
      shown.clear();
      console.feed(bytes, shown);
      bytes = shown;
    }
    status = writeOut(s, bytes);
    if (status != kDone || eof != std::string_view::npos) break;
  }
  if (drawn && status == kDone) {
    shown.clear();
    console.finish(shown);
    status = writeOut(s, shown);
  }
  if (f) {
    tell(s, pc::dosErrorMessage(pc::dosErrorFromErrno(f.err, pc::IoOp::Read)));
    return kFailed;
  }
  return status;
}

}  // namespace doscmd
