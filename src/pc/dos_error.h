// DOS error codes, their messages as DOS words them, and the one place where errno becomes a DOS
// error. Pure: whether a directory on a path exists is the caller's to find out
// (host/dos_directory.h's dosErrorOf).
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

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

// The DOS error for errno `err` met by `op`. ENOENT is a missing file (2), or with
// `directoryMissing` a missing directory on the way to it (3).
uint16_t dosErrorFromErrno(int err, IoOp op, bool directoryMissing = false);

// The DOS message for DOS error `dosError` ("Access denied", "Path not found", ...); "General
// failure" for the others.
std::string_view dosErrorMessage(uint16_t dosError);

// True for the host errors that mean the disk took fewer bytes than asked: DOS reports a full
// disk as a short write, not as an error.
bool isDiskFull(int err);

}  // namespace pc
