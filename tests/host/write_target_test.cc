// Where a write to a host path lands: the entry its links end at, named in its directory.
#include "host/write_target.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/fakes.h"

namespace {

TEST(WriteTarget, FollowsLinksToTheEntryTheyEndAt) {
  testing_support::ScratchDir dir;
  std::filesystem::create_directory("sub");
  dir.write("file", "x");
  ASSERT_EQ(::symlink("file", "link"), 0);
  ASSERT_EQ(::symlink("link", "chain"), 0);
  ASSERT_EQ(::symlink("gone", "dangling"), 0);
  ASSERT_EQ(::symlink("../file", "sub/up"), 0);
  ASSERT_EQ(::symlink("loop", "loop"), 0);
  const struct Case {
    const char* path;
    int err;
    const char* entry;  // the entry's path, when found
    const char* name;
    bool exists;
  } cases[] = {
      {"file", 0, "file", "file", true},          {"new", 0, "new", "new", false},
      {"link", 0, "file", "file", true},          {"chain", 0, "file", "file", true},
      {"dangling", 0, "gone", "gone", false},  // a new file where the link points
      {"sub/up", 0, "sub/../file", "file", true}, {"nodir/x", ENOENT, nullptr, nullptr, false},
      {"sub/", EISDIR, nullptr, nullptr, false},  {"loop", ELOOP, nullptr, nullptr, false},
      {"", ENOENT, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    host::WriteTarget target;
    host::FileFailure f = host::findWriteTarget(host::realSyscalls(), c.path, target);
    EXPECT_EQ(f.err, c.err);
    if (c.err != 0) continue;
    EXPECT_EQ(target.path, c.entry);
    EXPECT_EQ(target.name, c.name);
    EXPECT_EQ(target.exists, c.exists);
    EXPECT_GE(target.dirFd, 0);
  }
}

}  // namespace
