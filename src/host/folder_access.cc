/*
 * Refuses only when the current directory denies writing and some named file is not already a
 * writable regular file, since rewriting an existing file needs no new directory entry.
 */
#include "host/folder_access.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/dos_directory.h"

namespace host {

namespace {

std::string nameOfUser(uid_t uid) {
  // A uid without a passwd entry gives null, and its number serves as the name.
  const struct passwd* pw = ::getpwuid(uid);
  return pw && pw->pw_name ? std::string(pw->pw_name) : std::to_string(uid);
}

}  // namespace

FolderRefusal folderRefusesFiles(Syscalls& sys, std::span<const std::string_view> dosNames) {
  SysResult here = sys.faccessat(AT_FDCWD, ".", W_OK);
  if (here.ok()) return {};
  for (std::string_view name : dosNames) {
    const std::string path = resolveDosName(sys, name);
    struct stat st;
    if (!sys.fstatat(AT_FDCWD, path.c_str(), &st, 0).ok() || !S_ISREG(st.st_mode) ||
        !sys.faccessat(AT_FDCWD, path.c_str(), W_OK).ok()) {
      // The errno kept is the directory's, even where the file's own check failed.
      FolderRefusal refusal{here.err, nameOfUser(::geteuid()), {}};
      if (sys.fstatat(AT_FDCWD, ".", &st, 0).ok()) refusal.owner = nameOfUser(st.st_uid);
      return refusal;
    }
  }
  // Empty `dosNames` also ends here: an unwritable directory alone is no refusal.
  return {};
}

}  // namespace host
