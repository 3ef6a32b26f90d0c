#include "pc/dos_error.h"

#include <cerrno>

namespace pc {

uint16_t dosErrorFromErrno(int err, IoOp op, bool directoryMissing) {
  switch (err) {
    case 0:
      return kDosNone;
    case ENOENT:
      return directoryMissing ? kDosPathNotFound : kDosFileNotFound;
    case ENOTDIR:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kDosAccessDenied;
    case ENOMEM:
      return kDosInsufficientMemory;
    case ENOEXEC:
      return kDosInvalidFormat;
    case EROFS:
      return kDosWriteProtected;
    case ENXIO:
    case ENOMEDIUM:
      return kDosDriveNotReady;
    case EIO:
      return op == IoOp::Read ? kDosReadFault : kDosWriteFault;
    case EAGAIN:  // a lock held by another process (EWOULDBLOCK is the same value)
    case ETXTBSY:
      return kDosSharingViolation;
    default:
      return kDosGeneralFailure;
  }
}

std::string_view dosErrorMessage(uint16_t dosError) {
  switch (dosError) {
    case kDosFileNotFound:
      return "File not found";
    case kDosPathNotFound:
      return "Path not found";
    case kDosTooManyOpenFiles:
      return "Too many open files";
    case kDosAccessDenied:
      return "Access denied";
    case kDosInsufficientMemory:
      return "Insufficient memory";
    case kDosWriteProtected:
      return "Write protect error";
    case kDosDriveNotReady:
      return "Not ready";
    case kDosWriteFault:
      return "Write fault";
    case kDosReadFault:
      return "Read fault";
    case kDosSharingViolation:
      return "Sharing violation";
    default:
      return "General failure";
  }
}

bool isDiskFull(int err) {
  return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

}  // namespace pc
