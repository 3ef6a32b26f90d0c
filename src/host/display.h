// The surface the console draws on: a grid of code page 437 cells with a PC colour byte each.
// The console keeps the cells; a Display only shows them (on a terminal, or nowhere).
#pragma once

#include <cstdint>

#include "pc/cell.h"

namespace host {

class Display {
 public:
  virtual ~Display() = default;
  // Rows and columns are counted from 1 and lie within the grid the console was given.
  virtual void drawCell(int row, int column, pc::Cell cell) = 0;
  // The whole grid moves up one row; the new bottom row is blank in `colour`.
  virtual void scrollUp(uint8_t colour) = 0;
  // Every cell blank in `colour`.
  virtual void clear(uint8_t colour) = 0;
  virtual void placeCursor(int row, int column) = 0;
  virtual void setCursorVisible(bool visible) = 0;
  // Gives the terminal to a child process (its own settings back, cursor shown) and takes it
  // back afterwards.
  virtual void handOver() = 0;
  virtual void takeBack() = 0;
  // The end of the run: the terminal as the run found it (its settings, the cursor shown, the
  // default colours), the screen's content as the run leaves it, and the cursor at the start of
  // the next line, so that whatever is written next (the shell's prompt, a failure's line)
  // starts a line of its own. Nothing is drawn afterwards.
  virtual void giveBack() = 0;
  // Sends what was drawn; drawing may be held until then.
  virtual void flush() = 0;
  // False when what is drawn reaches no screen: a run without a terminal, or one that has let
  // its terminal go.
  virtual bool visible() const = 0;
};

// Draws nothing: the console of a run without a terminal.
class NullDisplay final : public Display {
 public:
  void drawCell(int, int, pc::Cell) override {}
  void scrollUp(uint8_t) override {}
  void clear(uint8_t) override {}
  void placeCursor(int, int) override {}
  void setCursorVisible(bool) override {}
  void handOver() override {}
  void takeBack() override {}
  void giveBack() override {}
  void flush() override {}
  bool visible() const override { return false; }
};

}  // namespace host
