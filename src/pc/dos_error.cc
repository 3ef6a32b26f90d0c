#include "pc/dos_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace platform {

namespace {

// True when the directory that would hold `path` exists.
bool parentExists(std::string_view path) {
  std::string p(path);
  while (!p.empty() && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  if (slash == std::string::npos) return true;  // the current directory
  std::string dir = slash == 0 ? std::string("/") : p.substr(0, slash);
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

uint16_t dosErrorFromErrno(int err, IoOp op, std::string_view path) {
  switch (err) {
    case 0:
      return kDosNone;
    case ENOENT:
      return (!path.empty() && !parentExists(path)) ? kDosPathNotFound : kDosFileNotFound;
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

bool isDiskFull(int err) {
  return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

}  // namespace platform
