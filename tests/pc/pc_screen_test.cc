// The PC screen behind its ANSI driver: bytes in, cells, colours and cursor out.
#include "pc/pc_screen.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace {

using pc::PcScreen;

// The glyph bytes of every row, rows joined by '|'.
std::string glyphRows(const PcScreen& screen) {
  std::string out;
  for (int row = 1; row <= screen.rows(); ++row) {
    if (row > 1) out += '|';
    for (int column = 1; column <= screen.columns(); ++column)
      out += static_cast<char>(screen.cell(row, column).glyph);
  }
  return out;
}

TEST(PcScreen, TextControlsAndMovement) {
  struct Case {
    const char* title;
    std::string in;
    std::string rows;  // an 8 x 3 screen
    int cursorRow;
    int cursorColumn;
  };
  const Case cases[] = {
      {"Text", "AB", "AB      |        |        ", 1, 3},
      {"LastColumnWrapsAtOnce", "ABCDEFGHI", "ABCDEFGH|I       |        ", 2, 2},
      {"FullLineThenCrLfLeavesAnEmptyRow", "ABCDEFGH\r\nI", "ABCDEFGH|        |I       ", 3, 2},
      {"LineFeedKeepsTheColumn", "ab\ncd", "ab      |  cd    |        ", 2, 5},
      {"CarriageReturn", "abc\rX", "Xbc     |        |        ", 1, 2},
      {"TabToColumnNine", "a\tb", "a       |b       |        ", 2, 2},
      {"BackspaceErasesNothing", "\bab\bX", "aX      |        |        ", 1, 3},
      {"BellShowsNothing", "a\ab", "ab      |        |        ", 1, 3},
      {"ControlBytesAreGlyphs", std::string("\x01\x00\x1a\x7f", 4),
       std::string("\x01\x00\x1a\x7f", 4) + "    |        |        ", 1, 5},
      {"LineFeedOnLastRowScrolls", "1\r\n2\r\n3\r\n4", "2       |3       |4       ", 3, 2},
      {"WrapOnLastCellScrolls", "\x1b[3;8HX", "        |       X|        ", 3, 1},
      {"ClearHomes", "abc\r\nde\x1b[2JX", "X       |        |        ", 1, 2},
      {"AnyClearParameter", "abc\x1b[JX", "X       |        |        ", 1, 2},
      {"ClearToEndOfLine", "abcdef\x1b[1;3H\x1b[K", "ab      |        |        ", 1, 3},
      {"PlaceRowColumn", "\x1b[2;3HX\x1b[fY", "Y       |  X     |        ", 1, 2},
      {"PlaceClampsToTheScreen", "\x1b[9;5HX\x1b[2;99HY", "        |       Y|    X   ", 3, 1},
      {"MoveUpDownRightLeft", "\x1b[3;5H\x1b[2AU\x1b[BD\x1b[4DL\x1b[3CR",
       "    U   |  L  DR |        ", 2, 8},
      {"MovesStopAtTheEdges", "\x1b[9B\x1b[9C\x1b[9A\x1b[9DX\x1b[2;1H\x1b[9CY",
       "X       |       Y|        ", 3, 1},
      {"SaveAndRestore", "ab\x1b[s\x1b[3;1Hcd\x1b[uX", "abX     |        |cd      ", 1, 4},
      {"EscWithoutBracketIsItsGlyph", "\x1bX", "\x1bX      |        |        ", 1, 3},
      {"UnknownFinalDropped", "\x1b[?7hA\x1b[5nB", "AB      |        |        ", 1, 3},
      {"SequenceCutByAnotherByte", "\x1b[3\x01", "\x01       |        |        ", 1, 2},
  };
  for (const Case& c : cases) {
    PcScreen screen(8, 3);
    screen.feed(c.in);
    screen.finish();
    EXPECT_EQ(glyphRows(screen), c.rows) << c.title;
    EXPECT_EQ(screen.cursorRow(), c.cursorRow) << c.title;
    EXPECT_EQ(screen.cursorColumn(), c.cursorColumn) << c.title;
  }
}

