#include "report/listing_scan.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "runtime/failure.h"

namespace doorrpt {

namespace {

enum : Location {
  kListingCommandFailed = 501,
};

constexpr const char* kListingCommand = "dir *.log > log.tmp";

// The listing's columns, counted from 1.
constexpr int16_t kNameWidth = 8;
constexpr int16_t kExtensionColumn = 10;
constexpr int16_t kExtensionWidth = 3;
constexpr int16_t kSizeColumn = 14;
constexpr int16_t kSizeWidth = 13;

constexpr std::string_view kLogExtension = "LOG";
constexpr std::string_view kDirectory = "<DIR>";

// Whether the size columns read "<DIR>" once their blanks are left out.
bool readsDirectory(std::string_view size) {
  std::array<char, kSizeWidth> kept;
  const auto end = std::remove_copy(size.begin(), size.end(), kept.begin(), ' ');
  return std::string_view(kept.data(), static_cast<size_t>(end - kept.begin())) == kDirectory;
}

}  // namespace

// The scan reads each line's columns where the line lies and makes only the two texts an entry
// keeps. It fills the text space as the scan done step by step with texts would, which decides
// at which line a long listing stops the run with 14: that scan holds four constant texts ("LOG",
// ",", " ", "<DIR>") and the last line read; for each line it makes the text read (and stores it
// over the held one), the slice of the extension columns, and for a line of a log the slice of
// the size columns (held to the line's end), that slice without blanks (to test for "<DIR>"), the
// name and the size without commas (each stored in the table by a copy). Each of these holds or
// checks its room here (TextSpace::Place) where and as long as that text would live.
Single scanListing(Shell& shell, ChannelTable& channels, DoorTable& table) {
  // A listing the interpreter failed to write (or only began) would rank stale or missing
  // logs; the interpreter's general failure is all it tells of why.
  if (!shell.runCommand(Text(kListingCommand)).succeeded())
    raise(FailCode::DeviceIoError, kListingCommandFailed, kListingCommand);
  channels.openChannel(kListingChannel, Text(kListingFile), Direction::Input);
  std::array<TextSpace::Place, 4> constants;
  constants[0].take(TextOp::Make, kLogExtension.size());
  constants[1].take(TextOp::Make, 1);
  constants[2].take(TextOp::Make, 1);
  constants[3].take(TextOp::Make, kDirectory.size());
  TextSpace::Place heldLine;
  Single rowCounter = 1;
  while (channels.atEndOfFile(kListingChannel) == 0) {
    const std::string_view line = channels.readLineBytes(kListingChannel);
    if (line.empty()) {
      heldLine.release();
    } else {
      TextSpace::Place read;
      read.take(TextOp::Make, line.size());
      heldLine.take(TextOp::Store, line.size());
    }
    const std::string_view extension = sliceBytes(line, kExtensionColumn, kExtensionWidth);
    if (!extension.empty()) TextSpace::requireRoom(TextOp::Slice);
    if (extension != kLogExtension) continue;
    const std::string_view size = sliceBytes(line, kSizeColumn, kSizeWidth);
    TextSpace::Place sizeSlice;
    sizeSlice.take(TextOp::Slice, size.size());
    // A subdirectory is no log: its size columns read "<DIR>" once their blanks are left out,
    // which makes a text unless all of them are blank.
    const size_t firstNonBlank = size.find_first_not_of(' ');
    if (firstNonBlank != std::string_view::npos) {
      TextSpace::requireRoom(TextOp::RemoveAll);
      if (size[firstNonBlank] == kDirectory[0] && readsDirectory(size)) continue;
    }
    const Row row = rowOf(rowCounter);
    table.store(DoorTable::kNameField, row, leadingText(line, kNameWidth));
    table.store(DoorTable::kSizeField, row, removeAll(size, ","));
    rowCounter = nextCount(rowCounter);
  }
  return rowCounter;
}

}  // namespace doorrpt
