#include "support/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// Without a pidfd the end of a child is noticed by looking this often.
constexpr int kReapSliceMs = 20;
// A condition is looked at again at least this often while nothing is written.
constexpr int kRecheckMs = 20;

std::runtime_error failure(const std::string& what, int error) {
  return std::runtime_error(what + ": " + std::strerror(error));
}

int remainingMs(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// A descriptor that becomes readable when the child ends, or -1 on kernels without one. The
// system call is used directly: this glibc's header for it is not usable from C++.
int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

ChildOutcome outcomeOf(int status) {
  ChildOutcome o;
  if (WIFEXITED(status)) {
    o.how = ChildOutcome::How::Exited;
    o.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    o.how = ChildOutcome::How::Signalled;
    o.signal = WTERMSIG(status);
  }
  return o;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The descriptors a child gets as 0, 1 and 2, and the terminal it makes its controlling one.
struct ChildFds {
  int in;
  int out;  // -1: descriptor 1 is closed
  int err;
  int controllingTerminal;  // -1: none
};

// What the child reports through the error pipe when it cannot become the program.
struct LaunchFailure {
  int stage;
  int error;
};
constexpr const char* kStages[] = {"setsid", "TIOCSCTTY", "dup2", "chdir", "execve"};

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (auto& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Forks and execs in a new session. Between fork and exec only async-signal-safe calls run,
// so everything the child needs is prepared before the fork. Throws when the program could not
// be started; the child is then already reaped.
pid_t launchChild(std::vector<std::string> argv, std::vector<std::string> environment,
                  const std::string& directory, ChildFds fds) {
  if (argv.empty()) throw std::runtime_error("launch: empty argv");
  std::vector<char*> args = pointersTo(argv);
  std::vector<char*> env = pointersTo(environment);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw failure("pipe2", errno);

  pid_t pid = fork();
  if (pid < 0) {
    int e = errno;
    close(report[0]);
    close(report[1]);
    throw failure("fork", e);
  }
  if (pid == 0) {
    auto die = [&](int stage) {
      LaunchFailure f{stage, errno};
      ssize_t ignored = write(report[1], &f, sizeof f);
      (void)ignored;
      _exit(127);
    };
    // The test program's signal handling must not leak into the child.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    if (setsid() < 0) die(0);
    if (fds.controllingTerminal >= 0 && ioctl(fds.controllingTerminal, TIOCSCTTY, 0) != 0) die(1);
    if (dup2(fds.in, 0) < 0 || dup2(fds.err, 2) < 0) die(2);
    if (fds.out < 0) {
      close(1);
    } else if (dup2(fds.out, 1) < 0) {
      die(2);
    }
    // Nothing of the test program stays open in the child but the error pipe (close-on-exec).
    if (report[1] > 3) close_range(3, report[1] - 1, 0);
    close_range(report[1] + 1, ~0U, 0);
    if (!directory.empty() && chdir(directory.c_str()) != 0) die(3);
    execve(args[0], args.data(), env.data());
    die(4);
  }

  close(report[1]);
  LaunchFailure f{};
  ssize_t got;
  do {
    got = read(report[0], &f, sizeof f);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof f)) {
    waitpid(pid, nullptr, 0);
    throw failure(std::string("launching ") + argv[0] + ": " + kStages[f.stage], f.error);
  }
  return pid;
}

// Waits for `pid` to end within `timeoutMs`, sleeping on its pidfd when there is one.
bool reapWithin(pid_t pid, int pidfd, int timeoutMs, int& status) {
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return false;
    int left = remainingMs(end);
    if (left == 0) return false;
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, left);
    } else {
      usleep(static_cast<useconds_t>(std::min(left, kReapSliceMs)) * 1000);
    }
  }
}

void killAndReap(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

CellColour colourOf(const VTermScreen* screen, VTermColor c) {
  CellColour out;
  out.isDefault = VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c);
  out.indexed = VTERM_COLOR_IS_INDEXED(&c);
  if (out.indexed) out.index = c.indexed.idx;
  vterm_screen_convert_color_to_rgb(screen, &c);
  out.red = c.rgb.red;
  out.green = c.rgb.green;
  out.blue = c.rgb.blue;
  return out;
}

}  // namespace

std::string ChildOutcome::describe() const {
  switch (how) {
    case How::Exited:
      return "exit " + std::to_string(code);
    case How::Signalled:
      return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    case How::Running:
      break;
  }
  return "still running";
}

