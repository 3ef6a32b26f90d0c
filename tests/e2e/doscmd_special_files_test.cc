// doscmd and files that are not plain ones: a FIFO is never waited for, and TYPE's memory stays
// the same whatever the size of the file it shows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/pty_harness.h"
#include "support/sanitizer.h"

namespace {

using testing_support::kSanitized;
using testing_support::ScratchDir;

const std::vector<std::string> kEnv = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"};

TEST(DoscmdWithAFifo, NothingWaitsForTheOtherEnd) {
  struct Case {
    const char* command;
    std::string out;
    std::string err;
    int status;
  } cases[] = {
      // No reader: the device is not ready.
      {"echo hi > pipe", "", "Not ready\r\n", 1},
      {"dir *.log > pipe", "", "Not ready\r\n", 1},
      {"echo hi >> pipe", "", "Not ready\r\n", 1},
      // No writer: nothing to show.
      {"type pipe", "", "", 0},
      {"echo hi < pipe", "hi \r\n", "", 0},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    ASSERT_EQ(mkfifo((dir.path() + "/pipe").c_str(), 0644), 0);
    auto run = testing_support::runWithoutTerminal({DOSCMD_BIN, "/C", c.command}, kEnv, dir.path());
    EXPECT_TRUE(run.outcome.exitedWith(c.status)) << c.command << ": " << run.outcome.describe();
    EXPECT_EQ(run.out, c.out) << c.command;
    EXPECT_EQ(run.err, testing_support::offTerminal(dir.path(), c.err)) << c.command;
  }
}

// A file of `size` bytes that TYPE shows by drawing nothing at all (a backspace in column 1).
void writeSilentFile(const std::string& path, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::string block(1 << 20, '\b');
  for (size_t done = 0; done < size; done += block.size())
    ASSERT_EQ(write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
  close(fd);
}

// TYPE of a file into that same file shows the bytes the file had when TYPE opened it, once:
// it ends instead of reading what it wrote. A file-size limit keeps a TYPE that did not end
// from filling the disk.
TEST(DoscmdType, AFileTypedOntoItselfEnds) {
  ScratchDir dir;
  const std::string text(100 * 1000, 'x');
  dir.write("a.txt", text);
  const std::string command =
      "ulimit -f 2000; exec '" + std::string(DOSCMD_BIN) + "' /C 'type a.txt >> a.txt'";
  auto run = testing_support::runWithoutTerminal({"/bin/sh", "-c", command}, kEnv, dir.path());
  EXPECT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.read("a.txt"), text + text);
}

// TYPE's reads take no more room than a short file needs: each size around the block it reads
// by (64 KiB) is shown whole, and a file's end marker (^Z) ends it wherever it falls.
TEST(DoscmdType, FilesOfSizesAroundABlockAreShownWhole) {
  constexpr size_t kBlock = 64 * 1024;
  for (size_t size : {size_t{0}, size_t{1}, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + 7}) {
    for (bool marked : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (marked ? " with ^Z in its last byte" : ""));
      ScratchDir dir;
      std::string text;
      for (size_t i = 0; i < size; ++i) text += static_cast<char>('a' + i % 26);
      if (marked && size > 0) text.back() = '\x1a';
      dir.write("a.txt", text);
      auto run =
          testing_support::runWithoutTerminal({DOSCMD_BIN, "/C", "type a.txt"}, kEnv, dir.path());
      EXPECT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
      EXPECT_EQ(run.out, marked && size > 0 ? text.substr(0, size - 1) : text);
    }
  }
}

TEST(DoscmdType, AFileLargerThanTheAddressSpaceLimitIsShown) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's shadow memory needs more address space";
  ScratchDir dir;
  constexpr size_t kFileBytes = size_t{128} << 20;
  writeSilentFile(dir.path() + "/big", kFileBytes);
  // The limit is set in the child, by the shell that starts doscmd: less than the file.
  const std::string limited = "ulimit -v 98304; '" + std::string(DOSCMD_BIN) + "' /C type big";

  // To anything but a terminal the bytes go out unchanged.
  auto plain = testing_support::runWithoutTerminal({"/bin/sh", "-c", limited + " | wc -c"}, kEnv,
                                                   dir.path());
  EXPECT_TRUE(plain.outcome.exitedWith(0)) << plain.outcome.describe() << plain.err;
  EXPECT_EQ(std::stoull(plain.out), kFileBytes) << plain.err;

  // To a terminal through the PC console.
  testing_support::Launch l;
  l.argv = {"/bin/sh", "-c", limited + "; echo status=$?"};
  l.environment = kEnv;
  l.directory = dir.path();
  testing_support::PtySession s(l);
  ASSERT_TRUE(s.wait().exitedWith(0));
  EXPECT_NE(s.screenText().find("status=0"), std::string::npos) << s.screenText();
}

}  // namespace
