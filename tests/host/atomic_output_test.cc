// Output files that replace their targets together and whole, and the temporary files that a
// killed writer leaves.
#include "host/atomic_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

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

// Only the temporary files made for the target being opened go, whatever their letter case;
// others of the same shape, and the target's look-alikes, stay.
TEST(AtomicOutput, StaleTemporaryFilesOfTheTargetGo) {
  ScratchDir dir;
  for (const char* n : {".blt.0123456789ab", ".BLT.ffffffffffff", ".bltg.0123456789ab",
                        ".blt.0123456789", ".blt.0123456789xy", "blt"})
    dir.write(n, n);
  const int dirFd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dirFd, 0);
  host::StaleTempFiles stale(dirFd);
  OutputFile out;
  ASSERT_FALSE(host::openOutputFile(sys, "blt", out, host::kUmaskedMode, &stale));
  host::discardOutputFile(sys, out);
  ::close(dirFd);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{".blt.0123456789", ".blt.0123456789xy",
                                                     ".bltg.0123456789ab", "blt"}));
}

}  // namespace
