#include "runtime/failure.h"

namespace doorrpt {

void raise(FailCode code, Location location) {
  throw RunFailure(RunError{code, location});
}

FailCode codeForDosError(uint16_t dosError) {
  switch (dosError) {
    case 2:
    case 18:
      return FailCode::FileNotFound;
    case 3:
      return FailCode::PathNotFound;
    case 4:
      return FailCode::TooManyFiles;
    case 1:
    case 5:
    case 16:
      return FailCode::PathFileAccessError;
    case 8:
      return FailCode::OutOfMemory;
    case 7:
    case 9:
    case 10:
      return FailCode::MemoryArenaDamaged;
    case 14:
    case 15:
    case 20:
      return FailCode::DeviceUnavailable;
    case 17:
      return FailCode::RenameAcrossDisks;
    case 19:
    case 32:
    case 33:
      return FailCode::PermissionDenied;
    case 21:
      return FailCode::DiskNotReady;
    case 23:
    case 25:
    case 26:
    case 27:
    case 29:
    case 30:
      return FailCode::DiskMediaError;
    case 28:
      return FailCode::OutOfPaper;
    case 31:
      return FailCode::DeviceIoError;
    default:
      return dosError > 33 ? FailCode::PathFileAccessError : FailCode::InternalError;
  }
}

}  // namespace doorrpt
