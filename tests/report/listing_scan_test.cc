// The scan reads a listing by its columns alone: which lines become entries, and what name and
// size text each gives.
#include "report/listing_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "report_harness.h"
#include "runtime/text.h"
#include "support/run_failure.h"

namespace {

using doorrpt::DoorTable;
using doorrpt::FailCode;
using doorrpt::Single;
using doorrpt::Text;
using report_test::dirLine;
using report_test::failureOf;
using report_test::Harness;

const std::string kHeading =
    "\r\n Volume in drive C has no label\r\n Volume Serial Number is 5B8F-88E6\r\n"
    " Directory of C:\\BBS\r\n\r\n";
const std::string kTotals =
    "        2 file(s)         13,295 bytes\r\n                      10,432,512 bytes free\r\n";

struct ScanCase {
  const char* what;
  std::string listing;
  std::vector<std::pair<std::string, std::string>> entries;  // name, size text
};

std::string crlf(const std::string& line) {
  return line + "\r\n";
}

const std::vector<ScanCase>& scanCases() {
  static const std::vector<ScanCase> cases = {
      {"a listing of DIR's form: headings, dot entries and totals are skipped",
       kHeading + crlf(dirLine(".", "", "<DIR>        ")) +
           crlf(dirLine("TW2002", "LOG", "12,345")) + crlf(dirLine("LORD", "LOG", "950")) + kTotals,
       {{"TW2002  ", "       12345"}, {"LORD    ", "          950"}}},
      {"an empty listing file", "", {}},
      {"only the heading, as DIR leaves it when no log matches", kHeading, {}},
      {"millions lose every comma",
       crlf(dirLine("BIGDOOR", "LOG", "1,234,567")),
       {{"BIGDOOR ", "    1234567"}}},
      {"a size without commas keeps all 13 columns",
       crlf("NOCOMMA  LOG 1234567890123 rest"),
       {{"NOCOMMA ", "1234567890123"}}},
      {"the extension in small or mixed letters is skipped",
       crlf(dirLine("A", "log", "1")) + crlf(dirLine("B", "Log", "2")) +
           crlf(dirLine("C", "LOg", "3")),
       {}},
      {"a 12-byte line is taken with an empty size", crlf("ABCDEFGH LOG"), {{"ABCDEFGH", ""}}},
      {"an 11-byte line is skipped", crlf("ABCDEFGH LO"), {}},
      {"a 20-byte line gives columns 14 to 20",
       crlf("SHORT    LOG 1,23456"),
       {{"SHORT   ", "123456"}}},
      {"a subdirectory named X.LOG is no log, wherever <DIR> stands in columns 14 to 26",
       crlf(dirLine("ARCHIVE", "LOG", "<DIR>        ")) + crlf(dirLine("LORD", "LOG", "950")) +
           crlf(dirLine("OLD", "LOG", "<DIR>")),
       {{"LORD    ", "          950"}}},
      {"<DIR> with more in the size columns is taken as it stands",
       crlf(dirLine("ODD", "LOG", "<DIR>1")),
       {{"ODD     ", "       <DIR>1"}}},
      {"a name of eight blanks is kept as it stands",
       crlf(dirLine("", "LOG", "7")),
       {{"        ", "            7"}}},
      {"column 9 and 13 are not read, nor anything after column 26",
       crlf("NINE    XLOGY          950XANYTHING"),
       {{"NINE    ", "          950"}}},
      {"bytes above 127 in the name pass unchanged",
       crlf(dirLine("\x8e\x99\xe1", "LOG", "5")),
       {{"\x8e\x99\xe1     ", "            5"}}},
      {"lines ended by LF alone read as one line: only its first columns count",
       dirLine("FIRST", "LOG", "950") + "\n" + dirLine("SECOND", "LOG", "80") + "\n",
       {{"FIRST   ", "          950"}}},
      {"a CR alone ends a line",
       dirLine("FIRST", "LOG", "950") + "\r" + dirLine("SECOND", "LOG", "80") + "\r",
       {{"FIRST   ", "          950"}, {"SECOND  ", "           80"}}},
      {"byte 26 ends the data",
       crlf(dirLine("KEPT", "LOG", "1")) + "\x1a" + crlf(dirLine("LOST", "LOG", "2")),
       {{"KEPT    ", "            1"}}},
      {"a last line without a line end is read",
       dirLine("LAST", "LOG", "3"),
       {{"LAST    ", "            3"}}},
      {"an empty line and a line of blanks are skipped", "\r\n" + crlf(std::string(40, ' ')), {}},
  };
  return cases;
}

TEST(ListingScan, TakesEntriesByColumnsAlone) {
  for (const ScanCase& c : scanCases()) {
    SCOPED_TRACE(c.what);
    Harness h;
    h.leaveListing(c.listing);
    DoorTable table;
    EXPECT_EQ(doorrpt::scanListing(h.shell, h.channels, table),
              static_cast<Single>(c.entries.size() + 1));
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const auto row = static_cast<doorrpt::Row>(i + 1);
      EXPECT_EQ(table.read(DoorTable::kNameField, row).bytes(), c.entries[i].first)
          << "row " << row;
      EXPECT_EQ(table.read(DoorTable::kSizeField, row).bytes(), c.entries[i].second)
          << "row " << row;
    }
    const auto after = static_cast<doorrpt::Row>(c.entries.size() + 1);
    EXPECT_TRUE(table.read(DoorTable::kNameField, after).empty());
    EXPECT_TRUE(table.read(DoorTable::kSizeField, after).empty());
    // The caller closes channel 1; the listing file stays either way.
    EXPECT_TRUE(h.channels.isOpen(doorrpt::kListingChannel));
    h.channels.closeChannel(doorrpt::kListingChannel);
    EXPECT_TRUE(h.dir.exists("log.tmp"));
  }
}

