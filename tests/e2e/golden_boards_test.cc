// The same bytes on every build: each golden board made of real files (among them a sparse log of
// 5 GiB and files dated past January 2038), listed by the real doscmd and reported by the real
// doorrpt, gives its golden log.tmp, blt and bltg. Of log.tmp only the lines that tell of this
// machine and this scratch directory are left out: the volume's serial number, the directory
// and the free space.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/pty_harness.h"

namespace {

using testing_support::readFile;
using testing_support::ScratchDir;

const std::string kGolden = std::string(TEST_DATA_DIR) + "/golden/";

// One line of a board file: "f SIZE MTIME NAME" for a file, "d 0 MTIME NAME" for a directory.
struct BoardEntry {
  char kind;
  uint64_t size;
  int64_t mtime;
  std::string name;
};

std::vector<BoardEntry> readBoard(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::vector<BoardEntry> entries;
  BoardEntry e;
  while (in >> e.kind >> e.size >> e.mtime && std::getline(in >> std::ws, e.name)) {
    entries.push_back(e);
  }
  return entries;
}

// Files of the listed sizes (holes, unless `copyFrom` holds the real ones) and directories,
// each with its modification time.
void makeBoard(const ScratchDir& dir, const std::vector<BoardEntry>& entries,
               const std::string& copyFrom) {
  for (const BoardEntry& e : entries) {
    const std::string path = dir.path() + "/" + e.name;
    if (e.kind == 'd') {
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
    } else if (!copyFrom.empty()) {
      const std::string bytes = readFile(copyFrom + "/" + e.name);
      ASSERT_EQ(bytes.size(), e.size) << e.name << " is not the size its board names";
      dir.write(e.name, bytes);
    } else {
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      ASSERT_GE(fd, 0) << path;
      ASSERT_EQ(ftruncate(fd, static_cast<off_t>(e.size)), 0) << path;
      close(fd);
    }
    const timespec times[2] = {{static_cast<time_t>(e.mtime), 0},
                               {static_cast<time_t>(e.mtime), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  }
}

std::string withoutMachineLines(const std::string& listing) {
  std::istringstream in(listing);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(" Volume Serial Number is ") || line.starts_with(" Directory of ") ||
        line.ends_with(" bytes free\r")) {
      line = "(this machine's line)";
    }
    out += line + "\n";
  }
  return out;
}

class GoldenBoard : public testing::TestWithParam<const char*> {};

TEST_P(GoldenBoard, GivesItsListingAndBulletinsByteForByte) {
  const std::string name = GetParam();
  const std::string folder = kGolden + name + "/";
  ScratchDir dir;
  makeBoard(dir, readBoard(folder + "board"), name == "sample" ? SAMPLE_DIR : "");
  if (HasFatalFailure()) return;
  // In UTC, as the golden dates are.
  const testing_support::Launch l = testing_support::doorrptLaunch(dir.path(), DOSCMD_BIN);
  const auto run = testing_support::runWithoutTerminal(l.argv, l.environment, l.directory);
  ASSERT_TRUE(run.outcome.exitedWith(0)) << run.outcome.describe() << run.err;
  EXPECT_EQ(withoutMachineLines(dir.read("log.tmp")),
            withoutMachineLines(readFile(folder + "log.tmp")));
  EXPECT_EQ(dir.read("blt"), readFile(folder + "blt"));
  EXPECT_EQ(dir.read("bltg"), readFile(folder + "bltg"));
}

INSTANTIATE_TEST_SUITE_P(, GoldenBoard,
                         testing::Values("board_no_logs", "board_one_log", "board_three_logs",
                                         "board_ties", "board_commas", "board_twenty_five",
                                         "board_single_rounding", "board_large_and_late",
                                         "board_names", "board_empty_logs", "board_times",
                                         "sample"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
