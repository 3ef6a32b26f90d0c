// The web page in a real browser: headless Chromium takes a screenshot of the page made from a
// golden board, and the pixels at chosen cells must show the PC's colours, with the block
// glyphs and backgrounds joining into whole bars, bands and frames.
#include <png.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "report/html_page.h"
#include "support/fakes.h"

namespace {

using doorrpt::kCellHeightPx;
using doorrpt::kCellWidthPx;
using doorrpt::kPagePaddingPx;

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kBlue = 0x0000AA;
constexpr uint32_t kRed = 0xAA0000;
constexpr uint32_t kLightGrey = 0xAAAAAA;
constexpr uint32_t kWhite = 0xFFFFFF;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  uint32_t at(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
};

bool readPng(const std::string& path, Picture& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return true;
}

int channel(uint32_t rgb, int shift) {
  return static_cast<int>((rgb >> shift) & 0xFF);
}

// Equal within what a renderer's rounding may change.
bool near(uint32_t a, uint32_t b) {
  for (int shift : {16, 8, 0})
    if (std::abs(channel(a, shift) - channel(b, shift)) > 3) return false;
  return true;
}

// How far along from `from` (0) to `to` (1) the pixel lies, or -1 when it is off that line:
// an anti-aliased glyph edge blends its ink with the background, nothing else.
double blend(uint32_t pixel, uint32_t from, uint32_t to) {
  double t = -1;
  for (int shift : {16, 8, 0}) {
    const int a = channel(from, shift), b = channel(to, shift), p = channel(pixel, shift);
    if (a == b) {
      if (std::abs(p - a) > 3) return -1;
      continue;
    }
    const double u = static_cast<double>(p - a) / (b - a);
    if (t >= 0 && std::abs(u - t) > 0.05) return -1;
    t = u;
  }
  return t < -0.05 || t > 1.05 ? -1 : std::max(t, 0.0);
}

struct Cell {
  int left, top;
};

Cell cellAt(int row, int column) {
  return {kPagePaddingPx + (column - 1) * kCellWidthPx, kPagePaddingPx + (row - 1) * kCellHeightPx};
}

uint32_t centre(const Picture& p, int row, int column) {
  const Cell c = cellAt(row, column);
  return p.at(c.left + kCellWidthPx / 2, c.top + kCellHeightPx / 2);
}

// A glyph in `ink` on `paper`: every pixel of the cell one of the two or a blend of them, and
// ink drawn.
void expectGlyph(const Picture& p, int row, int column, uint32_t ink, uint32_t paper,
                 const char* what) {
  const Cell c = cellAt(row, column);
  int inked = 0, off = 0;
  for (int y = c.top; y < c.top + kCellHeightPx; ++y) {
    for (int x = c.left; x < c.left + kCellWidthPx; ++x) {
      const double t = blend(p.at(x, y), paper, ink);
      if (t < 0) ++off;
      if (t > 0.9) ++inked;
    }
  }
  EXPECT_EQ(off, 0) << what << ": pixels of other colours";
  EXPECT_GT(inked, 0) << what << ": no ink";
}

// Every pixel of a line from (x0, y) to (x1, y) or from (x, y0) to (x, y1) is `rgb`.
int pixelsOtherThan(const Picture& p, int x0, int y0, int x1, int y1, uint32_t rgb) {
  int other = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (!near(p.at(x, y), rgb)) ++other;
  return other;
}

// Where the screen starts and how long it is, in pixels not of the page's colour, down the
// column of pixels at x or along the row at y (the other given as -1).
std::pair<int, int> screenSpan(const Picture& p, int x, int y) {
  const int length = x >= 0 ? p.height : p.width;
  int first = -1, last = -1;
  for (int i = 0; i < length; ++i) {
    if (near(x >= 0 ? p.at(x, i) : p.at(i, y), doorrpt::kPageRgb)) continue;
    if (first < 0) first = i;
    last = i;
  }
  return {first, last - first + 1};
}

class BrowserPage : public ::testing::Test {
 protected:
  // The screenshot of the page made from a golden board's colour bulletin, or a reason why
  // none could be taken.
  std::string screenshot(const std::string& board, Picture& picture) {
    pc::PcScreen screen;
    screen.feed(
        testing_support::readFile(std::string(TEST_DATA_DIR) + "/golden/" + board + "/bltg"));
    screen.finish();
    scratch_.write("page.html", doorrpt::htmlPage(screen, "golden", {}));
    const std::string dir = scratch_.path();
    std::string command = "timeout 60 chromium --headless --disable-gpu --disable-quic";
    command += " --no-first-run --disable-background-networking --disable-component-update";
    command += " --disable-sync --hide-scrollbars --force-device-scale-factor=1";
    command += " --window-size=800,480 --user-data-dir=" + dir + "/profile";
    if (geteuid() == 0) command += " --no-sandbox";
    command += " --screenshot=" + dir + "/shot.png file://" + dir + "/page.html";
    command += " >" + dir + "/chromium.log 2>&1 </dev/null";
    if (std::system("command -v chromium >/dev/null 2>&1") != 0)
      return "chromium is not installed (scripts/test.sh installs it)";
    const int status = std::system(command.c_str());
    if (status != 0 || !readPng(dir + "/shot.png", picture)) {
      const std::string log = scratch_.read("chromium.log");
      return "chromium could not take the screenshot (status " + std::to_string(status) +
             "): " + log.substr(log.size() > 600 ? log.size() - 600 : 0);
    }
    return "";
  }

