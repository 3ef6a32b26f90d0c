// Output files that replace their targets together and whole, and the temporary files that a
// killed writer leaves.
#include "host/atomic_output.h"

#include <sys/file.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/run_locks.h"
#include "support/fakes.h"

namespace {

using host::OutputFile;
using testing_support::ScratchDir;

host::Syscalls& sys = host::realSyscalls();

void writeAll(const OutputFile& out, const std::string& bytes) {
  ASSERT_EQ(sys.write(out.fd, bytes.data(), bytes.size()).value,
            static_cast<int64_t>(bytes.size()));
}

// Nothing reaches a target before the set is published, and then every target at once, with the
// old file's permission bits; no temporary file stays.
TEST(AtomicOutput, APublishedSetReplacesEveryTarget) {
  ScratchDir dir;
  dir.write("blt", "old plain");
  ASSERT_EQ(::chmod("blt", 0640), 0);
  std::vector<OutputFile> files(2);
  ASSERT_FALSE(host::openOutputFile(sys, "blt", files[0]));
  ASSERT_FALSE(host::openOutputFile(sys, "bltg", files[1]));
  writeAll(files[0], "new plain");
  writeAll(files[1], "new colour");
  for (OutputFile& f : files) ASSERT_FALSE(host::completeOutputFile(sys, f));
  EXPECT_EQ(dir.read("blt"), "old plain");
  EXPECT_FALSE(dir.exists("bltg"));
  ASSERT_FALSE(host::publishOutputFiles(sys, files));
  EXPECT_EQ(dir.read("blt"), "new plain");
  EXPECT_EQ(dir.read("bltg"), "new colour");
  struct stat st;
  ASSERT_EQ(::stat("blt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"blt", "bltg"}));
}

// A discarded file leaves its target as it was, and a file with other hard links is written in
// place so that every link shows the new bytes.
TEST(AtomicOutput, DiscardedAndInPlaceFiles) {
  ScratchDir dir;
  dir.write("blt", "old");
  OutputFile out;
  ASSERT_FALSE(host::openOutputFile(sys, "blt", out));
  EXPECT_EQ(out.mode, host::OutputMode::Replace);
  writeAll(out, "half");
  host::discardOutputFile(sys, out);
  EXPECT_EQ(dir.read("blt"), "old");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"blt"});

  ASSERT_EQ(::link("blt", "menu"), 0);
  ASSERT_FALSE(host::openOutputFile(sys, "blt", out));
  EXPECT_EQ(out.mode, host::OutputMode::InPlace);
  writeAll(out, "new");
  std::vector<OutputFile> one;
  one.push_back(std::move(out));
  ASSERT_FALSE(host::completeOutputFile(sys, one[0]));
  ASSERT_FALSE(host::publishOutputFiles(sys, one));
  EXPECT_EQ(dir.read("menu"), "new");
}

// Only the temporary files made for the target go, whatever their letter case, once the run
// holds its locks; others of the same shape, and the target's look-alikes, stay. Another
// spelling's file stays while a writer of that spelling holds its lock.
TEST(AtomicOutput, StaleTemporaryFilesOfTheTargetGo) {
  for (bool spellingHeld : {false, true}) {
    SCOPED_TRACE(spellingHeld);
    ScratchDir dir;
    for (const char* n : {".blt.0123456789ab", ".BLT.ffffffffffff", ".bltg.0123456789ab",
                          ".blt.0123456789", ".blt.0123456789xy", "blt"})
      dir.write(n, n);
    dir.write(".blt.lock", "");  // the killed writer's
    const int other = ::open(".BLT.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    if (spellingHeld) {
      ASSERT_EQ(::flock(other, LOCK_EX), 0);
    }
    host::WriteTarget blt;
    ASSERT_FALSE(host::findWriteTarget(sys, "blt", blt));
    {
      host::RunLocks locks(sys);
      ASSERT_FALSE(locks.claim(".", {&blt}, 1));
      EXPECT_TRUE(dir.exists(".blt.lock"));
    }
    ::close(other);
    ::unlink(".BLT.lock");
    std::vector<std::string> left{".blt.0123456789", ".blt.0123456789xy", ".bltg.0123456789ab",
                                  "blt"};
    if (spellingHeld) left.insert(left.begin(), ".BLT.ffffffffffff");
    EXPECT_EQ(dir.entries(), left);
  }
}

}  // namespace
