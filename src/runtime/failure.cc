#include "runtime/failure.h"

#include "host/dos_directory.h"

namespace doorrpt {

void raise(FailCode code, Location location, std::string_view subject, std::string_view fix) {
  throw RunFailure(RunError{code, location}, std::string(subject), std::string(fix));
}

std::string_view describe(FailCode code) {
  switch (code) {
    case FailCode::IllegalFunctionCall:
      return "illegal function call";
    case FailCode::Overflow:
      return "overflow";
    case FailCode::OutOfMemory:
      return "out of memory";
    case FailCode::SubscriptOutOfRange:
      return "subscript out of range";
    case FailCode::DivisionByZero:
      return "division by zero";
    case FailCode::TypeMismatch:
      return "type mismatch";
    case FailCode::OutOfTextSpace:
      return "out of text space";
    case FailCode::TextTooLong:
      return "text too long";
    case FailCode::DeviceTimeout:
      return "device timeout";
    case FailCode::OutOfPaper:
      return "out of paper";
    case FailCode::InternalError:
      return "system failure";
    case FailCode::BadChannelNumber:
      return "bad channel number";
    case FailCode::FileNotFound:
      return "file not found";
    case FailCode::BadChannelMode:
      return "bad channel mode";
    case FailCode::ChannelAlreadyOpen:
      return "channel already open";
    case FailCode::DeviceIoError:
      return "device I/O error";
    case FailCode::DiskFull:
      return "disk full";
    case FailCode::InputPastEnd:
      return "input past end";
    case FailCode::BadFileName:
      return "bad file name";
    case FailCode::TooManyFiles:
      return "too many files";
    case FailCode::DeviceUnavailable:
      return "device unavailable";
    case FailCode::PermissionDenied:
      return "permission denied";
    case FailCode::DiskNotReady:
      return "disk not ready";
    case FailCode::DiskMediaError:
      return "disk media error";
    case FailCode::RenameAcrossDisks:
      return "rename across disks";
    case FailCode::PathFileAccessError:
      return "path/file access error";
    case FailCode::PathNotFound:
      return "path not found";
    case FailCode::MemoryArenaDamaged:
      return "memory arena damaged";
  }
  return "failure";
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

FailCode codeForHostError(host::Syscalls& sys, int err, pc::IoOp op, std::string_view path) {
  if (pc::isDiskFull(err)) return FailCode::DiskFull;
  return codeForDosError(host::dosErrorOf(sys, err, op, path));
}

}  // namespace doorrpt
