// The scan reads a listing by its columns alone: which lines become entries, and what name and
// size text each gives.
#include "report/listing_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "report_harness.h"

namespace {

using doorrpt::DoorTable;
using doorrpt::FailCode;
using doorrpt::Single;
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

}  // namespace