// The emulator's callbacks: only the cursor's visibility is taken from them, the rest is read
// from the screen when asked.
struct ScreenCallbacks {
  static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE)
      static_cast<PtySession*>(user)->cursorVisible_ = value->boolean != 0;
    return 1;
  }
  // Answers to the program's queries (device attributes, cursor reports) go back to it, as a
  // real terminal's would.
  static void answer(const char* bytes, size_t length, void* user) {
    int master = static_cast<PtySession*>(user)->master_;
    while (length > 0) {
      ssize_t n = write(master, bytes, length);
      if (n <= 0) return;
      bytes += n;
      length -= static_cast<size_t>(n);
    }
  }
  static const VTermScreenCallbacks table;
};
const VTermScreenCallbacks ScreenCallbacks::table = {
    nullptr, nullptr, nullptr, &ScreenCallbacks::setTermProp, nullptr, nullptr, nullptr, nullptr};

PtySession::PtySession(const Launch& launch) : rows_(launch.rows), columns_(launch.columns) {
  if (rows_ < 1 || columns_ < 1) throw std::runtime_error("PtySession: bad terminal size");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw failure("openpty", errno);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Non-blocking, so that a read after the child's end returns what it wrote and then stops.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  tcgetattr(slave_, &settingsBefore_);

  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &ScreenCallbacks::answer, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &ScreenCallbacks::table, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  // The streams that go to files instead of the terminal; the terminal stays the controlling one.
  std::vector<int> files;
  auto closeFiles = [&] {
    for (int fd : files) close(fd);
  };
  auto stream = [&](const std::string& path, int flags) {
    if (path.empty()) return slave_;
    int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) {
      int e = errno;
      closeFiles();
      release();
      throw failure("open " + path, e);
    }
    files.push_back(fd);
    return fd;
  };
  const int in = stream(launch.stdinFile, O_RDONLY);
  int out = stream(launch.stdoutFile, O_WRONLY | O_CREAT | O_TRUNC);
  if (launch.stdoutClosed) out = -1;
  const int err = stream(launch.stderrFile, O_WRONLY | O_CREAT | O_TRUNC);
  try {
    pid_ = launchChild(launch.argv, launch.environment, launch.directory,
                       ChildFds{in, out, err, slave_});
  } catch (...) {
    closeFiles();
    pid_ = -1;
    release();
    throw;
  }
  closeFiles();
  childFd_ = openPidFd(pid_);
}

PtySession::~PtySession() {
  release();
}

void PtySession::release() {
  if (pid_ > 0 && outcome_.how == ChildOutcome::How::Running) killAndReap(pid_);
  pid_ = -1;
  if (childFd_ >= 0) close(childFd_);
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  childFd_ = master_ = slave_ = -1;
  if (vt_) vterm_free(vt_);
  vt_ = nullptr;
}

void PtySession::readAvailable() {
  char buffer[8192];
  for (;;) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      pending_.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;  // EAGAIN: all there is has been taken
  }
}

bool PtySession::render(const std::function<bool(const PtySession&)>* holds) {
  if (!holds) {
    vterm_input_write(vt_, pending_.data(), pending_.size());
    pending_.clear();
    return false;
  }
  if ((*holds)(*this)) return true;
  // Piece by piece, each up to the next escape sequence, so that a state the screen passes
  // through (a banner drawn and cleared in one burst of output) is seen. An escape byte never
  // occurs inside a UTF-8 sequence, so no glyph is split.
  size_t done = 0;
  while (done < pending_.size()) {
    size_t next = pending_.find('\x1b', done + 1);
    if (next == std::string::npos) next = pending_.size();
    vterm_input_write(vt_, pending_.data() + done, next - done);
    done = next;
    if ((*holds)(*this)) break;
  }
  pending_.erase(0, done);
  return (*holds)(*this);
}

bool PtySession::reap(int options) {
  if (outcome_.how != ChildOutcome::How::Running) return true;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, options);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return false;
  outcome_ = outcomeOf(status);
  // What the child wrote before its end is all in the terminal's buffer by now.
  readAvailable();
  return true;
}

void PtySession::pump(int timeoutMs) {
  if (reap(WNOHANG)) return;
  pollfd p[2] = {{master_, POLLIN, 0}, {childFd_, POLLIN, 0}};
  int count = childFd_ >= 0 ? 2 : 1;
  int wait = childFd_ >= 0 ? timeoutMs : std::min(timeoutMs, kReapSliceMs);
  if (poll(p, static_cast<nfds_t>(count), wait) > 0 && (p[0].revents & POLLIN)) readAvailable();
  reap(WNOHANG);
}

