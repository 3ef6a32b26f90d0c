// The listing scan: has the interpreter list the directory's logs into the listing file and
// reads that file into the door table, one row per log, by the listing's columns alone.
#pragma once

#include "report/door_table.h"
#include "runtime/channels.h"
#include "runtime/number.h"
#include "runtime/shell.h"

namespace doorrpt {

inline constexpr int16_t kListingChannel = 1;
inline constexpr const char* kListingFile = "log.tmp";

// Runs "dir *.log > log.tmp", opens log.tmp on channel 1 and reads it to its end. A line is an
// entry when its columns 10 to 12 are exactly "LOG" (letter case counts) and its columns 14
// to 26 are not "<DIR>" with blanks (a subdirectory is no log); its columns 1 to 8 become the
// name and its columns 14 to 26, commas removed, the size text, in the row that the scan's
// single-precision row counter names (from 1), which then grows by 1. Nothing else in a line
// is looked at. Returns the counter at the end: the row after the last entry, the bound that
// rankDoors takes.
// Leaves channel 1 open at its end for the caller to close, and the listing file in place. 57
// when the interpreter ended with a status other than 0 or by a signal (before the listing file
// is opened); 53 when it left no listing file.
Single scanListing(Shell& shell, ChannelTable& channels, DoorTable& table);

}  // namespace doorrpt
