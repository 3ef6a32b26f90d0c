#include "report/report_run.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/pc_screen.h"
#include "report/bar_scaling.h"
#include "report/bulletin_title.h"
#include "report/colour_bulletin.h"
#include "report/door_table.h"
#include "report/html_page.h"
#include "report/json_feed.h"
#include "report/listing_scan.h"
#include "report/plain_bulletin.h"

namespace doorrpt {

namespace {

constexpr const char* kBanner = "**< GENERATING BBS DOOR ACTIVITY REPORTS >**";

// The run places the cursor at the banner and, at its end, at row 22, column 80: a smaller
// screen fails the placement with 5, and the sysop is told the size it takes.
void placeCursor(Console& console, int16_t row, int16_t column) {
  try {
    console.placeCursor(row, column);
  } catch (RunFailure& failure) {
    failure.setFix("doorrpt needs a terminal of at least 80 columns and 22 rows");
    throw;
  }
}

void showBulletin(Services& s, const std::string& command) {
  s.console.clearScreen();
  s.shell.runCommand(Text(command));
  s.shell.pauseOrKey(1);
}

// The colour bulletin's title: the all-time one, or with `days` the period's.
std::string colourTitle(int days) {
  return days > 0 ? periodTitle(days, ColourBulletin::kTitle.size())
                  : std::string(ColourBulletin::kTitle);
}

// Both bulletins, line by line in step: each plain line before the colour line of the same
// rank, so a failure leaves the colour file one line behind the plain one. With `days`, their
// titles name the period.
void writeBulletins(ChannelTable& channels, DoorTable& table, Single& rowCounter,
                    std::string* colourCopy, int days, const BulletinNames& names) {
  PlainBulletin plain(channels,
                      days > 0 ? periodTitle(days, PlainBulletin::kTitle.size())
                               : std::string(PlainBulletin::kTitle),
                      names.plain);
  ColourBulletin colour(channels, colourCopy, colourTitle(days), names.colour);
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
                  PeriodRanking* period, const BulletinNames& names) {
  Single rowCounter = 1;
  scanListing(shell, channels, table, rowCounter);
  const Single rankingBound = rowCounter;
  channels.closeChannel(kListingChannel);  // the listing file itself stays
  if (period) period->apply(channels, table, rowOf(rankingBound) - 1);
  rankDoors(table, rankingBound);
  writeBulletins(channels, table, rowCounter, colourCopy, period ? period->days() : 0, names);
  return rowOf(rankingBound) - 1;
}

namespace {

enum : Location { kOutOfMemoryInRun = 1099 };

// A new page or feed is readable by the web server whatever the umask.
constexpr int kPublishedMode = 0644;

// The page of the colour bulletin's bytes and the top of the ranking, and the feed of all of
// it, as `publishing` asks; both say what the ranking measures.
// By growth, each door carries its days from `period`.
void publish(ChannelTable& channels, const Publishing& publishing, const std::string& colourBytes,
             const DoorTable& table, Row entries, const RankingMeasure& measure,
             std::string_view generated, const PeriodRanking* period) {
  const auto ranked = [&](Row count) {
    std::vector<RankedDoor> doors = rankedDoors(table, count);
    if (period && measure.growth)
      for (RankedDoor& door : doors) door.daily = period->dailyOf(door.name);
    return doors;
  };
  if (publishing.pagePath) {
    pc::PcScreen screen;
    screen.feed(colourBytes);
    screen.finish();
    channels.writeWholeFile(
        *publishing.pagePath,
        htmlPage(screen, colourTitle(measure.days), ranked(std::min<Row>(entries, kRanksShown)),
                 generated, measure),
        kPublishedMode);
  }
  if (publishing.feedPath)
    channels.writeWholeFile(*publishing.feedPath, jsonFeed(generated, ranked(entries), measure),
                            kPublishedMode);
}

// What a completed run ranked: how many doors, and the first one's name as the bulletin shows
// it.
struct Ranked {
  Row doors = 0;
  std::string first;
};

Ranked run(Services& s, const Publishing& publishing, const Period* period, const RunClock& clock,
           const BulletinNames& names) {
  startUp(s);
  DoorTable table;  // in place, all empty, for the rest of the run
  s.console.clearScreen();
  placeCursor(s.console, 12, 18);
  s.console.showText(Text(kBanner));
  s.console.showLineEnd();
  // Every file the run writes, locked (waiting while another run works here) and checked
  // before anything is written.
  std::vector<RunOutput> outputs{{Text(PlainBulletin::kFileName)},
                                 {Text(ColourBulletin::kFileName)}};
  if (period) outputs.push_back({Text(kHistoryFile)});
  for (const std::string* path : {publishing.pagePath, publishing.feedPath})
    if (path) outputs.push_back({Text(), *path});
  s.channels.claimDirectory(outputs);
  // Found here, not as the interpreter's failure to make the listing.
  if (period) {
    s.channels.requireWritable(
        {kListingFile, PlainBulletin::kFileName, ColourBulletin::kFileName, kHistoryFile});
  } else {
    s.channels.requireWritable({kListingFile, PlainBulletin::kFileName, ColourBulletin::kFileName});
  }
  // The time is the lock holder's: a run that waited is never older than the history it reads.
  const UtcSeconds now = clock.now ? clock.now() : 0;
  const ZoneOffset zone = [&clock](UtcSeconds t) { return clock.offsetAt ? clock.offsetAt(t) : 0; };
  const std::string generated = clock.now ? localIsoText(now, zone(now)) : std::string();
  std::optional<PeriodRanking> growth;
  if (period) growth.emplace(s.channels, period->days, now, zone, period->forgetFuture);
  std::string colourBytes;
  const Row entries =
      makeBulletins(s.shell, s.channels, table, publishing.pagePath ? &colourBytes : nullptr,
                    growth ? &*growth : nullptr, names);
  showBulletin(s, names.showPlain);
  showBulletin(s, names.showColour);
  placeCursor(s.console, 22, 80);
  publish(s.channels, publishing, colourBytes, table, entries,
          growth ? rankingMeasure(*growth, zone) : RankingMeasure{}, generated,
          growth ? &*growth : nullptr);
  if (entries == 0) return {};
  return {entries, shownName(rankedDoors(table, 1).front().name)};
}

int failReport(Services& services, const RunFailure& failure, RunLog* log) {
  const int status = failRun(services, failure);
  // The log's lines name the folder themselves.
  if (log) log->failed(failureLine(failure, {}));
  return status;
}

}  // namespace

int runReport(Services& services, const Publishing& publishing, const Period* period, RunLog* log,
              const RunClock& clock, const BulletinNames& names) {
  Ranked ranked;
  try {
    ranked = run(services, publishing, period, clock, names);
  } catch (const RunFailure& failure) {
    return failReport(services, failure, log);
  } catch (const std::bad_alloc&) {
    // Memory ran out outside the texts (which report code 7 themselves): the same failure.
    return failReport(services, RunError{FailCode::OutOfMemory, kOutOfMemoryInRun}, log);
  }
  const int status = endRun(services);
  if (log) log->completed(ranked.doors, ranked.first);
  return status;
}

}  // namespace doorrpt
