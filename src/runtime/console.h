// The console: the PC text screen as the run sees it, a grid of cells with the console's own
// cursor, counted from row 1 and column 1. It keeps every cell itself and mirrors each change
// onto a Display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/display.h"
#include "runtime/text.h"

namespace doorrpt {

class Console {
 public:
  // A grid of `rows` x `columns` (columns 40 or 80) drawn on `display`, which must outlive it.
  Console(int rows, int columns, host::Display& display);

  // Takes the screen over as it stands and hides the cursor.
  void startUp();
  // Every cell blank in colour 7, cursor to row 1, column 1.
  void clearScreen();
  // 5 for a row or column outside the screen; the cursor then stays.
  void placeCursor(int16_t row, int16_t column);
  // Each byte shown as its glyph; wraps, scrolls and holds back the last cell's scroll.
  void showText(const Text& text);
  // Like showText but without the line end before a text that does not fit the row.
  void showBytes(std::string_view bytes);
  void showLineEnd();

  // The terminal goes to a child with the cursor shown at the console's cursor, and comes back
  // with the cursor hidden again.
  void handOver();
  void takeBack();
  // The cursor shown again, as the run found it, before a failure's message.
  void restoreCursor();
  // The end of every run: the terminal given back, the cursor at the start of the next line
  // (host::Display::giveBack). The console's own cells and cursor stay as they are.
  void giveBack();
  // False when what the console shows reaches no screen (no terminal, or let go).
  bool drawsOnScreen() const { return display_.visible(); }

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int cursorRow() const { return row_; }
  // 0 while the scroll after the bottom row's last cell is held back.
  int cursorColumn() const { return column_; }
  pc::Cell cell(int row, int column) const;
  // The characters of a row as bytes, trailing blanks included.
  std::string rowBytes(int row) const;

 private:
  void put(uint8_t byte, bool last);
  void scroll();
  void doHeldBackScroll();
  void syncCursor();

  int rows_;
  int columns_;
  host::Display& display_;
  std::vector<pc::Cell> cells_;
  int row_ = 1;
  int column_ = 1;
};

}  // namespace doorrpt
