// TYPE: a file's bytes up to the first 26, unchanged to anything but a terminal, drawn as the PC
// console draws them (doscmd/pc_console.h) to a terminal.
#pragma once

#include <string>
#include <vector>

#include "doscmd/messages.h"

namespace doscmd {

// TYPE file. The file is read in blocks of 64 KiB, so memory stays the same whatever its size.
int runType(const std::vector<std::string>& args, Streams& s);

}  // namespace doscmd
