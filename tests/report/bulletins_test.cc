// Where the bulletin lines stop when a bar or a band cannot be made: every piece before the
// failing one is in the file, nothing after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/bulletin_title.h"
#include "report/colour_bulletin.h"
#include "report/plain_bulletin.h"
#include "report_harness.h"
#include "support/extended_values.h"

namespace {

using doorrpt::ColourBulletin;
using doorrpt::Extended;
using doorrpt::FailCode;
using doorrpt::PlainBulletin;
using doorrpt::Text;
using report_test::failureOf;
using report_test::Harness;

const std::string kPlainTitleLine =
    " " + std::string(9, '\xcd') + std::string(PlainBulletin::kTitle) + "\r\n";
const std::string kFramedTitle = "\x1b[1;37;47m\xb2\x1b[0;34;47m" + std::string(10, '\xcd') +
                                 std::string(ColourBulletin::kTitle) + "\x1b[30m\xb1\x1b[0m";
const std::string kColourLabel = "\x1b[1;37;47m\xb2 \x1b[0;30;47mLORD     \xb1\x1b[0m ";

struct BarFailure {
  Extended scaled;
  FailCode code;
};

TEST(PlainBulletin, ABarThatCannotBeMadeLeavesTheLineAtItsColon) {
  const std::vector<BarFailure> cases = {
      {40000, FailCode::Overflow},                                     // beyond the 16-bit range
      {-32769, FailCode::Overflow},   {32751, FailCode::TextTooLong},  // longer than a text
      {32767, FailCode::TextTooLong}, {-1, FailCode::IllegalFunctionCall},  // below 0
  };
  for (const BarFailure& c : cases) {
    SCOPED_TRACE("W = " + testing::PrintToString(c.scaled));
    Harness h;
    PlainBulletin plain(h.channels);
    plain.open();
    plain.writeTitleLine();
    EXPECT_EQ(failureOf([&] { plain.writeRankLine(Text("LORD    "), c.scaled); }), c.code);
    plain.close();  // puts what was written in place
    EXPECT_EQ(h.dir.read("blt"), kPlainTitleLine + " LORD    : ");
  }
}

TEST(PlainBulletin, ALongBarWithinTheTextLimitIsWritten) {
  Harness h;
  PlainBulletin plain(h.channels);
  plain.open();
  plain.writeRankLine(Text("LORD    "), 32750);
  plain.close();
  EXPECT_EQ(h.dir.read("blt"), " LORD    : " + std::string(32750, '\xdc') + "\r\n");
}

TEST(ColourBulletin, ABandBelowZeroLeavesTheLineAtItsEndCap) {
  Harness h;
  ColourBulletin colour(h.channels);
  colour.open();
  colour.writeFirstLine();
  EXPECT_EQ(failureOf([&] { colour.writeRankLine(Text("LORD    "), 66); }),
            FailCode::IllegalFunctionCall);
  colour.close();
  EXPECT_EQ(h.dir.read("bltg"), "\x1b[2J" + kFramedTitle + "\r\n" + kColourLabel + "\x1b[31;40m" +
                                    std::string(66, '\xdc') + "\x1b[0m\xdc");
  EXPECT_EQ(colour.written(), h.dir.read("bltg"));  // what the web page draws
}

TEST(ColourBulletin, ABarBeyondTheRangeLeavesTheLineAtTheBarColour) {
  Harness h;
  ColourBulletin colour(h.channels);
  colour.open();
  EXPECT_EQ(failureOf([&] { colour.writeRankLine(Text("LORD    "), 40000); }), FailCode::Overflow);
  colour.close();
  EXPECT_EQ(h.dir.read("bltg"), kColourLabel + "\x1b[31;40m");
}

TEST(ColourBulletin, BarAndBandEachTakeTheirOwnRounding) {
  // W = 64.5: the bar rounds to 64 and the band 64 - W = -0.5 to 0, so the line has no band.
  Harness h;
  ColourBulletin colour(h.channels);
  colour.open();
  colour.writeRankLine(Text("LORD    "), testing_support::binary(129, -1));
  colour.writeClosingLine();
  colour.close();
  EXPECT_EQ(h.dir.read("bltg"), kColourLabel + "\x1b[31;40m" + std::string(64, '\xdc') +
                                    "\x1b[0m\xdc\x1b[37;44m\x1b[0m\r\n" + kFramedTitle);
  EXPECT_EQ(colour.written(), h.dir.read("bltg"));
}

// A period's title takes the place of the all-time one in both frames, whatever N: the title
// lines keep their widths (76 and 107 bytes) and the frame its columns.
TEST(Bulletins, APeriodsTitleNamesItWithinTheFrame) {
  const struct {
    int days;
    const char* text;  // before the blanks
  } cases[] = {
      {1, " TOP 20 BBS DOORS OF THE LAST DAY: Lumetrix v2.3 Report"},
      {7, " TOP 20 BBS DOORS OF THE LAST 7 DAYS: Lumetrix v2.3 Report"},
      {3660, " TOP 20 BBS DOORS OF THE LAST 3660 DAYS: Lumetrix v2.3 Report"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    Harness h;
    PlainBulletin plain(h.channels, doorrpt::periodTitle(c.days, PlainBulletin::kTitle.size()));
    ColourBulletin colour(h.channels, doorrpt::periodTitle(c.days, ColourBulletin::kTitle.size()));
    plain.open();
    colour.open();
    plain.writeTitleLine();
    colour.writeClosingLine();
    plain.close();
    colour.close();
    const std::string text = c.text;
    EXPECT_EQ(h.dir.read("blt"),
              " " + std::string(9, '\xcd') + text + std::string(64 - text.size(), ' ') + "\r\n");
    const std::string framed = h.dir.read("bltg");
    EXPECT_EQ(framed.size(), 107u);
    EXPECT_EQ(framed, kFramedTitle.substr(0, 31) + text + std::string(66 - text.size(), ' ') +
                          kFramedTitle.substr(31 + 66));
  }
}

}  // namespace
