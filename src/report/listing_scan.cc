#include "report/listing_scan.h"

namespace doorrpt {

namespace {

constexpr const char* kListingCommand = "dir *.log > log.tmp";
constexpr const char* kListingFile = "log.tmp";

// The listing's columns, counted from 1.
constexpr int16_t kNameWidth = 8;
constexpr int16_t kExtensionColumn = 10;
constexpr int16_t kExtensionWidth = 3;
constexpr int16_t kSizeColumn = 14;
constexpr int16_t kSizeWidth = 13;

}  // namespace

void scanListing(Shell& shell, ChannelTable& channels, DoorTable& table, Single& rowCounter) {
  shell.runCommand(Text(kListingCommand));
  channels.openChannel(kListingChannel, Text(kListingFile), Direction::Input);
  const Text logExtension("LOG");
  const Text comma(",");
  Text line;
  while (channels.atEndOfFile(kListingChannel) == 0) {
    storeText(line, channels.readLine(kListingChannel));
    if (compareText(sliceText(line, kExtensionColumn, kExtensionWidth), logExtension) !=
        Order::Equal) {
      continue;
    }
    const Row row = rowOf(rowCounter);
    table.store(DoorTable::kNameField, row, leadingText(line, kNameWidth));
    table.store(DoorTable::kSizeField, row,
                removeAll(sliceText(line, kSizeColumn, kSizeWidth), comma));
    rowCounter = toSingle(add(rowCounter, 1));
  }
}

}  // namespace doorrpt
