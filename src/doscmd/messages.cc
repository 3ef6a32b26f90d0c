#include "doscmd/messages.h"

#include "pc/dos_error.h"

namespace doscmd {

std::string_view dosErrorMessage(uint16_t dosError) {
  switch (dosError) {
    case platform::kDosFileNotFound:
      return "File not found";
    case platform::kDosPathNotFound:
      return "Path not found";
    case platform::kDosTooManyOpenFiles:
      return "Too many open files";
    case platform::kDosAccessDenied:
      return "Access denied";
    case platform::kDosInsufficientMemory:
      return "Insufficient memory";
    case platform::kDosWriteProtected:
      return "Write protect error";
    case platform::kDosDriveNotReady:
      return "Not ready";
    case platform::kDosWriteFault:
      return "Write fault";
    case platform::kDosReadFault:
      return "Read fault";
    case platform::kDosSharingViolation:
      return "Sharing violation";
    default:
      return "General failure";
  }
}

void tell(Streams& s, std::string_view message) {
  std::string line(message);
  line += kLineEnd;
  s.err.write(line);
}

int tellWriteFailure(Streams& s, int err) {
  tell(s, platform::isDiskFull(err)
              ? std::string_view("Insufficient disk space")
              : dosErrorMessage(platform::dosErrorFromErrno(err, platform::IoOp::Write)));
  return kFailed;
}

int writeOut(Streams& s, std::string_view bytes) {
  int err = s.out.write(bytes);
  return err == 0 ? kDone : tellWriteFailure(s, err);
}

}  // namespace doscmd
