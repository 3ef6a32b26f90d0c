// Child processes: how each ended, its standard streams without a terminal, the copy of its
// standard error, and the errno of a program that cannot be loaded.
#include "host/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/fatal_signals.h"
#include "host/terminal.h"
#include "support/fakes.h"

namespace {

// Runs `argv` from a process without a controlling terminal (so the run has none to give the
// child); the child's end as `status * 256 + signal`, or 200 plus the errno of a failed start.
int endOf(const std::vector<std::string>& argv) {
  return testing_support::inChild([&] {
    ::setsid();
    host::Terminal terminal;
    if (terminal.active()) return 199;
    host::SpawnProcessRunner runner(terminal);
    if (host::FileFailure f = runner.run(argv)) return 200 + f.err;
    const host::ChildEnd end = runner.lastEnd();
    return end.status * 16 + end.signal;
  });
}

TEST(ProcessRunner, HowTheChildEnded) {
  EXPECT_EQ(endOf({"/bin/sh", "-c", "exit 3"}), 3 * 16);
  EXPECT_EQ(endOf({"/bin/sh", "-c", "kill -TERM $$"}), SIGTERM);
  // Without a terminal the child's standard input and output are /dev/null, and its standard
  // error is the run's own.
  EXPECT_EQ(endOf({"/bin/sh", "-c",
                   "for fd in 0 1; do [ \"$(readlink /proc/$$/fd/$fd)\" = /dev/null ] || exit 1; "
                   "done; [ \"$(readlink /proc/$$/fd/2)\" = \"$(readlink /proc/$PPID/fd/2)\" ]"}),
            0);
}

// With an error copy, what the child writes on its standard error still reaches the run's
// (here a file), and the copy holds it up to its limit. A process the child leaves behind with
// the pipe open does not hold the run: it is told to write only once the run is over, and what
// it then writes is in neither.
TEST(ProcessRunner, AnErrorCopyKeepsWhatTheChildSaysAndPassesItOn) {
  const size_t limit = host::SpawnProcessRunner::kErrorCopyLimit;
  const std::string big(limit + 5000, 'x');
  const struct {
    const char* what;
    std::string script;
    std::string said;  // on the run's standard error, and in the copy up to the limit
  } cases[] = {
      {"lines", "echo one >&2; printf 'two\\r\\n' >&2; echo out", "one\ntwo\r\n"},
      {"more than the copy keeps",
       "head -c " + std::to_string(big.size()) + " /dev/zero | tr '\\0' x >&2", big},
      // Waits when the pipe is full, as a standard error does, rather than failing.
      {"a standard error that blocks",
       "f=$(sed -n 's/^flags:[[:space:]]*//p' /proc/$$/fdinfo/2); [ $((0$f & 04000)) -eq 0 ] && "
       "echo blocks >&2",
       "blocks\n"},
      {"a process left behind",
       "echo one >&2; (i=0; while [ ! -e go ] && [ $i -lt 500 ]; do sleep 0.01; i=$((i+1)); done;"
       " echo late >&2) & exit 0",
       "one\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::ScratchDir dir;
    const int status = testing_support::inChild([&] {
      ::setsid();
      const int err = ::open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0 || ::dup2(err, 2) < 0) return 1;
      host::Terminal terminal;
      std::string copy;
      host::SpawnProcessRunner runner(terminal, &copy);
      if (runner.run({"/bin/sh", "-c", c.script}) || !runner.lastEnd().succeeded()) return 2;
      dir.write("copy", copy);
      dir.write("go", "");
      return 0;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(dir.read("copy"), c.said.substr(0, limit));
    EXPECT_EQ(dir.read("err"), c.said);
  }
}

// The child of a run that handles fatal signals and holds them while it starts one begins with
// none blocked and the default course for each of them and for SIGXFSZ, which the run ignores
// for itself; a signal the run was left ignoring (nohup) stays ignored. By a path, and by a
// name looked up on PATH.
TEST(ProcessRunner, TheChildBeginsWithTheDefaultCourses) {
  testing_support::ScratchDir dir;
  for (const char* shell : {"/bin/sh", "sh"}) {
    SCOPED_TRACE(shell);
    const std::string out = dir.path() + "/signals";
    const int status = testing_support::inChild([&] {
      ::signal(SIGUSR1, SIG_IGN);
      host::installFatalSignalHandlers();
      ::setsid();
      host::Terminal terminal;
      host::SpawnProcessRunner runner(terminal);
      const std::string command = "grep -E '^Sig(Blk|Ign)' /proc/self/status > " + out;
      if (runner.run({shell, "-c", command})) return 1;
      return runner.lastEnd().succeeded() ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    // Bit n - 1 for signal n. Those past 31 are left out: the C library's own start of a
    // program by name leaves two it keeps for itself ignored.
    const std::string shown = dir.read("signals");
    ASSERT_EQ(shown.substr(0, shown.find("SigIgn:")), "SigBlk:\t0000000000000000\n");
    const unsigned long long ignored =
        std::stoull(shown.substr(shown.find("SigIgn:") + 7), nullptr, 16);
    EXPECT_EQ(ignored & 0x7fffffffu, 1u << (SIGUSR1 - 1)) << shown;
  }
}

TEST(ProcessRunner, AProgramThatCannotBeLoadedGivesItsErrno) {
  testing_support::ScratchDir dir;
  dir.write("script", "echo no interpreter line\n");
  ASSERT_EQ(::chmod("script", 0755), 0);
  EXPECT_EQ(endOf({dir.path() + "/missing"}), 200 + ENOENT);
  EXPECT_EQ(endOf({dir.path() + "/script"}), 200 + ENOEXEC);
}

}  // namespace
