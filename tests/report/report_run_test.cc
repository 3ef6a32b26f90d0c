// The whole report run over fakes of the interpreter, screen, clock and keys, with the real
// channels in a scratch directory: the golden BBS directories, and where failures stop it.
#include "report/report_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report_harness.h"

namespace {

using report_test::dirLine;
using report_test::Harness;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One line of bytes, with every byte outside printable ASCII as \xNN.
std::string escaped(std::string_view line) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : line) {
    if (b >= 32 && b < 127 && b != '\\') {
      out += static_cast<char>(b);
    } else if (b == '\r' || b == '\n') {
      out += b == '\r' ? "\\r" : "\\n";
    } else {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

std::vector<std::string_view> linesOf(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    const size_t take = end == std::string_view::npos ? bytes.size() : end + 1;
    lines.push_back(bytes.substr(0, take));
    bytes.remove_prefix(take);
  }
  return lines;
}

// Empty when equal; otherwise the first differing line of each, escaped, and both lengths.
std::string firstDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return {};
  const auto want = linesOf(expected);
  const auto got = linesOf(actual);
  std::ostringstream out;
  out << "expected " << expected.size() << " bytes in " << want.size() << " lines, got "
      << actual.size() << " bytes in " << got.size() << " lines\n";
  for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string_view w = i < want.size() ? want[i] : "(no line)";
    const std::string_view g = i < got.size() ? got[i] : "(no line)";
    if (w != g) {
      out << "first difference in line " << i + 1 << ":\n  expected: " << escaped(w)
          << "\n  actual:   " << escaped(g) << "\n";
      break;
    }
  }
  return out.str();
}

void expectSameBytes(const char* file, const std::string& expected, const std::string& actual) {
  const std::string difference = firstDifference(expected, actual);
  if (!difference.empty()) ADD_FAILURE() << file << " differs: " << difference;
}

TEST(ReportRun, GoldenDirectoriesGiveTheirBulletinsByteForByte) {
  for (const char* name : {"board_no_logs", "three_logs", "ties_and_commas", "many_logs"}) {
    SCOPED_TRACE(name);
    const std::string folder = std::string(TEST_DATA_DIR) + "/golden/" + name + "/";
    Harness h;
    h.leaveListing(readFile(folder + "log.tmp"));
    // Longer bulletins of an earlier run must be replaced entirely.
    h.dir.write("blt", std::string(5000, 'p'));
    h.dir.write("bltg", std::string(5000, 'g'));

    EXPECT_EQ(doorrpt::runReport(h.services).status, 0);
    expectSameBytes("blt", readFile(folder + "blt"), h.dir.read("blt"));
    expectSameBytes("bltg", readFile(folder + "bltg"), h.dir.read("bltg"));
    EXPECT_EQ(h.dir.entries(), (std::vector<std::string>{"blt", "bltg", "log.tmp"}));
    EXPECT_EQ(h.dir.read("log.tmp"), readFile(folder + "log.tmp"));
  }
}

TEST(ReportRun, CompletedRunRunsTheThreeCommandsAndParksTheCursor) {
  Harness h;
  h.leaveListing(dirLine("LORD", "LOG", "950") + "\r\n");
  const doorrpt::RunOutcome outcome = doorrpt::runReport(h.services);
  ASSERT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.doors, 1);  // what the run's log tells
  EXPECT_EQ(outcome.first, "LORD");
  ASSERT_EQ(h.runner.calls.size(), 3u);
  EXPECT_EQ(h.runner.calls[0][2], "dir *.log > log.tmp");
  EXPECT_EQ(h.runner.calls[1][2], "TYPE BLT.");
  EXPECT_EQ(h.runner.calls[2][2], "type bltg.");
  EXPECT_EQ(h.console.cursorRow(), 22);
  EXPECT_EQ(h.console.cursorColumn(), 80);
  EXPECT_EQ(h.dir.read("blt").size(), 412u + 63u);
  EXPECT_EQ(h.dir.read("bltg").size(), 2780u);
}

std::string logLines(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    bytes += dirLine(report_test::numbered("D", i), "LOG", std::to_string(1000 + i)) + "\r\n";
  }
  return bytes;
}

struct RunFailureCase {
  const char* what;
  std::optional<std::string> listing;  // nothing: the interpreter leaves no listing file
  int code;
  host::ChildEnd end = {};  // how the listing command's interpreter ends
};

TEST(ReportRun, FailuresLeaveEarlierBulletinsAndTheListingInPlace) {
  const std::vector<RunFailureCase> cases = {
      {"no listing file", std::nullopt, 53},
      {"a listing line longer than a text", "LONG     LOG " + std::string(32800, '1') + "\r\n", 15},
      {"more entries than the text space holds", logLines(16000), 14},
      {"a size beyond the single range",
       dirLine("HUGE", "LOG", "1E39") + "\r\n" + dirLine("LORD", "LOG", "950") + "\r\n", 6},
      {"the listing command failed: what it left is not read",
       dirLine("STALE", "LOG", "1") + "\r\n",
       57,
       {1, 0}},
      {"the listing command's interpreter died by a signal",
       dirLine("HALF", "LOG", "1") + "\r\n",
       57,
       {0, 9}},
      {"unaligned sizes: rank 2's band is below 0",
       "NINE     LOG 9            \r\nTEN      LOG 10           \r\n", 5},
      {"a negative size ranks first (a minus sign above a blank): its bar is below 0",
       dirLine("PLUS", "LOG", "5") + "\r\n" + dirLine("MINUS", "LOG", "-5") + "\r\n", 5},
  };
  for (const RunFailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    if (c.listing) h.leaveListing(*c.listing);
    h.runner.end = c.end;
    h.dir.write("blt", "earlier plain bulletin\r\n");
    h.dir.write("bltg", "earlier colour bulletin");

    EXPECT_EQ(doorrpt::runReport(h.services).status, c.code);
    EXPECT_EQ(h.dir.read("blt"), "earlier plain bulletin\r\n");
    EXPECT_EQ(h.dir.read("bltg"), "earlier colour bulletin");
    std::vector<std::string> files = {"blt", "bltg"};
    if (c.listing) files.push_back("log.tmp");  // the listing stays; no temporary file does
    EXPECT_EQ(h.dir.entries(), files);
    // Under the banner, after the message's own line end; nothing shown after it.
    const std::string message = "Error " + std::to_string(c.code) + " at pgm-ctr: ";
    EXPECT_EQ(h.console.rowBytes(14).substr(0, message.size()), message);
    EXPECT_EQ(h.console.cursorRow(), 14);
    EXPECT_EQ(h.runner.calls.size(), 1u) << "no bulletin was shown";
  }
}

}  // namespace
