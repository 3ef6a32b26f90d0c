// Failures of a run: the codes that end it, the place that detected each, and the one way a
// failure leaves an operation (a thrown RunFailure that only the run's outermost frame catches).
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "host/syscalls.h"
#include "pc/dos_error.h"

namespace doorrpt {

// Every code a run can end with. The values are the numbers the failure message shows and
// the exit status of a failed run; they never change.
enum class FailCode : uint8_t {
  IllegalFunctionCall = 5,   // no COMSPEC, cursor outside the screen, negative bar or band,
                             // a bad text argument, an invalid floating-point operation
  Overflow = 6,              // a value too large for its kind (16-bit whole number, single)
  OutOfMemory = 7,           // no memory for a text or for the interpreter
  SubscriptOutOfRange = 9,   // a door table index outside the table's extent
  DivisionByZero = 11,       // a floating-point division by zero or an invalid division
  TypeMismatch = 13,         // a history line or a size that does not read as one
  OutOfTextSpace = 14,       // more live texts that are not empty than the text space holds
  TextTooLong = 15,          // a text longer than 32,750 bytes would result
  DeviceTimeout = 24,        // an unattended run's interpreter did not end within the bound
  OutOfPaper = 27,           // the device reported it is out of paper
  InternalError = 51,        // a system failure with no closer meaning
  BadChannelNumber = 52,     // a channel number that is not open
  FileNotFound = 53,         // a missing file: the listing file, the interpreter
  BadChannelMode = 54,       // input operation on an output channel, or the reverse
  ChannelAlreadyOpen = 55,   // opening a channel number that is open
  DeviceIoError = 57,        // a general failure of a device
  DiskFull = 61,             // fewer bytes written than asked
  InputPastEnd = 62,         // a line read where no byte is left
  BadFileName = 64,          // an empty file name, or one holding a wildcard
  TooManyFiles = 67,         // no file handle left
  DeviceUnavailable = 68,    // an invalid drive or unknown unit
  PermissionDenied = 70,     // write-protected disk, sharing or lock violation
  DiskNotReady = 71,         // the drive is not ready
  DiskMediaError = 72,       // read, write, seek or media faults
  RenameAcrossDisks = 74,    // not the same device
  PathFileAccessError = 75,  // access denied (a read-only file, a directory of that name)
  PathNotFound = 76,         // a directory of the path is missing
  MemoryArenaDamaged = 241,  // the system's memory bookkeeping is damaged
};

// Location numbers name the place that detected a failure. Each place has its own fixed,
// non-zero number; each module owns one block of a hundred so that no two places share one:
//   100 texts   200 numbers   300 channels   400 console and shell   500 listing scan
//   600 door table and ranking   700 bar scaling   800 plain bulletin   900 colour bulletin
//   1000 report run   1100 ranking by growth
using Location = uint32_t;

struct RunError {
  FailCode code;
  Location location;
};

// Carries a RunError from the place that met it to the run's end. Nothing but the run's
// outermost frame catches it to end the run: a failure is never recovered from (a frame that
// knows what the sysop can do about it may add that, and let it go on).
// It also names, where there is one, the file or command the failure concerns, and what the
// sysop can do about it: not part of the message on the screen, only of the failure's line on
// standard error.
class RunFailure : public std::exception {
 public:
  // Implicit from a RunError: a failure with nothing more to say.
  RunFailure(RunError error, std::string subject = {}, std::string fix = {})
      : error_(error), subject_(std::move(subject)), fix_(std::move(fix)) {}
  const RunError& error() const { return error_; }
  const std::string& subject() const { return subject_; }
  // What the sysop can change so that the next run does not fail so ("" when nothing).
  const std::string& fix() const { return fix_; }
  void setFix(std::string fix) { fix_ = std::move(fix); }
  const char* what() const noexcept override { return "run failure"; }

 private:
  RunError error_;
  std::string subject_;
  std::string fix_;
};

// Ends the current operation with the given failure; `subject` names the file or command,
// `fix` what the sysop can do about it.
[[noreturn]] void raise(FailCode code, Location location, std::string_view subject = {},
                        std::string_view fix = {});

// What a code means, in a few lower-case words ("file not found").
std::string_view describe(FailCode code);

// The run-time code that a DOS error code stands for (0 and the unknown ones included).
FailCode codeForDosError(uint16_t dosError);

// The run-time code of a host call on `path` that failed with errno `err`: 61 for a full disk
// or a file-size limit, otherwise the code of its DOS error (host/dos_directory.h's dosErrorOf,
// which looks at the path to tell a missing file from a missing directory).
FailCode codeForHostError(host::Syscalls& sys, int err, pc::IoOp op, std::string_view path);

}  // namespace doorrpt
