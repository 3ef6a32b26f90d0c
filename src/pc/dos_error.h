// DOS error codes for host failures: the one place where errno becomes a DOS error.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// What the failing call was doing; a few host errors mean different DOS errors by operation.
enum class IoOp {
  Open,   // opening, creating, checking or spawning a file
  Read,   // reading bytes
  Write,  // writing bytes, truncating, syncing, renaming into place
  Close,  // releasing a handle
};

// DOS errors the host layer produces (DOS's own numbers).
enum DosError : uint16_t {
  kDosNone = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInsufficientMemory = 8,
  kDosInvalidFormat = 11,  // a program file that cannot be loaded
  kDosWriteProtected = 19,
  kDosDriveNotReady = 21,
  kDosWriteFault = 29,
  kDosReadFault = 30,
  kDosGeneralFailure = 31,
  kDosSharingViolation = 32,
};

// The DOS error for errno `err` met by `op`. For ENOENT, `path` (when given) tells a missing
// file (2) from a missing directory on the way to it (3).
uint16_t dosErrorFromErrno(int err, IoOp op, std::string_view path = {});

// True for the host errors that mean the disk took fewer bytes than asked: DOS reports a full
// disk as a short write, not as an error.
bool isDiskFull(int err);

}  // namespace platform