TEST(PcScreen, ColoursAsThePcDriverSetsThem) {
  struct Case {
    const char* title;
    std::string in;
    uint8_t colour;  // of the cell written last, and the current colour
  };
  const Case cases[] = {
      {"Default", "x", 0x07},
      {"BoldWhiteOnWhiteIsBrightWhiteOnLightGrey", "\x1b[1;37;47mx", 0x7F},
      {"BlueOnLightGrey", "\x1b[0;34;47mx", 0x71},
      {"BlackKeepsTheBackground", "\x1b[0;34;47m\x1b[30mx", 0x70},
      {"ResetIsLightGreyOnBlack", "\x1b[1;37;47m\x1b[0mx", 0x07},
      {"EmptyResets", "\x1b[1;37;47m\x1b[mx", 0x07},
      {"RedOnBlack", "\x1b[31;40mx", 0x04},
      {"LightGreyOnBlue", "\x1b[37;44mx", 0x17},
      {"BoldStaysUntilReset", "\x1b[1;31m\x1b[44mx", 0x1C},
      {"EveryColourNumber", "\x1b[32;43mx", 0x62},
      {"Cyan", "\x1b[36;45mx", 0x53},
      {"Reverse", "\x1b[31;44;7mx", 0x41},
      {"Concealed", "\x1b[31;44;8mx", 0x11},
      {"Blink", "\x1b[5mx", 0x87},
      {"OtherNumbersChangeNothing", "\x1b[31m\x1b[4;22;39;49;90mx", 0x04},
      {"SequenceSplitAcrossFeeds", "\x1b[3|1;4|4mx", 0x14},
  };
  for (const Case& c : cases) {
    PcScreen screen(8, 3);
    std::string in = c.in;
    for (size_t cut; (cut = in.find('|')) != std::string::npos; in.erase(0, cut + 1))
      screen.feed(in.substr(0, cut));
    screen.feed(in);
    EXPECT_EQ(screen.cell(1, 1).colour, c.colour) << c.title;
    EXPECT_EQ(screen.colour(), c.colour) << c.title;
  }
}

TEST(PcScreen, ClearingFillsWithTheCurrentColour) {
  PcScreen screen(8, 3);
  screen.feed("abc\x1b[44m\x1b[2J\x1b[2;5H\x1b[41m\x1b[K");
  EXPECT_EQ(screen.cell(1, 1), (pc::Cell{' ', 0x17}));
  EXPECT_EQ(screen.cell(2, 4), (pc::Cell{' ', 0x17}));
  EXPECT_EQ(screen.cell(2, 5), (pc::Cell{' ', 0x47}));
  EXPECT_EQ(screen.cell(3, 8), (pc::Cell{' ', 0x17}));
  EXPECT_EQ(screen.rowsFilled(), 3);
}

TEST(PcScreen, RowsFilledEndAtTheLastRowThatIsNotBlank) {
  PcScreen screen(8, 5);
  EXPECT_EQ(screen.rowsFilled(), 0);
  screen.feed("a\r\n\r\nb\r\n\r\n");
  EXPECT_EQ(screen.rowsFilled(), 3);
}

// The golden colour bulletin on an 80 x 25 screen: 22 rows, every piece where a PC puts it.
TEST(PcScreen, GoldenColourBulletin) {
  PcScreen screen;
  screen.feed(testing_support::readFile(std::string(TEST_DATA_DIR) + "/golden/three_logs/bltg"));
  screen.finish();
  EXPECT_EQ(screen.rowsFilled(), 22);
  EXPECT_EQ(screen.cursorRow(), 22);
  EXPECT_EQ(screen.cursorColumn(), 79);
  using pc::Cell;
  for (int row : {1, 22}) {
    EXPECT_EQ(screen.cell(row, 1), (Cell{178, 0x7F})) << row;
    EXPECT_EQ(screen.cell(row, 2), (Cell{205, 0x71})) << row;
    EXPECT_EQ(screen.cell(row, 13), (Cell{'T', 0x71})) << row;
    EXPECT_EQ(screen.cell(row, 78), (Cell{177, 0x70})) << row;
    EXPECT_EQ(screen.cell(row, 79), Cell{}) << row;
  }
  // Rank 1 has the full bar of 63, rank 4 (no log) none.
  EXPECT_EQ(screen.cell(2, 1), (Cell{178, 0x7F}));
  EXPECT_EQ(screen.cell(2, 2), (Cell{' ', 0x7F}));
  EXPECT_EQ(screen.cell(2, 3), (Cell{'L', 0x70}));
  EXPECT_EQ(screen.cell(2, 12), (Cell{177, 0x70}));
  EXPECT_EQ(screen.cell(2, 13), Cell{});
  EXPECT_EQ(screen.cell(2, 14), (Cell{220, 0x04}));
  EXPECT_EQ(screen.cell(2, 76), (Cell{220, 0x04}));
  EXPECT_EQ(screen.cell(2, 77), (Cell{220, 0x07}));
  EXPECT_EQ(screen.cell(2, 78), (Cell{' ', 0x17}));
  EXPECT_EQ(screen.cell(5, 14), (Cell{220, 0x07}));
  EXPECT_EQ(screen.cell(5, 15), (Cell{' ', 0x17}));
  EXPECT_EQ(screen.cell(21, 78), (Cell{' ', 0x17}));
  EXPECT_EQ(screen.cell(21, 79), Cell{});
}

}  // namespace