TEST(ListingScan, RunsTheListingCommandOnce) {
  Harness h;
  h.leaveListing(kHeading);
  DoorTable table;
  doorrpt::scanListing(h.shell, h.channels, table);
  ASSERT_EQ(h.runner.calls.size(), 1u);
  EXPECT_EQ(h.runner.calls[0],
            (std::vector<std::string>{"/opt/bbs/command.com", "/C", "dir *.log > log.tmp"}));
}

TEST(ListingScan, MissingListingFileIs53) {
  Harness h;  // the interpreter leaves nothing
  DoorTable table;
  EXPECT_EQ(failureOf([&] { doorrpt::scanListing(h.shell, h.channels, table); }),
            FailCode::FileNotFound);
}

TEST(ListingScan, TableGrowsPastItsFirstHundredRows) {
  std::string listing = kHeading;
  for (int i = 1; i <= 150; ++i)
    listing += crlf(dirLine(report_test::numbered("D", i), "LOG", "1"));
  Harness h;
  h.leaveListing(listing);
  DoorTable table;
  EXPECT_EQ(doorrpt::scanListing(h.shell, h.channels, table), 151.0F);
  EXPECT_EQ(table.lastRow(), 150);
  EXPECT_EQ(table.read(DoorTable::kNameField, 101).bytes(), "D101    ");
  EXPECT_EQ(table.read(DoorTable::kNameField, 150).bytes(), "D150    ");
}

// The scan done step by step with texts, each column taken as a slice and each removal made:
// the reference for when a listing too long for the text space stops the run, and where.
Single stepByStepScan(doorrpt::Shell& shell, doorrpt::ChannelTable& channels, DoorTable& table) {
  using namespace doorrpt;  // NOLINT: the reference reads as the scan's own steps
  if (!shell.runCommand(Text("dir *.log > log.tmp")).succeeded()) return -1;
  channels.openChannel(kListingChannel, Text(kListingFile), Direction::Input);
  const Text logExtension("LOG");
  const Text comma(",");
  const Text blank(" ");
  const Text directory("<DIR>");
  Text line;
  Single rowCounter = 1;
  while (channels.atEndOfFile(kListingChannel) == 0) {
    storeText(line, channels.readLine(kListingChannel));
    if (compareText(sliceText(line, 10, 3), logExtension) != Order::Equal) continue;
    const Text size = sliceText(line, 14, 13);
    if (compareText(removeAll(size, blank), directory) == Order::Equal) continue;
    const Row row = rowOf(rowCounter);
    // Each stored by a copy, the text made for it dropped after.
    table.store(DoorTable::kNameField, row, static_cast<const Text&>(leadingText(line, 8)));
    table.store(DoorTable::kSizeField, row, static_cast<const Text&>(removeAll(size, comma)));
    rowCounter = nextCount(rowCounter);
  }
  return rowCounter;
}