ChildOutcome PtySession::wait(Deadline deadline) {
  Clock::time_point end = Clock::now() + deadline;
  readAvailable();
  render(nullptr);
  while (outcome_.how == ChildOutcome::How::Running) {
    int left = remainingMs(end);
    pump(left);
    render(nullptr);
    if (left == 0) break;
  }
  return outcome_;
}

ChildOutcome PtySession::waitWithoutReading(Deadline deadline) {
  if (outcome_.how == ChildOutcome::How::Running) {
    int status = 0;
    // Still running at the deadline: nothing is read, which would let it go on.
    if (!reapWithin(pid_, childFd_, static_cast<int>(deadline.count()), status)) return outcome_;
    outcome_ = outcomeOf(status);
  }
  return wait(Deadline{0});
}

void PtySession::fillOutputQueue() {
  // A description of its own, so that O_NONBLOCK does not reach the child's.
  const char* name = ttyname(slave_);
  int fd = name ? open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
  if (fd < 0) throw failure("fillOutputQueue: open", errno);
  // The queue is full for good once the reading side's line discipline holds all it takes
  // (a 4 KiB buffer less one byte) and the terminal still refuses: until then the kernel may
  // move bytes on into that buffer and make room again.
  constexpr int kReaderBufferFull = 4095;
  const std::string block(1024, 'x');
  Clock::time_point end = Clock::now() + kGenerousDeadline;
  for (;;) {
    ssize_t n;
    while ((n = write(fd, block.data(), block.size())) > 0 || (n < 0 && errno == EINTR)) {
    }
    if (n < 0 && errno != EAGAIN) {
      int e = errno;
      close(fd);
      throw failure("fillOutputQueue: write", e);
    }
    int held = 0;
    ioctl(master_, FIONREAD, &held);
    if (held >= kReaderBufferFull && write(fd, block.data(), 1) < 0 && errno == EAGAIN) break;
    if (remainingMs(end) == 0) {
      close(fd);
      throw std::runtime_error("fillOutputQueue: the terminal keeps taking output");
    }
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, kRecheckMs);
  }
  close(fd);
}

bool PtySession::waitUntil(const std::function<bool(const PtySession&)>& holds, Deadline deadline) {
  Clock::time_point end = Clock::now() + deadline;
  readAvailable();
  for (;;) {
    if (render(&holds)) return true;
    if (outcome_.how != ChildOutcome::How::Running) return false;  // nothing more will come
    int left = remainingMs(end);
    if (left == 0) return false;
    // Not every condition waits on output (a queue count, say), so it is looked at again often.
    pump(std::min(left, kRecheckMs));
  }
}

bool PtySession::waitForText(int row, std::string_view text, Deadline deadline) {
  return waitUntil(
      [&](const PtySession& s) { return s.rowText(row).find(text) != std::string::npos; },
      deadline);
}

void PtySession::sendKeys(std::string_view bytes) {
  Clock::time_point end = Clock::now() + kGenerousDeadline;
  while (!bytes.empty()) {
    if (remainingMs(end) == 0) throw std::runtime_error("sendKeys: the input queue stays full");
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) throw failure("sendKeys", errno);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void PtySession::sendSignal(int signal, bool toGroup) {
  if (outcome_.how != ChildOutcome::How::Running) return;
  kill(toGroup ? -pid_ : pid_, signal);
}

CellView PtySession::cell(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_)
    throw std::out_of_range("cell " + std::to_string(row) + "," + std::to_string(column));
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
  CellView v;
  if (c.chars[0] != 0 && c.chars[0] != static_cast<uint32_t>(-1)) v.glyph = c.chars[0];
  v.foreground = colourOf(screen_, c.fg);
  v.background = colourOf(screen_, c.bg);
  v.bold = c.attrs.bold != 0;
  return v;
}

std::string PtySession::textAt(int row, int column, int length) const {
  if (row < 1 || row > rows_ || column < 1 || length < 0 || column + length - 1 > columns_)
    throw std::out_of_range("text at " + std::to_string(row) + "," + std::to_string(column));
  std::string out;
  for (int col = column; col < column + length; ++col) {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    if (c.chars[0] == static_cast<uint32_t>(-1)) continue;  // right half of a wide glyph
    if (c.chars[0] == 0) {
      out += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
      appendUtf8(out, c.chars[i]);  // a glyph and its combining marks
  }
  return out;
}

std::string PtySession::rowText(int row) const {
  std::string text = textAt(row, 1, columns_);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string PtySession::screenText() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    std::string n = std::to_string(row);
    out += std::string(3 - std::min<size_t>(3, n.size()), ' ') + n + "|" + rowText(row) + "\n";
  }
  return out;
}

