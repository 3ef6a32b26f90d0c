// The PC text screen behind its ANSI console driver: how the driver reads a byte stream
// (glyphs, control bytes, ESC [ sequences, SGR in the PC's colour attributes) and the grid of
// cells that a stream leaves on an 80-column screen. Pure logic, no host calls: what a caller's
// PC shows for a bulletin, wherever it is to be drawn.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/cell.h"
#include "pc/colour.h"

namespace pc {

// A count or position parameter of a sequence: absent (-1) or 0 means 1.
constexpr int pcCount(int param) {
  return param <= 0 ? 1 : param;
}

// The blanks that TAB writes from `column`: up to the next multiple of 8 columns.
constexpr int pcTabBlanks(int column) {
  return 8 - (column - 1) % 8;
}

// What the driver is asked to do, one call per glyph, control byte or complete sequence.
class PcDriverSink {
 public:
  virtual ~PcDriverSink() = default;
  // A byte drawn as its code page 437 glyph.
  virtual void glyph(uint8_t byte) = 0;
  // One of BEL (7), BS (8), TAB (9), LF (10), CR (13).
  virtual void control(uint8_t byte) = 0;
  // ESC [ params final. A parameter absent between semicolons is -1; a number stops at 9999.
  virtual void sequence(char final, const std::vector<int>& params) = 0;
};

// Splits a byte stream into the driver's steps. State (an escape sequence cut between calls)
// carries over from one feed to the next.
//  - Every byte but TAB, CR, LF, BEL, BS and ESC is a glyph, control bytes included.
//  - ESC [ takes digits, ';', '=' and '?' (up to 64 of them), then a final byte 0x40-0x7E.
//    Any other byte ends the sequence unrun and is then taken as it comes. ESC not followed by
//    '[' is drawn as its glyph.
class PcDriverParser {
 public:
  void feed(std::string_view bytes, PcDriverSink& sink);
  // An ESC left at the end of the stream is drawn as its glyph.
  void finish(PcDriverSink& sink);

 private:
  void take(uint8_t byte, PcDriverSink& sink);

  enum class State { Text, Escape, Sequence } state_ = State::Text;
  std::string params_;
  std::vector<int> numbers_;
};

// The screen a byte stream leaves, `columns` wide and `rows` high, cursor in row 1, column 1,
// every cell a blank in light grey on black. Rows and columns count from 1.
//  - A glyph is written at the cursor in the current colour; writing the last column moves the
//    cursor to the start of the next line at once.
//  - LF moves down and keeps the column; CR returns to column 1; going down from the last row
//    scrolls the screen up by a row (a new blank row at the bottom). TAB writes blanks up to
//    the next multiple of 8 columns; BS moves left and erases nothing; BEL shows nothing.
//  - m is SGR (applySgr); J with any parameter clears the screen in the current colour and
//    homes the cursor; K clears to the end of the line; H and f place the cursor (row;column,
//    1 each by default); A, B, C, D move it by their count (1 by default); s and u save and
//    restore its position. Every move stops at the screen's edge; other final bytes do
//    nothing.
class PcScreen : private PcDriverSink {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  explicit PcScreen(int columns = kColumns, int rows = kRows);

  void feed(std::string_view bytes);
  void finish();

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  const Cell& cell(int row, int column) const;
  // The rows from the top down to the last one holding a cell that is not a blank in light
  // grey on black: what a stream filled. 0 for a screen left blank.
  int rowsFilled() const;

  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  uint8_t colour() const { return colour_; }

 private:
  void glyph(uint8_t byte) override;
  void control(uint8_t byte) override;
  void sequence(char final, const std::vector<int>& params) override;
  void lineFeed();
  Cell& at(int row, int column);

  int columns_;
  int rows_;
  std::vector<Cell> cells_;  // row by row
  int row_ = 1;
  int column_ = 1;
  int savedRow_ = 1;
  int savedColumn_ = 1;
  uint8_t colour_ = kPcDefaultColour;
  PcDriverParser parser_;
};

}  // namespace pc
