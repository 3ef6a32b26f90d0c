// DIR: the directory listing in the MS-DOS 6.22 layout, which doorrpt's listing scan reads
// column by column. File lines are 43 bytes; every line ends with CR LF.
#pragma once

#include <string>
#include <vector>

#include "doscmd/messages.h"
#include "host/dos_directory.h"

namespace doscmd {

// DIR [pattern] [/P] [/B]. /P is taken and does not pause (nothing here reads keys); /B lists
// bare names. A pattern without a point means that name with any extension, as DOS's DIR
// takes it; a pattern naming a directory lists that directory. Only files and directories are
// listed (a link by what it points to); a selected link to a missing file is not listed, and one
// line on the messages stream names it. Sizes are written with thousands commas, or, when the
// listing holds a size of 10,000,000,000 bytes or more, every one of them without; a size of
// 10^13 bytes or more does not fit the column, and DIR fails on it before writing anything.
// Its names are taken from `pass` where that holds the directory it lists.
int runDir(const std::vector<std::string>& args, Streams& s, host::FolderPass* pass = nullptr);

// Whether DIR with `args` lists the current directory, whatever it holds: no name, or a name
// with wildcards and no directory part (a name without them may be a directory's).
bool listsCurrentDirectory(const std::vector<std::string>& args);

}  // namespace doscmd
