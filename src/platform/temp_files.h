// Output files that replace their target only when complete: the bytes go into a new hidden
// temporary file beside the target, which rename(2) puts in place at the end, so a reader sees
// the old file or the new one and never a part. Also the process-wide registry of the temporary
// files being written, which a fatal signal empties so that none is ever left behind.
#pragma once

#include <cstddef>
#include <string>

#include "platform/dos_error.h"
#include "platform/syscalls.h"

namespace platform {

// A host call that failed: its errno, what it was doing and the path it concerned (the path
// tells a missing file from a missing directory). err 0 means no failure. The caller turns it
// into a DOS error with dosErrorFromErrno, or a full disk with isDiskFull.
struct FileFailure {
  int err = 0;
  IoOp op = IoOp::Open;
  std::string path;
  explicit operator bool() const { return err != 0; }
};

// An output file being written.
struct OutputFile {
  int fd = -1;
  std::string target;  // the file that receives the bytes; a symbolic link followed to its end
  std::string temp;    // the temporary file written; empty when the target is written directly
  int slot = -1;       // the temporary file's registry slot
};

// Opens host path `path` for output. An existing target is first checked to be writable by
// opening it for writing without truncating it and without blocking: a directory, a file this
// user may not write, and a regular file without its owner's write bit (DOS's read-only
// attribute, refused even for root) fail with EISDIR or EACCES. A regular or missing target
// gets a new temporary file in the target's directory with the old file's permission bits and,
// where this user may set it, its owner. A new file gets `newFileMode` exactly, or with
// kUmaskedMode 0666 less the umask. Any other existing target (a FIFO, a device) is opened for
// plain blocking writes and written directly.
constexpr int kUmaskedMode = -1;
FileFailure openOutputFile(Syscalls& sys, const std::string& path, OutputFile& out,
                           int newFileMode = kUmaskedMode);

// Syncs and closes the file and renames the temporary file onto the target. On failure the
// temporary file is removed and the target is as it was. `out` is released in every case.
FileFailure commitOutputFile(Syscalls& sys, OutputFile& out);

// Closes the file and removes the temporary file; the target stays as it was. Never fails.
void discardOutputFile(Syscalls& sys, OutputFile& out);

// Opens host path `path` for reading as an input channel does: never creating it and without
// taking it as a controlling terminal.
SysResult openInputFile(Syscalls& sys, const std::string& path);

// The registry. Slots are few and paths bounded; registerTempFile gives -1 when no slot is
// free or the path is kMaxTempPath bytes or longer. The first registration adds
// removeRegisteredTempFiles to the fatal signal hooks.
constexpr int kTempFileSlots = 32;
constexpr size_t kMaxTempPath = 4096;
int registerTempFile(const char* path);
void unregisterTempFile(int slot);
// Unlinks every registered file. Async-signal-safe: it runs inside the fatal signal handler.
void removeRegisteredTempFiles();

}  // namespace platform
