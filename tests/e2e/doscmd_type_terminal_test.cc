// TYPE of the colour bulletin on a real pseudo-terminal, rendered by a terminal emulator: the
// sysop must see the glyphs and colours a caller's PC shows.
#include <gtest/gtest.h>

#include <filesystem>

#include "doscmd_transcript.h"
#include "host/dos_directory.h"
#include "support/pty_harness.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CellView;

// Palette indexes as the emulator stores SGR 30-37 / 40-47 (90-97 give 8-15).
constexpr int kBlack = 0, kRed = 1, kBlue = 4, kGrey = 7;

bool indexed(const testing_support::CellColour& c, int index) {
  return c.indexed && c.index == index;
}

std::string describe(const CellView& c) {
  return "glyph U+" + std::to_string(static_cast<unsigned>(c.glyph)) + " fg " +
         std::to_string(c.foreground.index) + " bg " + std::to_string(c.background.index);
}

TEST(TypeOnTerminal, ColourBulletinLooksAsOnAPc) {
  doscmd_test::ScratchDir scratch;
  fs::copy_file(fs::path(TEST_DATA_DIR) / "golden" / "three_logs" / "bltg",
                scratch.path() / "bltg");

  testing_support::Launch launch;
  launch.argv = {DOSCMD_BIN, "/C", "type bltg."};
  launch.environment = {"LC_ALL=C.UTF-8", "TERM=xterm", "TZ=UTC"};
  launch.directory = scratch.path().string();
  launch.rows = 50;
  launch.columns = 100;  // wider than the PC screen: doscmd itself must wrap at column 80
  testing_support::PtySession pty(launch);
  ASSERT_TRUE(pty.wait().exitedWith(0)) << pty.screenText();
  SCOPED_TRACE(pty.screenText());

  // The title: frame in bright white on light grey, the text in blue on light grey.
  CellView frame = pty.cell(1, 1);
  EXPECT_EQ(frame.glyph, U'\u2593') << describe(frame);
  EXPECT_TRUE(frame.bright() && frame.foreground.index % 8 == kGrey) << describe(frame);
  EXPECT_TRUE(indexed(frame.background, kGrey)) << describe(frame);
  EXPECT_EQ(pty.cell(1, 2).glyph, U'\u2550');
  EXPECT_TRUE(indexed(pty.cell(1, 2).foreground, kBlue));
  EXPECT_NE(pty.rowText(1).find("TOP 20 BBS DOORS"), std::string::npos);

  // Rank 1 is LORD: its name black on grey, then its red bar on black.
  int row = 0;
  for (int r = 2; r <= pty.rows() && row == 0; ++r) {
    if (pty.rowText(r).find("LORD") != std::string::npos) row = r;
  }
  ASSERT_NE(row, 0);
  int nameAt = static_cast<int>(pty.rowText(row).find("LORD")) + 1;
  CellView name = pty.cell(row, nameAt);
  EXPECT_TRUE(indexed(name.foreground, kBlack) && indexed(name.background, kGrey))
      << describe(name);
  CellView bar = pty.cell(row, 20);
  EXPECT_EQ(bar.glyph, U'\u2584') << describe(bar);
  EXPECT_TRUE(indexed(bar.foreground, kRed) && indexed(bar.background, kBlack)) << describe(bar);

  // Every line ends in the title's last column: a short bar's blue band reaches it.
  int titleEnd = 0;
  for (int c = 1; c <= pty.columns(); ++c) {
    if (pty.cell(1, c).glyph != U' ') titleEnd = c;
  }
  EXPECT_EQ(pty.cell(1, titleEnd).glyph, U'\u2592');
  int breRow = 0;
  for (int r = row; r <= pty.rows() && breRow == 0; ++r) {
    if (pty.rowText(r).find("BRE") != std::string::npos) breRow = r;
  }
  ASSERT_NE(breRow, 0);
  CellView bandEnd = pty.cell(breRow, titleEnd);
  EXPECT_TRUE(indexed(bandEnd.background, kBlue)) << describe(bandEnd);
  EXPECT_FALSE(indexed(pty.cell(breRow, titleEnd + 1).background, kBlue));
  // The closing title is the 22nd line, and the screen holds nothing more.
  EXPECT_NE(pty.rowText(22).find("TOP 20 BBS DOORS"), std::string::npos);
  EXPECT_EQ(pty.rowText(23), "");
}

// On a terminal the interpreter prompts with the current directory in DOS form.
TEST(InteractiveOnTerminal, PromptsAndRunsUntilExit) {
  doscmd_test::ScratchDir scratch;
  testing_support::Launch launch;
  launch.argv = {DOSCMD_BIN};
  launch.environment = {"LC_ALL=C.UTF-8", "TERM=xterm", "TZ=UTC"};
  launch.directory = scratch.path().string();
  testing_support::PtySession pty(launch);
  const std::string prompt = host::dosPathOf(host::realSyscalls(), scratch.path().string()) + ">";
  ASSERT_TRUE(pty.waitForText(2, prompt)) << pty.screenText();
  pty.sendKeys("echo hello\r");
  ASSERT_TRUE(pty.waitForText(3, "hello")) << pty.screenText();
  pty.sendKeys("exit\r");
  EXPECT_TRUE(pty.wait().exitedWith(0)) << pty.screenText();
}

}  // namespace