CursorPosition PtySession::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row + 1, pos.col + 1};
}

termios PtySession::settingsNow() const {
  termios t{};
  if (tcgetattr(slave_, &t) != 0) throw failure("tcgetattr", errno);
  return t;
}

int PtySession::queuedInput() const {
  int n = 0;
  if (ioctl(slave_, FIONREAD, &n) != 0) throw failure("FIONREAD", errno);
  return n;
}

std::string PtySession::takeQueuedInput() {
  std::string out;
  // A non-canonical, non-blocking read takes the queue as it is, lines ended or not; the
  // terminal's settings are put back afterwards.
  termios saved = settingsNow();
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(slave_, TCSANOW, &raw);
  char buffer[4096];
  for (int left = queuedInput(); left > 0; left = queuedInput()) {
    ssize_t n = read(slave_, buffer, std::min<size_t>(sizeof buffer, static_cast<size_t>(left)));
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  tcsetattr(slave_, TCSANOW, &saved);
  return out;
}

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describeSettings(const termios& t) {
  std::ostringstream out;
  out << std::hex << "iflag=" << t.c_iflag << " oflag=" << t.c_oflag << " cflag=" << t.c_cflag
      << " lflag=" << t.c_lflag << " (ECHO " << ((t.c_lflag & ECHO) ? "on" : "off") << ", ICANON "
      << ((t.c_lflag & ICANON) ? "on" : "off") << ", ISIG " << ((t.c_lflag & ISIG) ? "on" : "off")
      << ") cc=";
  for (size_t i = 0; i < NCCS; ++i) out << (i ? "," : "") << static_cast<unsigned>(t.c_cc[i]);
  out << std::dec << " speed=" << cfgetispeed(&t) << "/" << cfgetospeed(&t);
  return out.str();
}

DetachedRun runWithoutTerminal(const std::vector<std::string>& argv,
                               const std::vector<std::string>& environment,
                               const std::string& directory, Deadline deadline) {
  return DetachedChild(argv, environment, directory).finish(deadline);
}

DetachedChild::DetachedChild(const std::vector<std::string>& argv,
                             const std::vector<std::string>& environment,
                             const std::string& directory) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "doorrpt-detached-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw failure("mkdtemp", errno);
  const fs::path dir = tmpl;
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out = open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int err = open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  auto closeAll = [&] {
    for (int fd : {in, out, err})
      if (fd >= 0) close(fd);
  };
  try {
    if (in < 0 || out < 0 || err < 0) throw failure("runWithoutTerminal: open", errno);
    pid_ = launchChild(argv, environment, directory, ChildFds{in, out, err, -1});
  } catch (...) {
    closeAll();
    std::error_code ec;
    fs::remove_all(dir, ec);
    throw;
  }
  closeAll();
  files_ = dir.string();
  pidfd_ = openPidFd(pid_);
}

DetachedChild::DetachedChild(DetachedChild&& other) noexcept
    : files_(std::move(other.files_)), pid_(other.pid_), pidfd_(other.pidfd_) {
  other.files_.clear();
  other.pid_ = -1;
  other.pidfd_ = -1;
}

DetachedChild::~DetachedChild() {
  if (pid_ > 0) killAndReap(pid_);
  if (pidfd_ >= 0) close(pidfd_);
  std::error_code ec;
  if (!files_.empty()) std::filesystem::remove_all(files_, ec);
}

DetachedRun DetachedChild::finish(Deadline deadline) {
  if (pid_ <= 0) throw std::logic_error("DetachedChild::finish: already finished");
  DetachedRun run;
  int status = 0;
  if (reapWithin(pid_, pidfd_, static_cast<int>(deadline.count()), status)) {
    run.outcome = outcomeOf(status);
  } else {
    killAndReap(pid_);  // outcome stays Running: the deadline came first
  }
  pid_ = -1;
  if (pidfd_ >= 0) close(pidfd_);
  pidfd_ = -1;
  auto slurp = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  run.out = slurp(files_ + "/stdout");
  run.err = slurp(files_ + "/stderr");
  std::error_code ec;
  std::filesystem::remove_all(files_, ec);
  files_.clear();
  return run;
}

}  // namespace testing_support
