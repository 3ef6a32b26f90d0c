// How a host call above the Syscalls seam fails: every one that can fail returns a FileFailure
// (or fills one it is given), never a bare errno, a negative descriptor or an errno beside an
// optional. The seam's own calls, and the open(2) variants that stand for one call, return
// SysResult (one call's value or errno); the layer above adds what it was doing and where. The
// errno becomes a DOS error in one place, pc/dos_error.h (dosErrorOf in host/dos_directory.h
// adds the path's part).
#pragma once

#include <string>

#include "pc/dos_error.h"

namespace host {

// A host call that failed: its errno, what it was doing and the path it concerned (the path
// tells a missing file from a missing directory). err 0 means no failure. The caller turns it
// into a DOS error with dosErrorFromErrno, or a full disk with isDiskFull. `detail`, where
// given, says more than the errno can ("not a regular file", who holds a lock).
struct FileFailure {
  int err = 0;
  pc::IoOp op = pc::IoOp::Open;
  std::string path;
  std::string detail = {};
  explicit operator bool() const { return err != 0; }
};

}  // namespace host