  testing_support::ScratchDir scratch_;
};

TEST_F(BrowserPage, GoldenBoardInThePcColoursWithGlyphsThatJoin) {
  Picture p;
  if (const std::string why = screenshot("three_logs", p); !why.empty()) GTEST_SKIP() << why;
  ASSERT_GE(p.width, 2 * kPagePaddingPx + 80 * kCellWidthPx);
  ASSERT_GE(p.height, 2 * kPagePaddingPx + 22 * kCellHeightPx);

  // The title lines: frame, rule, title text, right frame.
  for (int row : {1, 22}) {
    expectGlyph(p, row, 1, kWhite, kLightGrey, "left frame");
    expectGlyph(p, row, 2, kBlue, kLightGrey, "rule");
    expectGlyph(p, row, 13, kBlue, kLightGrey, "title text");
    expectGlyph(p, row, 78, kBlack, kLightGrey, "right frame");
    EXPECT_TRUE(near(centre(p, row, 79), kBlack));
  }
  // Rank 1: the label, the gap, the full bar of 63, its end cap, the band of one cell.
  expectGlyph(p, 2, 1, kWhite, kLightGrey, "left frame");
  EXPECT_TRUE(near(centre(p, 2, 2), kLightGrey));
  expectGlyph(p, 2, 3, kBlack, kLightGrey, "name");
  expectGlyph(p, 2, 12, kBlack, kLightGrey, "label end");
  EXPECT_TRUE(near(centre(p, 2, 13), kBlack));
  const Cell barStart = cellAt(2, 14), barEnd = cellAt(2, 77);
  const int lowerHalf = barStart.top + kCellHeightPx * 3 / 4;
  const int upperHalf = barStart.top + kCellHeightPx / 4;
  EXPECT_EQ(pixelsOtherThan(p, barStart.left, lowerHalf, barEnd.left - 1, lowerHalf, kRed), 0)
      << "the bar's cells leave a gap";
  EXPECT_TRUE(near(p.at(cellAt(2, 40).left + kCellWidthPx / 2, upperHalf), kBlack));
  EXPECT_TRUE(near(p.at(barEnd.left + kCellWidthPx / 2, lowerHalf), kLightGrey)) << "end cap";
  EXPECT_TRUE(near(p.at(barEnd.left + kCellWidthPx / 2, upperHalf), kBlack)) << "end cap";
  EXPECT_TRUE(near(centre(p, 2, 78), kBlue)) << "band";

  // Rank 4 has no log: the end cap right after the gap, then the band up to column 78, whole.
  const Cell band = cellAt(5, 15);
  EXPECT_EQ(pixelsOtherThan(p, band.left, band.top, cellAt(5, 79).left - 1,
                            band.top + kCellHeightPx - 1, kBlue),
            0)
      << "the band's cells leave a gap";
  // The band's last column, from rank 1 to rank 20, with no gap between the rows.
  const int bandX = cellAt(2, 78).left + kCellWidthPx / 2;
  EXPECT_EQ(pixelsOtherThan(p, bandX, cellAt(2, 78).top, bandX, cellAt(22, 78).top - 1, kBlue), 0)
      << "the rows leave a gap";

  // The screen: 22 rows of exactly 22 cell heights, 80 columns of exactly 80 cell widths.
  EXPECT_EQ(screenSpan(p, cellAt(1, 1).left + kCellWidthPx / 2, -1),
            (std::pair{kPagePaddingPx, 22 * kCellHeightPx}));
  EXPECT_EQ(screenSpan(p, -1, cellAt(2, 1).top + kCellHeightPx / 2),
            (std::pair{kPagePaddingPx, 80 * kCellWidthPx}));
}

}  // namespace
