// The controlling terminal as the console's screen: opened as /dev/tty (never standard output),
// its settings saved once and given back on every way out — the end of the run, a failure, a
// child taking over, a fatal signal at any instruction, a stop — so it is never left without
// echo. What the signal hooks write never waits: a terminal whose output is stopped or full
// cannot hold a dying run, though it may then keep the run's colours or hidden cursor.
// A run stopped and continued in the background lets the terminal go for good: from then on it
// draws nothing, sets nothing and hears no key, as a run without a terminal; continued in the
// foreground it takes the terminal back.
#pragma once

#include <termios.h>

#include <string>

#include "host/display.h"

namespace host {

class Terminal final : public Display {
 public:
  // Takes the controlling terminal when one of the standard streams is that terminal and this
  // process is in its foreground process group: echo and canonical input off (signals stay
  // on), typeahead kept. Otherwise stays inactive and leaves the terminal alone.
  Terminal();
  ~Terminal() override;  // gives the terminal back, when the run has not yet
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool active() const { return fd_ >= 0; }
  // The terminal for a child's standard streams: -1 unless the run has it and is in its
  // foreground process group.
  int fdForChild() const;
  // The grid, read once here: 80 columns when the terminal is at least 80 wide, 40 when it is
  // narrower; rows as the terminal has them. 25 x 80 when inactive.
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // The terminal for the key watch; -1 when inactive.
  int inputFd() const { return fd_; }
  // Whether standard error is the controlling terminal, active or not: a child that does not
  // get the terminal may still be given a standard error that is elsewhere.
  bool standardErrorIsTerminal() const { return standardErrorIsTerminal_; }

  void drawCell(int row, int column, pc::Cell cell) override;
  void scrollUp(uint8_t colour) override;
  void clear(uint8_t colour) override;
  void placeCursor(int row, int column) override;
  void setCursorVisible(bool visible) override;
  void handOver() override;
  void takeBack() override;
  void giveBack() override;
  void flush() override;
  bool visible() const override;

 private:
  void moveTo(int row, int column);
  void useColour(uint8_t colour);
  void forgetState();

  int fd_ = -1;
  bool standardErrorIsTerminal_ = false;
  int rows_ = 25;
  int columns_ = 80;
  bool givenBack_ = false;
  bool rawBytes_ = false;  // the locale takes code page 437 bytes as they are
  std::string out_;
  int atRow_ = 0;  // where the terminal's cursor is known to stand; 0 when unknown
  int atColumn_ = 0;
  int colour_ = -1;  // the colour last selected; -1 when unknown
};

// True once a run continued in the background has let its terminal go.
bool terminalReleased();

}  // namespace host
