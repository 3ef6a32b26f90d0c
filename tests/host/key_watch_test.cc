#include "host/key_watch.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace {

// A pseudo-terminal pair; bytes written to the master arrive in the slave's input queue.
struct Pty {
  Pty() {
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // As during a run: keys are readable one by one, not only as whole lines.
    termios t;
    tcgetattr(slave, &t);
    t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    tcsetattr(slave, TCSANOW, &t);
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  // Types `bytes` and returns once all of them are in the slave's input queue.
  void type(const char* bytes) {
    int before = queued();
    ssize_t n = static_cast<ssize_t>(strlen(bytes));
    ASSERT_EQ(write(master, bytes, static_cast<size_t>(n)), n);
    // Arrival, not speed: the deadline is generous and only stops a broken test.
    for (int waited = 0; queued() < before + n && waited < 10000; ++waited) usleep(1000);
    ASSERT_EQ(queued(), before + n);
  }
  int queued() const {
    int count = 0;
    ioctl(slave, FIONREAD, &count);
    return count;
  }
  int master = -1;
  int slave = -1;
};

TEST(TtyKeyWatch, APressIsNewInputAndTheKeyStaysQueued) {
  Pty pty;
  host::TtyKeyWatch keys(pty.slave);
  keys.reset();
  EXPECT_FALSE(keys.pressed());
  pty.type("q");
  EXPECT_TRUE(keys.pressed());
  char c = 0;
  ASSERT_EQ(read(pty.slave, &c, 1), 1);  // the key was not taken
  EXPECT_EQ(c, 'q');
}

TEST(TtyKeyWatch, KeysTypedBeforeTheResetDoNotCount) {
  Pty pty;
  host::TtyKeyWatch keys(pty.slave);
  pty.type("ab");
  keys.reset();
  EXPECT_FALSE(keys.pressed());
  pty.type("c");
  EXPECT_TRUE(keys.pressed());
}

TEST(TtyKeyWatch, WithoutATerminalNothingIsEverPressed) {
  host::TtyKeyWatch keys(-1);
  keys.reset();
  EXPECT_FALSE(keys.pressed());
}

}  // namespace