// What a scan under one limit of the text space ends in: its failure, the rows it left, and the
// texts still live after the table has gone.
struct Outcome {
  doorrpt::RunError error;
  Single rowCounter = 0;
  std::vector<std::string> rows;
  size_t liveAfter = 0;
  bool operator==(const Outcome& o) const {
    return error.code == o.error.code && error.location == o.error.location &&
           rowCounter == o.rowCounter && rows == o.rows && liveAfter == o.liveAfter;
  }
};

template <typename Scan>
Outcome scanUnder(size_t limit, Harness& h, Scan scan) {
  Outcome outcome;
  {
    DoorTable table;
    doorrpt::TextSpace::LimitGuard guard(limit);
    outcome.error =
        testing_support::failureOf([&] { outcome.rowCounter = scan(h.shell, h.channels, table); });
    h.channels.closeChannel(doorrpt::kListingChannel);
    for (doorrpt::Row r = 1; r <= table.lastRow(); ++r)
      outcome.rows.push_back(std::string(table.read(DoorTable::kNameField, r).bytes()) + "|" +
                             std::string(table.read(DoorTable::kSizeField, r).bytes()));
  }
  outcome.liveAfter = doorrpt::TextSpace::live();
  return outcome;
}

// Under every limit from a full space to one the whole listing fits in, the scan stops with the
// same code at the same place and line as the scan made of texts, the table left the same. The
// listing mixes every kind of line the scan tells apart, and grows the table past its first
// hundred rows.
TEST(ListingScan, FillsTheTextSpaceAsTheScanMadeOfTexts) {
  const std::vector<std::string> odd = {
      crlf(" Directory of C:\\BBS"),         // a heading
      crlf(dirLine("SUB", "LOG", "<DIR>")),  // a subdirectory
      crlf("SUB2     LOG  <DIR>      "),     // <DIR> elsewhere in the columns
      crlf(dirLine("BLANKS", "LOG", "")),    // size columns of blanks only
      crlf("ABCDEFGH LOG"),                  // no size columns
      crlf("ABCDEFGH LOG "),                 // one blank in them
      crlf("COMMAS   LOG ,,,"),              // a size of commas only
      crlf(dirLine("LOWER", "log", "5")),    // not a log
      crlf("NINE BYTE"),                     // no extension columns
      "\r\n",                                // an empty line: no line held
  };
  std::string listing = kHeading;
  for (int i = 1; i <= 130; ++i) {
    listing += crlf(dirLine(report_test::numbered("D", i), "LOG", std::to_string(i * 7919)));
    if (i % 7 == 0) listing += odd[static_cast<size_t>(i / 7) % odd.size()];
  }
  listing += kTotals;
  Harness fast;
  Harness stepwise;
  fast.leaveListing(listing);
  stepwise.leaveListing(listing);
  const size_t base = doorrpt::TextSpace::live();
  for (size_t limit = base;; ++limit) {
    SCOPED_TRACE("room for " + std::to_string(limit - base) + " texts");
    const Outcome expected = scanUnder(limit, stepwise, stepByStepScan);
    const Outcome got = scanUnder(limit, fast, doorrpt::scanListing);
    EXPECT_EQ(static_cast<int>(got.error.code), static_cast<int>(expected.error.code));
    EXPECT_EQ(got.error.location, expected.error.location);
    ASSERT_TRUE(got == expected);
    EXPECT_EQ(got.liveAfter, base);
    if (expected.error.code == FailCode{}) {
      EXPECT_EQ(got.rowCounter, 139.0F);  // the 130 logs and 8 odd lines: no size, blanks, commas
      break;
    }
    ASSERT_EQ(expected.error.code, FailCode::OutOfTextSpace);
  }
}

}  // namespace
