#include "report/report_run.h"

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
// titles name the period. Returns the colour bulletin's bytes.
std::string writeBulletins(ChannelTable& channels, DoorTable& table, int days,
                           const BulletinNames& names) {
  PlainBulletin plain(channels,
                      days > 0 ? periodTitle(days, PlainBulletin::kTitle.size())
                               : std::string(PlainBulletin::kTitle),
                      names.plain);
  ColourBulletin colour(channels, colourTitle(days), names.colour);
  plain.open();
  colour.open();
  plain.writeTitleLine();
  colour.writeFirstLine();
  for (Single rowCounter = 1; rowCounter <= kRanksShown; rowCounter = nextCount(rowCounter)) {
    const Row rank = rowOf(rowCounter);
    const Extended scaled = scaleBar(table, rank);
    plain.writeRankLine(table.read(DoorTable::kNameField, rank), scaled);
    colour.writeRankLine(table.read(DoorTable::kNameField, rank), scaled);
  }
  plain.writeTitleLine();
  colour.writeClosingLine();
  plain.close();
  colour.close();
  return colour.written();
}

}  // namespace

Report makeBulletins(Shell& shell, ChannelTable& channels, DoorTable& table,
                     std::optional<PeriodRanking>& growth, const BulletinNames& names) {
  const Single rankingBound = scanListing(shell, channels, table);
  const Row entries = rowOf(rankingBound) - 1;
  channels.closeChannel(kListingChannel);  // the listing file itself stays
  if (growth) growth->apply(channels, table, entries);
  rankDoors(table, rankingBound);
  RankingMeasure measure = growth ? rankingMeasure(*growth) : RankingMeasure{};
  std::string colourBulletin = writeBulletins(channels, table, measure.days, names);
  // By growth, each door carries its days.
  if (growth && measure.growth && growth->daily()) {
    const DailyGrowth& daily = *growth->daily();
    return {Ranking(table, entries, std::move(measure),
                    [&daily](std::string_view name) { return daily.of(doorKey(name)); }),
            std::move(colourBulletin)};
  }
  return {Ranking(table, entries, std::move(measure)), std::move(colourBulletin)};
}

namespace {

enum : Location { kOutOfMemoryInRun = 1099 };

// A new page or feed is readable by the web server whatever the umask.
constexpr int kPublishedMode = 0644;

// The page of the colour bulletin's bytes and the top of the ranking, and the feed of all of
// it, as `options` ask, each stating the time `generated`.
void publish(ChannelTable& channels, const RunOptions& options, const Report& report,
             std::string_view generated) {
  if (options.page) {
    pc::PcScreen screen;
    screen.feed(report.colourBulletin);
    screen.finish();
    channels.writeWholeFile(
        *options.page,
        htmlPage(screen, colourTitle(report.ranking.measure().days), report.ranking, generated),
        kPublishedMode);
  }
  if (options.feed)
    channels.writeWholeFile(*options.feed, jsonFeed(generated, report.ranking), kPublishedMode);
}

// A completed run's outcome.
RunOutcome run(Services& s, const RunOptions& options, const RunClock& clock) {
  const BulletinNames names =
      bulletinNames(options.bulletin ? std::string_view(*options.bulletin) : kDefaultBulletin);
  startUp(s);
  DoorTable table;  // in place, all empty, for the rest of the run
  s.console.clearScreen();
  placeCursor(s.console, 12, 18);
  s.console.showText(Text(kBanner));
  s.console.showLineEnd();
  // Every file the run writes, locked (waiting while another run works here) and checked
  // before anything is written.
  std::vector<RunOutput> outputs{{Text(names.plain)}, {Text(names.colour)}};
  if (options.days) outputs.push_back({Text(kHistoryFile)});
  if (options.page) outputs.push_back({Text(), *options.page});
  if (options.feed) outputs.push_back({Text(), *options.feed});
  s.channels.claimDirectory(outputs);
  // Found here, not as the interpreter's failure to make the listing.
  if (options.days) {
    s.channels.requireWritable({kListingFile, names.plain, names.colour, kHistoryFile});
  } else {
    s.channels.requireWritable({kListingFile, names.plain, names.colour});
  }
  // The time is the lock holder's: a run that waited is never older than the history it reads.
  const UtcSeconds now = clock.now();
  const ZoneOffset zone = [&clock](UtcSeconds t) { return clock.offsetAt(t); };
  const std::string generated = localIsoText(now, zone(now));
  std::optional<PeriodRanking> growth;
  if (options.days)
    growth.emplace(s.channels, *options.days, now, zone, options.forgetFuture,
                   options.page || options.feed);
  const Report report = makeBulletins(s.shell, s.channels, table, growth, names);
  showBulletin(s, names.showPlain);
  showBulletin(s, names.showColour);
  placeCursor(s.console, 22, 80);
  publish(s.channels, options, report, generated);
  const Ranking& ranking = report.ranking;
  return {0, ranking.size(), ranking.empty() ? "" : shownName(ranking.door(1).name)};
}

}  // namespace

RunOutcome runReport(Services& services, const RunOptions& options, const RunClock& clock) {
  RunOutcome outcome;
  try {
    outcome = run(services, options, clock);
  } catch (RunFailure& failure) {
    outcome.status = failRun(services, failure);
    outcome.failure = std::move(failure);
    return outcome;
  } catch (const std::bad_alloc&) {
    // Memory ran out outside the texts (which report code 7 themselves): the same failure.
    outcome.failure = RunFailure(RunError{FailCode::OutOfMemory, kOutOfMemoryInRun});
    outcome.status = failRun(services, *outcome.failure);
    return outcome;
  }
  outcome.status = endRun(services);
  return outcome;
}

}  // namespace doorrpt
