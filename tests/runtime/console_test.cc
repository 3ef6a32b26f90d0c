#include "runtime/console.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fakes.h"
#include "support/run_failure.h"

namespace {

using doorrpt::Console;
using doorrpt::Text;
using testing_support::failureCode;
using testing_support::RecordingDisplay;

struct Screen {
  explicit Screen(int rows = 25, int columns = 80) : console(rows, columns, display) {
    console.clearScreen();
  }
  RecordingDisplay display;
  Console console;
};

TEST(ConsoleClear, BlanksEveryRowAndHomesTheCursor) {
  for (int rows : {25, 43, 50}) {
    Screen s(rows);
    s.console.placeCursor(static_cast<int16_t>(rows), 80);
    s.console.showText(Text("x"));
    s.console.clearScreen();
    for (int r = 1; r <= rows; ++r) {
      EXPECT_EQ(s.console.rowBytes(r), std::string(80, ' ')) << "row " << r << " of " << rows;
      EXPECT_EQ(s.console.cell(r, 80).colour, 7);
    }
    EXPECT_EQ(s.console.cursorRow(), 1);
    EXPECT_EQ(s.console.cursorColumn(), 1);
  }
}

TEST(ConsolePlaceCursor, InsideTheScreenOnlyElseCode5AndTheCursorStays) {
  struct Case {
    int columns;
    int row, column;
    int code;
  } cases[] = {
      {80, 1, 1, 0},   {80, 25, 80, 0}, {80, 22, 80, 0},    {40, 22, 80, 5},
      {40, 22, 40, 0}, {80, 0, 1, 5},   {80, 1, 0, 5},      {80, 26, 1, 5},
      {80, 1, 81, 5},  {80, -1, 5, 5},  {80, 5, -32768, 5},
  };
  for (const Case& c : cases) {
    Screen s(25, c.columns);
    s.console.placeCursor(3, 4);
    int code = failureCode([&] {
      s.console.placeCursor(static_cast<int16_t>(c.row), static_cast<int16_t>(c.column));
    });
    EXPECT_EQ(code, c.code) << c.row << "," << c.column << " on " << c.columns;
    int wantRow = c.code ? 3 : c.row;
    int wantColumn = c.code ? 4 : c.column;
    EXPECT_EQ(s.console.cursorRow(), wantRow);
    EXPECT_EQ(s.console.cursorColumn(), wantColumn);
  }
}

TEST(ConsoleShowText, TheBannerFitsItsRow) {
  Screen s;
  s.console.placeCursor(12, 18);
  s.console.showText(Text("**< GENERATING BBS DOOR ACTIVITY REPORTS >**"));
  EXPECT_EQ(s.console.rowBytes(12).substr(17, 44), "**< GENERATING BBS DOOR ACTIVITY REPORTS >**");
  EXPECT_EQ(s.console.cursorRow(), 12);
  EXPECT_EQ(s.console.cursorColumn(), 62);
  s.console.showLineEnd();
  EXPECT_EQ(s.console.cursorRow(), 13);
  EXPECT_EQ(s.console.cursorColumn(), 1);
}

TEST(ConsoleShowText, LineEndFirstOnlyWhenTheTextFitsAWholeRowButNotTheRest) {
  struct Case {
    int startColumn;
    size_t length;
    int firstRow, firstColumn;  // where the text's first byte lands
  } cases[] = {
      {70, 11, 5, 70},  // exactly the 11 cells left: stays
      {70, 12, 6, 1},   // one more than is left: a line end first
      {70, 80, 6, 1},   // a whole row: line end first
      {70, 81, 5, 70},  // longer than a row: wraps from where it stands
      {1, 81, 5, 1},    // never a line end before a text of 81 bytes
  };
  for (const Case& c : cases) {
    Screen s;
    s.console.placeCursor(5, static_cast<int16_t>(c.startColumn));
    std::string text(c.length, 'a');
    text[0] = 'F';
    s.console.showText(Text(text));
    EXPECT_EQ(s.console.cell(c.firstRow, c.firstColumn).glyph, 'F')
        << c.length << " bytes from column " << c.startColumn;
  }
}

TEST(ConsoleShowText, WrapsIntoTheNextRow) {
  Screen s;
  s.console.placeCursor(3, 1);
  s.console.showText(Text(std::string(80, 'a') + "bc"));
  EXPECT_EQ(s.console.rowBytes(3), std::string(80, 'a'));
  EXPECT_EQ(s.console.rowBytes(4).substr(0, 3), "bc ");
  EXPECT_EQ(s.console.cursorRow(), 4);
  EXPECT_EQ(s.console.cursorColumn(), 3);
}

TEST(ConsoleShowText, ControlBytesAreGlyphsNotActions) {
  Screen s;
  s.console.showText(Text(std::string("a\r\n\tb\a\x1b", 7)));
  EXPECT_EQ(s.console.rowBytes(1).substr(0, 7), std::string("a\r\n\tb\a\x1b", 7));
  EXPECT_EQ(s.console.cursorColumn(), 8);
}

TEST(ConsoleScroll, TheLastCellOfTheBottomRowHoldsTheScrollBack) {
  Screen s;
  s.console.placeCursor(1, 1);
  s.console.showText(Text("top"));
  s.console.placeCursor(25, 71);
  s.console.showText(Text("0123456789"));
  EXPECT_EQ(s.display.scrolls, 0);
  EXPECT_EQ(s.console.cursorRow(), 25);
  EXPECT_EQ(s.console.cursorColumn(), 0);
  EXPECT_EQ(s.console.rowBytes(1).substr(0, 3), "top");

  s.console.showText(Text("x"));  // the held-back scroll comes first
  EXPECT_EQ(s.display.scrolls, 1);
  EXPECT_EQ(s.console.rowBytes(24).substr(70), "0123456789");
  EXPECT_EQ(s.console.rowBytes(25), "x" + std::string(79, ' '));
  EXPECT_EQ(s.console.rowBytes(1).substr(0, 3), "   ");
}

TEST(ConsoleScroll, ALineEndAfterAFullBottomRowLeavesAnEmptyRow) {
  Screen s;
  s.console.placeCursor(25, 1);
  s.console.showText(Text(std::string(80, 'z')));
  EXPECT_EQ(s.display.scrolls, 0);
  s.console.showLineEnd();
  EXPECT_EQ(s.display.scrolls, 2);
  EXPECT_EQ(s.console.rowBytes(23), std::string(80, 'z'));
  EXPECT_EQ(s.console.rowBytes(24), std::string(80, ' '));
  EXPECT_EQ(s.console.cursorRow(), 25);
  EXPECT_EQ(s.console.cursorColumn(), 1);
}

TEST(ConsoleScroll, WrappingInTheBottomRowScrollsAtOnce) {
  Screen s;
  s.console.placeCursor(25, 79);
  s.console.showText(Text(std::string(82, 'q')));  // longer than a row: no line end first
  EXPECT_EQ(s.display.scrolls, 1);
  EXPECT_EQ(s.console.rowBytes(24).substr(78), "qq");
  EXPECT_EQ(s.console.rowBytes(25), std::string(80, 'q'));
  EXPECT_EQ(s.console.cursorColumn(), 0);  // the 82nd byte filled the last cell: held back
}

TEST(ConsoleScroll, ALineEndInTheBottomRowScrollsAndStaysThere) {
  Screen s;
  s.console.placeCursor(25, 5);
  s.console.showLineEnd();
  EXPECT_EQ(s.display.scrolls, 1);
  EXPECT_EQ(s.console.cursorRow(), 25);
  EXPECT_EQ(s.console.cursorColumn(), 1);
}

TEST(ConsoleCursor, HiddenFromStartUpShownForAChildAndAtTheEnd) {
  Screen s;
  s.console.startUp();
  EXPECT_FALSE(s.display.cursorVisible);
  s.console.placeCursor(7, 9);
  s.console.handOver();
  EXPECT_TRUE(s.display.handedOver);
  EXPECT_EQ(s.display.cursorRow, 7);
  EXPECT_EQ(s.display.cursorColumn, 9);
  s.console.takeBack();
  EXPECT_FALSE(s.display.handedOver);
  s.console.restoreCursor();
  EXPECT_TRUE(s.display.cursorVisible);
}

}  // namespace
