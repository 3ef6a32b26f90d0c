#include "report/listing_scan.h"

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

}  // namespace

Single scanListing(Shell& shell, ChannelTable& channels, DoorTable& table) {
  // A listing the interpreter failed to write (or only began) would rank stale or missing
  // logs; the interpreter's general failure is all it tells of why.
  if (!shell.runCommand(Text(kListingCommand)).succeeded())
    raise(FailCode::DeviceIoError, kListingCommandFailed, kListingCommand);
  channels.openChannel(kListingChannel, Text(kListingFile), Direction::Input);
  const Text logExtension("LOG");
  const Text comma(",");
  const Text blank(" ");
  const Text directory("<DIR>");
  Text line;
  Single rowCounter = 1;
  while (channels.atEndOfFile(kListingChannel) == 0) {
    storeText(line, channels.readLine(kListingChannel));
    if (compareText(sliceText(line, kExtensionColumn, kExtensionWidth), logExtension) !=
        Order::Equal) {
      continue;
    }
    const Text size = sliceText(line, kSizeColumn, kSizeWidth);
    if (compareText(removeAll(size, blank), directory) == Order::Equal) continue;  // not a log
    const Row row = rowOf(rowCounter);
    table.store(DoorTable::kNameField, row, leadingText(line, kNameWidth));
    table.store(DoorTable::kSizeField, row, removeAll(size, comma));
    rowCounter = nextCount(rowCounter);
  }
  return rowCounter;
}

}  // namespace doorrpt
