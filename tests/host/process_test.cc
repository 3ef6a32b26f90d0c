// Child processes: how each ended, its standard streams without a terminal, and the errno of a
// program that cannot be loaded.
#include "host/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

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
    if (int err = runner.run(argv)) return 200 + err;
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

TEST(ProcessRunner, AProgramThatCannotBeLoadedGivesItsErrno) {
  testing_support::ScratchDir dir;
  dir.write("script", "echo no interpreter line\n");
  ASSERT_EQ(::chmod("script", 0755), 0);
  EXPECT_EQ(endOf({dir.path() + "/missing"}), 200 + ENOENT);
  EXPECT_EQ(endOf({dir.path() + "/script"}), 200 + ENOEXEC);
}

}  // namespace
