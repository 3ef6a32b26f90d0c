// Runs a program the way a sysop runs it, on a real pseudo-terminal whose output is rendered by a
// terminal emulator (libvterm), so that a test can look at the screen, the cursor, the terminal's
// settings and its input queue as the sysop would find them; and runs a program with no terminal
// at all, the way cron or CI starts it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace testing_support {

// The stand-in interpreter the end-to-end tests name in COMSPEC.
inline const std::string kFakeInterpreter = std::string(TEST_HELPER_DIR) + "/fake_interpreter";

using Deadline = std::chrono::milliseconds;
// Long enough for a loaded CI machine with sanitizers; a wait never decides a test by its speed.
inline constexpr Deadline kGenerousDeadline{60000};

// How a child ended, or that it had not ended when the deadline came.
struct ChildOutcome {
  enum class How { Running, Exited, Signalled };
  How how = How::Running;
  int code = 0;    // exit status when Exited
  int signal = 0;  // signal number when Signalled

  bool exitedWith(int status) const { return how == How::Exited && code == status; }
  std::string describe() const;  // "exit 5", "signal 9", "still running"
};

// What the child is started with. The environment is exactly `environment` (nothing is
// inherited); an empty `directory` keeps the test's current directory.
struct Launch {
  std::vector<std::string> argv;         // argv[0] is the program's path, used as given
  std::vector<std::string> environment;  // "NAME=value" entries
  std::string directory;
  int rows = 25;
  int columns = 80;
  std::string stdoutFile;     // non-empty: the child's stdout goes to this file, not the terminal
  bool stdoutClosed = false;  // the child starts with descriptor 1 closed
  std::string stdinFile;      // non-empty: the child's stdin is this file, not the terminal
  std::string stderrFile;     // non-empty: the child's stderr goes to this file, not the terminal
};

// doorrpt with `args`, run in `directory` on an 80 x 25 terminal, COMSPEC naming `comspec`, in
// the environment the golden bulletins were made in (a UTF-8 locale, UTC), plus `extraEnv`.
inline Launch doorrptLaunch(const std::string& directory, const std::string& comspec,
                            const std::vector<std::string>& extraEnv = {},
                            const std::vector<std::string>& args = {}) {
  Launch l;
  l.argv = {DOORRPT_BIN};
  l.argv.insert(l.argv.end(), args.begin(), args.end());
  l.environment = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "TERM=xterm", "TZ=UTC",
                   "COMSPEC=" + comspec};
  l.environment.insert(l.environment.end(), extraEnv.begin(), extraEnv.end());
  l.directory = directory;
  return l;
}

// A colour as the emulator stores it: a palette index (SGR 30-37/40-47 give 0-7, 90-97 give
// 8-15) or RGB; `isDefault` for the terminal's default colour. RGB is always filled in.
struct CellColour {
  bool isDefault = false;
  bool indexed = false;
  int index = -1;  // valid when indexed
  unsigned red = 0, green = 0, blue = 0;
};

struct CellView {
  char32_t glyph = U' ';  // a blank for a cell nothing was drawn in
  CellColour foreground;
  CellColour background;
  bool bold = false;
  bool bright() const { return bold || (foreground.indexed && foreground.index >= 8); }
};

struct CursorPosition {
  int row = 0;     // 1-based
  int column = 0;  // 1-based
  bool operator==(const CursorPosition&) const = default;
};

// One program on one pseudo-terminal. The harness keeps the terminal (the slave side) open
// itself, so after the child has ended the terminal's settings and the keys still waiting in its
// input queue can be inspected. Rows and columns are 1-based everywhere. Every wait has a
// deadline; destruction kills the child's process group, so no test can hang on it.
class PtySession {
 public:
  // Starts the program; throws std::runtime_error when the terminal cannot be made or the
  // program cannot be executed (the reason's errno text in the message).
  explicit PtySession(const Launch& launch);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Renders the child's output while waiting for its end; Running if the deadline came first.
  // Once ended, all it wrote has been rendered and later calls return the same outcome.
  ChildOutcome wait(Deadline deadline = kGenerousDeadline);
  // Waits for the child's end without taking what it writes, as a terminal whose reader has
  // stopped reading; what it wrote is rendered once it has ended.
  ChildOutcome waitWithoutReading(Deadline deadline = kGenerousDeadline);
  // Fills the terminal's output queue until it takes no more, so that the child's next write
  // to the terminal waits (or, non-blocking, fails) while nothing reads it. Throws when the
  // queue cannot be filled.
  void fillOutputQueue();
  // Renders output until `holds` is true of the screen (true) or the deadline passes or the
  // child ends without it holding (false). The condition is looked at after every escape
  // sequence, so a state the screen passes through is caught even when it is drawn and replaced
  // within one burst of output; rendering stops there, and the screen queries then show that
  // moment until the next wait.
  bool waitUntil(const std::function<bool(const PtySession&)>& holds,
                 Deadline deadline = kGenerousDeadline);
  // Shorthand: until row `row` contains `text` (UTF-8).
  bool waitForText(int row, std::string_view text, Deadline deadline = kGenerousDeadline);

