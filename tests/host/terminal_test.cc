// The controlling terminal as the console's screen: its grid, the run's settings while the run
// has it, the user's own settings for a child and at the end.
#include "host/terminal.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "support/fakes.h"

namespace {

// In a new session whose controlling terminal is a fresh pseudo-terminal of `rows` x `columns`,
// once it is also the standard input, the Terminal's life: 0 when every step left the settings and
// the grid as they should be, otherwise the number of the first step that did not.
int terminalLife(unsigned short rows, unsigned short columns) {
  return testing_support::inChild([&] {
    int master = -1;
    int slave = -1;
    struct winsize size = {};
    size.ws_row = rows;
    size.ws_col = columns;
    if (::setsid() < 0 || ::openpty(&master, &slave, nullptr, nullptr, &size) != 0 ||
        ::ioctl(slave, TIOCSCTTY, 0) != 0)
      return 1;
    {
      // Not one of the standard streams: the terminal is left alone.
      host::Terminal elsewhere;
      if (elsewhere.active()) return 10;
    }
    if (::dup2(slave, 0) != 0) return 1;
    auto typed = [&] {  // whether echo and line editing are on
      struct termios t;
      ::tcgetattr(slave, &t);
      return (t.c_lflag & (ECHO | ICANON)) == (ECHO | ICANON);
    };
    if (!typed()) return 2;
    {
      host::Terminal terminal;
      if (!terminal.active() || !terminal.visible()) return 3;
      if (terminal.rows() != rows || terminal.columns() != (columns >= 80 ? 80 : 40)) return 4;
      if (typed()) return 5;  // the run's settings
      if (terminal.fdForChild() < 0) return 6;
      terminal.handOver();
      if (!typed()) return 7;  // the child gets the user's settings
      terminal.takeBack();
      if (typed()) return 8;
    }
    if (!typed()) return 9;  // given back at the end
    return 0;
  });
}

TEST(Terminal, SettingsForTheRunAChildAndTheEnd) {
  EXPECT_EQ(terminalLife(30, 100), 0);
  EXPECT_EQ(terminalLife(24, 60), 0);
}

}  // namespace
