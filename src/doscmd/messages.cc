#include "doscmd/messages.h"

#include "host/long_options.h"
#include "pc/dos_error.h"

namespace doscmd {

void tell(Streams& s, std::string_view message) {
  std::string line;
  if (s.onScreen) {
    line.append(message).append(kLineEnd);
  } else {
    line = "doscmd: ";
    if (const std::string folder = host::currentDirectory(s.sys); !folder.empty())
      line += host::shownArgument(folder) + ": ";
    line += host::shownArgument(message);
    line += '\n';
  }
  s.err.write(line);
}

int tellWriteFailure(Streams& s, int err) {
  tell(s, pc::isDiskFull(err) ? std::string_view("Insufficient disk space")
                              : pc::dosErrorMessage(pc::dosErrorFromErrno(err, pc::IoOp::Write)));
  return kFailed;
}

int writeOut(Streams& s, std::string_view bytes) {
  host::FileFailure f = s.out.write(bytes);
  return f ? tellWriteFailure(s, f.err) : kDone;
}

}  // namespace doscmd
