#include "report/report_run.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "pc/pc_screen.h"
#include "report/bar_scaling.h"
#include "report/colour_bulletin.h"
#include "report/door_table.h"
#include "report/html_page.h"
#include "report/json_feed.h"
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
void writeBulletins(ChannelTable& channels, DoorTable& table, Single& rowCounter,
                    std::string* colourCopy) {
  PlainBulletin plain(channels);
  ColourBulletin colour(channels, colourCopy);
  plain.open();
  colour.open();
  plain.writeTitleLine();
  colour.writeFirstLine();
  for (rowCounter = 1; rowCounter <= kRanksShown; rowCounter = nextCount(rowCounter)) {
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

Row makeBulletins(Shell& shell, ChannelTable& channels, DoorTable& table, std::string* colourCopy,
                  PeriodRanking* period) {
  Single rowCounter = 1;
  scanListing(shell, channels, table, rowCounter);
  const Single rankingBound = rowCounter;
  channels.closeChannel(kListingChannel);  // the listing file itself stays
  if (period) period->apply(channels, table, rowOf(rankingBound) - 1);
  rankDoors(table, rankingBound);
  writeBulletins(channels, table, rowCounter, colourCopy);
  return rowOf(rankingBound) - 1;
}

namespace {

// A new page or feed is readable by the web server whatever the umask.
constexpr int kPublishedMode = 0644;

// The page of the colour bulletin's bytes and the top of the ranking, and the feed of all of
// it, as `publishing` asks; both say what the ranking measures.
void publish(ChannelTable& channels, const Publishing& publishing, const std::string& colourBytes,
             const DoorTable& table, Row entries, const RankingMeasure& measure) {
  const std::string generated = publishing.now ? publishing.now() : std::string();
  if (publishing.pagePath) {
    pc::PcScreen screen;
    screen.feed(colourBytes);
    screen.finish();
    channels.writeWholeFile(
        *publishing.pagePath,
        htmlPage(screen, ColourBulletin::kTitle,
                 rankedDoors(table, std::min<Row>(entries, kRanksShown)), generated, measure),
        kPublishedMode);
  }
  if (publishing.feedPath)
    channels.writeWholeFile(*publishing.feedPath,
                            jsonFeed(generated, rankedDoors(table, entries), measure),
                            kPublishedMode);
}

void run(Services& s, const Publishing& publishing, const Period* period) {
  startUp(s);
  DoorTable table;  // in place, all empty, for the rest of the run
  s.console.clearScreen();
  s.console.placeCursor(12, 18);
  s.console.showText(Text(kBanner));
  s.console.showLineEnd();
  s.channels.claimDirectory();  // waits while another run works here
  // The time is the lock holder's: a run that waited is never older than the history it reads.
  std::optional<PeriodRanking> growth;
  if (period) growth.emplace(s.channels, period->days, period->clock(), period->forgetFuture);
  std::string colourBytes;
  const Row entries =
      makeBulletins(s.shell, s.channels, table, publishing.pagePath ? &colourBytes : nullptr,
                    growth ? &*growth : nullptr);
  showBulletin(s, "TYPE BLT.");
  showBulletin(s, "type bltg.");
  s.console.placeCursor(22, 80);
  publish(s.channels, publishing, colourBytes, table, entries,
          growth ? rankingMeasure(*growth) : RankingMeasure{});
}

}  // namespace

int runReport(Services& services, const Publishing& publishing, const Period* period) {
  try {
    run(services, publishing, period);
  } catch (const RunFailure& failure) {
    return failRun(services, failure.error(), failure.subject());
  }
  return endRun(services);
}

}  // namespace doorrpt
