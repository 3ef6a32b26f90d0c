#include "report/report_run.h"

#include "report/bar_scaling.h"
#include "report/colour_bulletin.h"
#include "report/door_table.h"
#include "report/listing_scan.h"
#include "report/plain_bulletin.h"

namespace doorrpt {

namespace {

constexpr const char* kBanner = "**< GENERATING BBS DOOR ACTIVITY REPORTS >**";

void showBulletin(Services& s, const char* command) {
  s.console.clearScreen();
  s.shell.runCommand(Text(command));
  s.shell.pauseOrKey(1);
}

// Both bulletins, line by line in step: each plain line before the colour line of the same
// rank, so a failure leaves the colour file one line behind the plain one.
void writeBulletins(ChannelTable& channels, DoorTable& table, Single& rowCounter) {
  PlainBulletin plain(channels);
  ColourBulletin colour(channels);
  plain.open();
  colour.open();
  plain.writeTitleLine();
  colour.writeFirstLine();
  for (rowCounter = 1; rowCounter <= kRanksShown; rowCounter = toSingle(add(rowCounter, 1))) {
    const Row rank = rowOf(rowCounter);
    const Extended scaled = scaleBar(table, rank);
    plain.writeRankLine(table.read(DoorTable::kNameField, rank), scaled);
    colour.writeRankLine(table.read(DoorTable::kNameField, rank), scaled);
  }
  plain.writeTitleLine();
  colour.writeClosingLine();
  plain.close();
  colour.close();
}

}  // namespace

void makeBulletins(Shell& shell, ChannelTable& channels, DoorTable& table) {
  Single rowCounter = 1;
  scanListing(shell, channels, table, rowCounter);
  const Single rankingBound = rowCounter;
  channels.closeChannel(kListingChannel);  // the listing file itself stays
  rankDoors(table, rankingBound);
  writeBulletins(channels, table, rowCounter);
}

namespace {

void run(Services& s) {
  startUp(s);
  DoorTable table;  // in place, all empty, for the rest of the run
  s.console.clearScreen();
  s.console.placeCursor(12, 18);
  s.console.showText(Text(kBanner));
  s.console.showLineEnd();
  makeBulletins(s.shell, s.channels, table);
  showBulletin(s, "TYPE BLT.");
  showBulletin(s, "type bltg.");
  s.console.placeCursor(22, 80);
}

}  // namespace

int runReport(Services& services) {
  try {
    run(services);
  } catch (const RunFailure& failure) {
    return failRun(services, failure.error());
  }
  return endRun(services);
}

}  // namespace doorrpt