  // Bytes typed on the keyboard: they enter the terminal's input queue.
  void sendKeys(std::string_view bytes);
  // Sends `signal` to the child's process group (the terminal's foreground job), as the
  // terminal driver does for ^C; `toGroup` false sends it to the child alone.
  void sendSignal(int signal, bool toGroup = true);

  // The screen as drawn so far. Rows and cells outside the screen throw std::out_of_range.
  std::string rowText(int row) const;  // whole row, blanks kept, trailing blanks dropped
  std::string textAt(int row, int column, int length) const;  // exactly `length` cells
  std::string screenText() const;  // every row, one per line, for failure messages
  CellView cell(int row, int column) const;
  CursorPosition cursor() const;
  bool cursorVisible() const { return cursorVisible_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // The terminal's settings when the child was started, and now.
  const termios& settingsBefore() const { return settingsBefore_; }
  termios settingsNow() const;
  // Bytes waiting in the terminal's input queue as FIONREAD tells them: in canonical mode the
  // terminal counts only whole lines, so a lone key shows only while input is non-canonical.
  int queuedInput() const;
  // Reads out everything still queued, lines ended or not, leaving the settings as they were.
  std::string takeQueuedInput();

  pid_t pid() const { return pid_; }
  // The terminal side kept open by the harness, for checks the methods above do not offer.
  int terminalFd() const { return slave_; }

 private:
  void pump(int timeoutMs);  // takes what is written, waiting at most timeoutMs for it
  void readAvailable();      // moves what the terminal holds into pending_
  // Renders pending_: all of it, or with a condition only up to the moment the condition holds.
  bool render(const std::function<bool(const PtySession&)>* holds);
  void release();  // kills a child still running, frees the terminal and the emulator
  bool reap(int options);
  friend struct ScreenCallbacks;

  int master_ = -1;
  int slave_ = -1;
  int childFd_ = -1;  // pidfd of the child, -1 where the kernel has none
  pid_t pid_ = -1;
  ChildOutcome outcome_;
  int rows_;
  int columns_;
  termios settingsBefore_{};
  std::string pending_;  // written by the child, not yet rendered
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursorVisible_ = true;
};

// True when both settings agree in every flag, control character and speed.
bool sameSettings(const termios& a, const termios& b);
// The flags and control characters in readable form, for failure messages.
std::string describeSettings(const termios& t);

// A run with no controlling terminal: a new session, stdin from /dev/null, stdout and stderr
// captured through files.
struct DetachedRun {
  ChildOutcome outcome;
  std::string out;
  std::string err;
};
DetachedRun runWithoutTerminal(const std::vector<std::string>& argv,
                               const std::vector<std::string>& environment,
                               const std::string& directory = {},
                               Deadline deadline = kGenerousDeadline);

// A run without a terminal, as runWithoutTerminal's, started now and waited for by finish():
// a test that starts runs together starts each in turn from one thread, then finishes each.
// A thread per run would fork while the test's other threads run, and under qemu-user such a
// child may never reach its exec, which the start waits for without bound. A child never
// finished is killed and reaped when its DetachedChild goes.
class DetachedChild {
 public:
  DetachedChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                const std::string& directory = {});
  DetachedChild(DetachedChild&& other) noexcept;
  DetachedChild& operator=(DetachedChild&&) = delete;
  ~DetachedChild();

  // Waits for the child's end within `deadline` (a child still running then is killed: its
  // outcome stays Running) and gives what it wrote. Once only.
  DetachedRun finish(Deadline deadline = kGenerousDeadline);

 private:
  std::string files_;  // the folder of its stdout and stderr
  pid_t pid_ = -1;
  int pidfd_ = -1;
};

}  // namespace testing_support
