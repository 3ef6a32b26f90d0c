#include "host/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "host/fatal_signals.h"
#include "host/locale.h"
#include "pc/colour.h"
#include "pc/cp437.h"

namespace host {

namespace {

// What the signal hooks need, kept where a handler can reach it without locks.
//
// Every change of the settings keeps `applied` true for as long as the run's settings may be on
// the terminal, so that a fatal signal at any instruction finds them given back by the hooks:
// the flag goes up before the run's settings are put on (down again when that fails) and comes
// down only after the original ones are back. A hook that gives back settings already given back
// changes nothing.
struct SavedTerminal {
  std::atomic<int> fd{-1};
  // The same terminal opened anew, non-blocking, for the hooks alone: what they write never
  // waits for a terminal whose output is stopped (Ctrl-S) or whose reader has stopped reading.
  // A description of its own, so that O_NONBLOCK reaches no child sharing the run's.
  std::atomic<int> hookFd{-1};
  struct termios original;
  struct termios running;
  // True while the run's own settings may be in force (not while a child runs, not after the
  // end).
  std::atomic<bool> applied{false};
  // True while the run wants its own settings and draws (false while a child has the terminal).
  std::atomic<bool> wanted{false};
  // True once the run, continued in the background, has let the terminal go for good.
  std::atomic<bool> released{false};
};
SavedTerminal saved;

constexpr char kShowCursor[] = "\x1b[?25h";
constexpr char kHideCursor[] = "\x1b[?25l";
constexpr char kResetAndShow[] = "\x1b[0m\x1b[?25h";

void writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      // Interrupted by the terminal's refusal from the background (TOSTOP): the hooks have
      // let the terminal go, and nothing more goes to it.
      if (errno == EINTR && !saved.released.load()) continue;
      return;  // a terminal that takes no output has nothing more to lose
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Async-signal-safe and never waiting: as much of `text` as the terminal takes at once. A
// terminal with no room loses it (a cursor left hidden is less harm than a hook that hangs).
template <size_t N>
void writeFromHook(const char (&text)[N]) {
  int fd = saved.hookFd.load();
  if (fd < 0 || saved.released.load()) return;
  while (::write(fd, text, N - 1) < 0 && errno == EINTR) {
  }
}

// Async-signal-safe: the original settings, when the run's may be on the terminal.
void restoreSettings() {
  int fd = saved.fd.load();
  if (fd < 0 || !saved.applied.load()) return;
  tcsetattr(fd, TCSANOW, &saved.original);
  saved.applied.store(false);
}

// Async-signal-safe: the colours and cursor the run changed, while the run's own drawing is in
// force (a child given the terminal had them back at the hand-over).
void resetScreen() {
  if (saved.wanted.load()) writeFromHook(kResetAndShow);
}

// The hook of a stop: the settings back, then the screen.
void giveBackOnStop() {
  restoreSettings();
  resetScreen();
}

// Async-signal-safe: the run's settings on the terminal; false when it refuses them. The flag
// goes up before the change: a signal that ends the run right after it must find the flag up,
// or its hook would leave the terminal without echo; one that comes before it gives back
// settings that were never changed, which does no harm.
bool applyRunningSettings(int fd) {
  saved.applied.store(true);
  if (tcsetattr(fd, TCSANOW, &saved.running) == 0) return true;
  saved.applied.store(false);
  return false;
}

// Async-signal-safe, run on every continue: in the foreground, the run's settings again when it
// wants them; in the background, the terminal is let go for good (given back first should the
// run's settings still be on it: the signal that runs this hook holds SIGTTOU back, so the
// terminal takes the change).
void applyAgain() {
  int fd = saved.fd.load();
  if (fd < 0 || saved.released.load()) return;
  if (tcgetpgrp(fd) != getpgrp()) {
    giveBackOnStop();
    saved.released.store(true);
    return;
  }
  if (!saved.wanted.load() || saved.applied.load()) return;
  if (applyRunningSettings(fd)) writeFromHook(kHideCursor);
}

// Whether descriptor `fd` is this process's controlling terminal: a terminal tells its
// foreground process group only to a process of the session it controls (and asking it stops
// nobody in the background).
bool isControllingTerminal(int fd) {
  return tcgetpgrp(fd) >= 0;
}

void appendNumber(std::string& out, int n) {
  char digits[12];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out.push_back(digits[--len]);
}

}  // namespace

Terminal::Terminal() {
  // The run draws on its controlling terminal only when one of its standard streams is that
  // terminal: a job of a daemon that runs on a terminal (inside tmux or screen) has inherited
  // it, but what the job says goes elsewhere, and so does the run.
  standardErrorIsTerminal_ = isControllingTerminal(2);
  if (!standardErrorIsTerminal_ && !isControllingTerminal(0) && !isControllingTerminal(1)) return;
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  // Started in the background of a terminal: drawing or setting modes would stop us (SIGTTOU).
  if (tcgetpgrp(fd) != getpgrp() || tcgetattr(fd, &saved.original) != 0) {
    ::close(fd);
    return;
  }
  struct winsize ws = {};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0) {
    if (ws.ws_row > 0) rows_ = ws.ws_row;
    if (ws.ws_col > 0) columns_ = ws.ws_col >= 80 ? 80 : 40;
  }
  rawBytes_ = terminalTakesCp437();

