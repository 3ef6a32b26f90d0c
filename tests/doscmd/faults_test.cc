// doscmd's commands when the disk fails under them, made to fail through the Syscalls seam: a
// write of a redirection, a read of TYPE's file, the close that reports a late write. Each is
// told in DOS's words on standard error, and the command fails with status 1.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "doscmd/interpreter.h"
#include "host/output_stream.h"
#include "host/syscalls.h"
#include "support/fakes.h"
#include "support/fault_syscalls.h"

namespace {

using testing_support::FaultSyscalls;
using testing_support::ScratchDir;

TEST(DoscmdFaults, AFailingDiskIsToldAndTheCommandFails) {
  const struct Case {
    const char* line;
    const char* call;
    int err;
    const char* message;
  } cases[] = {
      {"dir *.log > out.txt", "write", ENOSPC, "Insufficient disk space\r\n"},
      {"dir *.log > out.txt", "write", EIO, "Write fault\r\n"},
      {"dir *.log >> out.txt", "write", EDQUOT, "Insufficient disk space\r\n"},
      {"dir *.log > out.txt", "close", EIO, "Write fault\r\n"},
      {"type lord.log > out.txt", "write", ENOSPC, "Insufficient disk space\r\n"},
      {"type lord.log > out.txt", "write", EIO, "Write fault\r\n"},
      {"type lord.log", "read", EIO, "Read fault\r\n"},
      {"type lord.log > out.txt", "read", EIO, "Read fault\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + ", " + c.call + " fails with " + std::to_string(c.err));
    ScratchDir dir;
    dir.write("LORD.LOG", "the door's log\r\n");
    // The interpreter's own standard streams are files here, written by the real calls.
    const int outFd = ::open("stdout", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errFd = ::open("stderr", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(outFd, 0);
    ASSERT_GE(errFd, 0);
    FaultSyscalls sys;
    {
      auto out = host::OutputStream::standard(host::realSyscalls(), outFd);
      auto err = host::OutputStream::standard(host::realSyscalls(), errFd);
      doscmd::Interpreter interpreter(sys, out, err);
      // Armed once the interpreter stands: every write or read fails from now on, or the
      // first close of a file opened for writing.
      const std::string call = c.call;
      if (call == "write") {
        sys.writeErr = c.err;
        sys.writeErrTimes = FaultSyscalls::kAlways;
      } else if (call == "read") {
        sys.readErr = c.err;
        sys.readErrTimes = FaultSyscalls::kAlways;
      } else {
        sys.fault = {"close", 1, c.err};
      }
      EXPECT_EQ(interpreter.run(c.line), 1);
    }
    ::close(outFd);
    ::close(errFd);
    EXPECT_EQ(dir.read("stderr"), testing_support::offTerminal(dir.path(), c.message));
    EXPECT_EQ(dir.read("stdout"), "");
  }
}

}  // namespace
