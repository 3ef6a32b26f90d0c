// Whether this user may make the files a run writes in the current directory, found before the
// run starts its work; and who may, for the sysop who has to put it right.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "host/syscalls.h"

namespace host {

struct FolderRefusal {
  int err = 0;        // 0, or the errno that refuses a new file there (EACCES, EROFS)
  std::string user;   // this process's user, by name where it has one
  std::string owner;  // the folder's owner, likewise
  explicit operator bool() const { return err != 0; }
};

// Refused when this user may not create files in the current directory and one of the files of
// DOS names `dosNames` (resolved as host/dos_directory.h resolves them) is not there as a file
// this user may write: a folder that takes no new file still lets a run write its existing
// files in place. Writes nothing.
FolderRefusal folderRefusesFiles(Syscalls& sys, std::span<const std::string_view> dosNames);

}  // namespace host