  saved.running = saved.original;
  saved.running.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
  saved.running.c_cc[VMIN] = 1;
  saved.running.c_cc[VTIME] = 0;
  saved.hookFd.store(::open("/dev/tty", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  saved.fd.store(fd);
  fd_ = fd;
  // The settings first, then the temporary files (their hook comes later), the screen last:
  // only that may find no room.
  addFatalSignalHook(restoreSettings);
  addLastFatalSignalHook(resetScreen);
  addSuspendHook(giveBackOnStop);
  addResumeHook(applyAgain);
  saved.wanted.store(true);
  // TCSANOW, not TCSAFLUSH: keys typed ahead stay for whoever reads next.
  applyRunningSettings(fd);
}

bool terminalReleased() {
  return saved.released.load();
}

bool Terminal::visible() const {
  return fd_ >= 0 && !saved.released.load();
}

int Terminal::fdForChild() const {
  if (!visible() || tcgetpgrp(fd_) != getpgrp()) return -1;
  return fd_;
}

void Terminal::giveBack() {
  if (fd_ < 0 || givenBack_) return;
  // CR LF, as a DOS shell starts its prompt: after a cursor parked in the last column (or a
  // failure's message) the prompt would otherwise start there and wrap.
  out_ += kResetAndShow;
  out_ += "\r\n";
  flush();
  givenBack_ = true;
  // Not wanted before the change, so that no continue puts the run's settings on again.
  saved.wanted.store(false);
  restoreSettings();
}

Terminal::~Terminal() {
  if (fd_ < 0) return;
  giveBack();
  saved.fd.store(-1);
  int hookFd = saved.hookFd.exchange(-1);
  if (hookFd >= 0) ::close(hookFd);
  ::close(fd_);
}

void Terminal::forgetState() {
  atRow_ = 0;
  atColumn_ = 0;
  colour_ = -1;
}

void Terminal::moveTo(int row, int column) {
  if (row == atRow_ && column == atColumn_) return;
  out_ += "\x1b[";
  appendNumber(out_, row);
  out_ += ';';
  appendNumber(out_, column);
  out_ += 'H';
  atRow_ = row;
  atColumn_ = column;
}

void Terminal::useColour(uint8_t colour) {
  if (colour_ == colour) return;
  out_ += pc::sgrForColour(colour);
  colour_ = colour;
}

void Terminal::drawCell(int row, int column, pc::Cell cell) {
  moveTo(row, column);
  useColour(cell.colour);
  pc::appendTerminalGlyph(out_, cell.glyph, rawBytes_);
  // After the grid's last column the terminal may wrap or wait; place the next cell anew.
  if (column >= columns_) {
    atRow_ = 0;
  } else {
    ++atColumn_;
  }
  if (out_.size() >= 4096) flush();
}

void Terminal::scrollUp(uint8_t colour) {
  useColour(colour);
  out_ += "\x1b[";
  appendNumber(out_, rows_);
  out_ +=
      ";1H\x1b"
      "D";  // index at the bottom row: the terminal scrolls its own way
  atRow_ = rows_;
  atColumn_ = 1;
}

void Terminal::clear(uint8_t colour) {
  useColour(colour);
  out_ += "\x1b[2J";
  atRow_ = 0;
}

void Terminal::placeCursor(int row, int column) {
  moveTo(row, column);
}

void Terminal::setCursorVisible(bool visible) {
  out_ += visible ? kShowCursor : kHideCursor;
}

void Terminal::handOver() {
  // The child gets the terminal as the user set it up, the cursor where the console stands.
  out_ += kShowCursor;
  flush();
  saved.wanted.store(false);
  restoreSettings();
}

void Terminal::takeBack() {
  saved.wanted.store(true);
  if (saved.released.load()) return;
  if (!saved.applied.load()) applyRunningSettings(fd_);
  out_ += kHideCursor;
  forgetState();  // the child moved the cursor and changed colours as it pleased
  flush();
}

void Terminal::flush() {
  if (saved.released.load() || givenBack_) out_.clear();
  if (fd_ < 0 || out_.empty()) return;
  writeAll(fd_, out_.data(), out_.size());
  out_.clear();
}

}  // namespace host
