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

namespace {

using host::SysResult;
using testing_support::ScratchDir;

// Real calls, except that writes, reads or closes of descriptors opened for writing fail with
// `err` once armed.
class FailingSyscalls : public host::Syscalls {
 public:
  std::string call;  // "write", "read" or "close"
  int err = 0;

 protected:
  SysResult sysWrite(int fd, const void* buf, size_t count) override {
    if (call == "write") return {-1, err};
    return Syscalls::sysWrite(fd, buf, count);
  }
  SysResult sysRead(int fd, void* buf, size_t count) override {
    if (call == "read") return {-1, err};
    return Syscalls::sysRead(fd, buf, count);
  }
  SysResult sysClose(int fd) override {
    SysResult r = Syscalls::sysClose(fd);
    if (call == "close" && fd == written_) return {-1, err};
    return r;
  }
  SysResult sysOpenat(int dirFd, const char* name, int flags, unsigned mode) override {
    SysResult r = Syscalls::sysOpenat(dirFd, name, flags, mode);
    if (r.ok() && (flags & O_ACCMODE) != O_RDONLY) written_ = static_cast<int>(r.value);
    return r;
  }

 private:
  int written_ = -1;
};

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
    FailingSyscalls sys;
    {
      auto out = host::OutputStream::standard(outFd);
      auto err = host::OutputStream::standard(errFd);
      doscmd::Interpreter interpreter(out, err, sys);
      sys.call = c.call;
      sys.err = c.err;
      EXPECT_EQ(interpreter.run(c.line), 1);
    }
    ::close(outFd);
    ::close(errFd);
    EXPECT_EQ(dir.read("stderr"), testing_support::offTerminal(dir.path(), c.message));
    EXPECT_EQ(dir.read("stdout"), "");
  }
}

}  // namespace
