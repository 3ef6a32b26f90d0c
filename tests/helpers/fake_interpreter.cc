// A stand-in command interpreter for the end-to-end runs of doorrpt: started as
// `fake_interpreter /C <command line>` (or with no arguments), it records how it was called and
// plays the two kinds of command the report gives it.
//
//   FAKE_INTERPRETER_LOG=<path>  append argv as one line, arguments separated by 0x1F
//   FAKE_LISTING=<path>          "dir *.log > log.tmp" copies this file to ./log.tmp, byte for
//                                byte (without it, an empty log.tmp: a directory with no logs)
//   FAKE_NO_LISTING=1            "dir ..." leaves no log.tmp at all
//   FAKE_PRINT=<text>            "type <name>" prints this text instead of the file
//   FAKE_DIR_STATUS=<n>          "dir ..." ends with exit status n after writing the listing
//   FAKE_DIR_SIGNAL=<n>          "dir ..." ends by signal n after writing the listing
//   FAKE_STREAMS_LOG=<path>      append "<command line>: in=K out=K err=K", one line per call,
//                                each K one of tty, null (/dev/null), closed, other
//   FAKE_SIGNALS_LOG=<path>      append "<command line>: ignored=N,N,...", one line per call: the
//                                signals it was started with ignored, by number
//   FAKE_HANG=<path>             "dir ..." writes the process id to this file and then waits for
//                                ever (until a signal ends it; SIGTERM is handled: exit 143)
//   FAKE_WAIT_FOR=<path>         "dir ..." first waits until this file exists (60 s at most)
//   FAKE_SIGNAL_PARENT=<n>       "dir ..." leaves a helper that, once the process that started
//                                this interpreter has reaped it, sends that process signal n
//   FAKE_SIGNAL_DELAY_NS=<n>     the helper first spins n nanoseconds (default 0)
//
// "type <name>" (any letter case) writes the file ./<name>, lower-cased and without a trailing
// point, to stdout unchanged. Anything else does nothing. The exit status is 0 unless asked.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Appends `line` and a line feed to the file the environment variable `logVariable` names, if
// set. One write on an O_APPEND descriptor, so that a line is never split.
void appendLine(const char* logVariable, std::string line) {
  const char* log = std::getenv(logVariable);
  if (!log) return;
  line += '\n';
  int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  writeAll(fd, line);
  close(fd);
}

void record(int argc, char** argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i) line += '\x1f';
    line += argv[i];
  }
  appendLine("FAKE_INTERPRETER_LOG", line);
}

// What descriptor `fd` is attached to.
const char* kindOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return "closed";
  if (isatty(fd)) return "tty";
  struct stat null;
  if (stat("/dev/null", &null) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev)
    return "null";
  return "other";
}

void recordStreams(const std::string& command) {
  appendLine("FAKE_STREAMS_LOG",
             command + ": in=" + kindOf(0) + " out=" + kindOf(1) + " err=" + kindOf(2));
}

void recordSignals(const std::string& command) {
  std::string line = command + ": ignored=";
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction sa = {};
    if (sigaction(sig, nullptr, &sa) == 0 && sa.sa_handler == SIG_IGN)
      line += std::to_string(sig) + ",";
  }
  appendLine("FAKE_SIGNALS_LOG", line);
}

void hangIfAsked() {
  const char* pidFile = std::getenv("FAKE_HANG");
  if (!pidFile) return;
  // As a script with a trap: the signal is handled, so a stopped stand-in only takes it once
  // it is continued.
  signal(SIGTERM, [](int) { _exit(143); });
  std::ofstream(pidFile) << getpid() << '\n';
  for (;;) pause();
}

void waitIfAsked() {
  const char* path = std::getenv("FAKE_WAIT_FOR");
  if (!path) return;
  for (int i = 0; i < 6000 && access(path, F_OK) != 0; ++i) usleep(10000);
}

// A helper that outlives this process and signals its parent right after the parent has reaped
// it: the moment the parent takes the terminal back from its child. It watches by spinning, not
// by sleeping, so that it is running at that moment.
void signalParentAfterExitIfAsked() {
  const char* sig = std::getenv("FAKE_SIGNAL_PARENT");
  if (!sig) return;
  const char* delay = std::getenv("FAKE_SIGNAL_DELAY_NS");
  const auto spin = std::chrono::nanoseconds(delay ? std::atoi(delay) : 0);
  const pid_t parent = getppid();
  const pid_t self = getpid();
  if (fork() != 0) return;
  while (kill(self, 0) == 0) {  // running, then a zombie until reaped
  }
  const auto until = std::chrono::steady_clock::now() + spin;
  while (std::chrono::steady_clock::now() < until) {
  }
  kill(parent, std::atoi(sig));
  _exit(0);
}

void listing() {
  signalParentAfterExitIfAsked();
  hangIfAsked();
  waitIfAsked();
  const char* none = std::getenv("FAKE_NO_LISTING");
  if (none && std::string(none) == "1") return;
  const char* from = std::getenv("FAKE_LISTING");
  std::ofstream("log.tmp", std::ios::binary | std::ios::trunc) << (from ? readFile(from) : "");
}

void type(std::string name) {
  if (const char* text = std::getenv("FAKE_PRINT")) {
    writeAll(1, text);
    return;
  }
  name = lower(name);
  if (!name.empty() && name.back() == '.') name.pop_back();
  writeAll(1, readFile(name));
}

}  // namespace

int main(int argc, char** argv) {
  record(argc, argv);
  if (argc < 3) return 0;
  std::string command = argv[2];
  for (int i = 3; i < argc; ++i) command += std::string(" ") + argv[i];

  recordStreams(command);
  recordSignals(command);
  std::string l = lower(command);
  if (l == "dir *.log > log.tmp") {
    listing();
    if (const char* sig = std::getenv("FAKE_DIR_SIGNAL")) {
      signal(std::atoi(sig), SIG_DFL);
      raise(std::atoi(sig));
    }
    if (const char* status = std::getenv("FAKE_DIR_STATUS")) return std::atoi(status);
  } else if (l.rfind("type ", 0) == 0) {
    type(command.substr(5));
  }
  return 0;
}
