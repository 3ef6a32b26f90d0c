// The web page in a real browser: headless Chromium, driven through its DevTools protocol on a
// pipe, lays out the page made from a golden board at several device scales and on a phone's
// viewport and takes screenshots; the pixels must show the PC's colours at chosen cells, the
// bands and bars whole without a seam, the frame filling its cells, and no sideways scrolling.
// Run once with the fonts of the system and once with one unrelated monospace font alone.
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <utility>

#include "report/html_page.h"
#include "report_harness.h"
#include "support/fakes.h"

extern char** environ;

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kBlue = 0x0000AA;
constexpr uint32_t kRed = 0xAA0000;
constexpr uint32_t kLightGrey = 0xAAAAAA;
constexpr uint32_t kWhite = 0xFFFFFF;

// The one font of the run with a single font: Debian's fonts-noto-mono (scripts/test.sh
// installs it), a monospace font the page does not name.
constexpr const char* kLoneFont = "/usr/share/fonts/truetype/noto/NotoMono-Regular.ttf";

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  uint32_t at(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
};

bool readPng(const std::string& bytes, Picture& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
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

std::string base64Decode(std::string_view text) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else
      continue;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// The text of a JSON string member `"name":"..."` in a protocol message (the protocol's
// values that the test reads hold no escaped quotes).
std::string member(const std::string& message, const std::string& name) {
  const std::string key = "\"" + name + "\":\"";
  const size_t at = message.find(key);
  if (at == std::string::npos) return "";
  const size_t start = at + key.size();
  return message.substr(start, message.find('"', start) - start);
}

// Headless Chromium with its DevTools protocol on fds 3 and 4: messages of JSON, each ended by
// a NUL byte. One page, attached as a flat session.
class Chromium {
 public:
  // Starts the browser; `fontConfig`, when not empty, is the fontconfig file it reads. An
  // empty answer means it runs; otherwise why not.
  std::string start(const std::string& dir, const std::string& fontConfig) {
    if (std::system("command -v chromium >/dev/null 2>&1") != 0)
      return "chromium is not installed (scripts/test.sh installs it)";
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return "no pipe";
    // Away from 3 and 4, so that the child's dup2 onto them never meets its own source.
    const int childIn = ::fcntl(in[0], F_DUPFD_CLOEXEC, 10);
    const int childOut = ::fcntl(out[1], F_DUPFD_CLOEXEC, 10);
    ::close(in[0]);
    ::close(out[1]);
    toBrowser_ = in[1];
    fromBrowser_ = out[0];
    std::vector<std::string> args = {"chromium",
                                     "--headless",
                                     "--remote-debugging-pipe",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--hide-scrollbars",
                                     "--user-data-dir=" + dir + "/profile"};
    if (::geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back("about:blank");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).substr(0, 16) != "FONTCONFIG_FILE=") env.push_back(*e);
    if (!fontConfig.empty()) env.push_back("FONTCONFIG_FILE=" + fontConfig);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string log = dir + "/chromium.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_adddup2(&actions, childIn, 3);
    posix_spawn_file_actions_adddup2(&actions, childOut, 4);
    const int spawned =
        posix_spawnp(&pid_, "chromium", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(childIn);
    ::close(childOut);
    if (spawned != 0) {
      pid_ = -1;
      return "chromium could not be started";
    }
    const std::string target = call("Target.createTarget", "{\"url\":\"about:blank\"}", false);
    session_ = member(
        call("Target.attachToTarget",
             "{\"targetId\":\"" + member(target, "targetId") + "\",\"flatten\":true}", false),
        "sessionId");
    if (session_.empty()) return "chromium's DevTools protocol did not answer: " + log;
    call("Page.enable", "{}");
    return "";
  }

  ~Chromium() {
    if (pid_ > 0) {
      call("Browser.close", "{}", false);
      ::close(toBrowser_);
      ::close(fromBrowser_);
      int status;
      ::waitpid(pid_, &status, 0);
    }
  }

  // The answer to one command (events before it are passed over), "" when there is none.
  std::string call(const std::string& method, const std::string& params, bool onPage = true) {
    const int id = ++lastId_;
    std::string message =
        "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params;
    if (onPage) message += ",\"sessionId\":\"" + session_ + "\"";
    message += "}";
    message += '\0';
    for (size_t done = 0; done < message.size();) {
      const ssize_t n = ::write(toBrowser_, message.data() + done, message.size() - done);
      if (n <= 0) return "";
      done += static_cast<size_t>(n);
    }
    const std::string answer = "{\"id\":" + std::to_string(id) + ",";
    for (std::string m; next(m);)
      if (m.starts_with(answer)) return m;
    return "";
  }

  // Passes over messages up to the event `method`; false when the browser stopped first.
  bool awaitEvent(const std::string& method) {
    const std::string wanted = "\"method\":\"" + method + "\"";
    for (std::string m; next(m);)
      if (m.find(wanted) != std::string::npos) return true;
    return false;
  }

 private:
  // The next message. A browser that says nothing for a minute counts as stopped, so that a
  // hung browser fails the test instead of holding it.
  bool next(std::string& message) {
    for (;;) {
      const size_t end = buffer_.find('\0');
      if (end != std::string::npos) {
        message = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return true;
      }
      pollfd p{fromBrowser_, POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) return false;
      char chunk[65536];
      const ssize_t n = ::read(fromBrowser_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int toBrowser_ = -1;
  int fromBrowser_ = -1;
  int lastId_ = 0;
  std::string session_;
  std::string buffer_;
};

// A viewport: CSS pixels, device scale, and whether it is a phone's (the page's viewport
// setting then decides its layout width).
struct Viewport {
  int width, height;
  double scale;
  bool mobile;
};

struct Shot {
  Picture picture;
  int scrollWidth = 0;  // of the document, in CSS pixels
  int innerWidth = 0;   // of the viewport
};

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

// Where the screen lies in a screenshot, found from its pixels: its corner and its cell.
struct Screen {
  int left = -1, top = -1, width = 0, height = 0;
  double cellWidth = 0, cellHeight = 0;
};

// The pixels strictly inside a block of cells (rows r0 to r1, columns c0 to c1), one pixel
// clear of its edges, where nothing of a neighbour may reach at any scale.
struct Box {
  int x0, y0, x1, y1;
};

Box inside(const Screen& s, int r0, int c0, int r1, int c1) {
  return {static_cast<int>(std::floor(s.left + (c0 - 1) * s.cellWidth)) + 1,
          static_cast<int>(std::floor(s.top + (r0 - 1) * s.cellHeight)) + 1,
          static_cast<int>(std::ceil(s.left + c1 * s.cellWidth)) - 2,
          static_cast<int>(std::ceil(s.top + r1 * s.cellHeight)) - 2};
}

int pixelsOtherThan(const Picture& p, const Box& b, uint32_t rgb) {
  int other = 0;
  for (int y = b.y0; y <= b.y1; ++y)
    for (int x = b.x0; x <= b.x1; ++x)
      if (!near(p.at(x, y), rgb)) ++other;
  return other;
}

uint32_t centre(const Picture& p, const Screen& s, int row, int column) {
  return p.at(static_cast<int>(s.left + (column - 0.5) * s.cellWidth),
              static_cast<int>(s.top + (row - 0.5) * s.cellHeight));
}

// A glyph in `ink` on `paper`: every pixel inside the cell one of the two or a blend of them,
// and ink drawn.
void expectGlyph(const Picture& p, const Screen& s, int row, int column, uint32_t ink,
                 uint32_t paper, const char* what) {
  const Box b = inside(s, row, column, row, column);
  int inked = 0, off = 0;
  for (int y = b.y0; y <= b.y1; ++y) {
    for (int x = b.x0; x <= b.x1; ++x) {
      const double t = blend(p.at(x, y), paper, ink);
      if (t < 0) ++off;
      if (t > 0.9) ++inked;
    }
  }
  EXPECT_EQ(off, 0) << what << " at " << row << "," << column << ": pixels of other colours";
  EXPECT_GT(inked, 0) << what << " at " << row << "," << column << ": no ink";
}

// A shade element down a column of cells: only its two colours, and ink in every row of pixels
// from the first cell's top to the last one's bottom, so no gap parts the rows.
void expectShadeColumn(const Picture& p, const Screen& s, int r0, int r1, int column, uint32_t ink,
                       uint32_t paper, const char* what) {
  const Box b = inside(s, r0, column, r1, column);
  int off = 0, bareRows = 0;
  for (int y = b.y0; y <= b.y1; ++y) {
    bool inked = false;
    for (int x = b.x0; x <= b.x1; ++x) {
      if (near(p.at(x, y), ink))
        inked = true;
      else if (!near(p.at(x, y), paper))
        ++off;
    }
    if (!inked) ++bareRows;
  }
  EXPECT_EQ(off, 0) << what << ": pixels of other colours";
  EXPECT_EQ(bareRows, 0) << what << ": rows of pixels without ink";
}

// The first and last pixel not of the page's colour down the column at x or along the row at
// y (the other given as -1), or -1 and -2 when there is none.
std::pair<int, int> span(const Picture& p, int x, int y) {
  const int length = x >= 0 ? p.height : p.width;
  int first = -1, last = -2;
  for (int i = 0; i < length; ++i) {
    if (near(x >= 0 ? p.at(x, i) : p.at(i, y), doorrpt::kPageRgb)) continue;
    if (first < 0) first = i;
    last = i;
  }
  return {first, last};
}

class BrowserPage : public ::testing::Test {
 protected:
  // Screenshots of the page made from the three-log golden board (ranked as `measure` says,
  // with the days of `daily`) in each viewport, or a reason why none could be taken. With
  // `loneFont`, Chromium sees that font file alone.
  std::string screenshots(const std::vector<Viewport>& viewports, bool loneFont,
                          std::vector<Shot>& shots, const doorrpt::RankingMeasure& measure = {},
                          const std::vector<std::vector<std::optional<uint64_t>>>& daily = {}) {
    pc::PcScreen screen;
    screen.feed(testing_support::readFile(std::string(TEST_DATA_DIR) + "/golden/three_logs/bltg"));
    screen.finish();
    const std::string_view names[] = {"LORD    ", "ARENA   ", "BRE"};
    const report_test::RankedTable ranked({{names[0], "1200"}, {names[1], "950"}, {names[2], "80"}},
                                          measure, [&](std::string_view name) {
                                            for (size_t i = 0; i < daily.size(); ++i)
                                              if (names[i] == name) return daily[i];
                                            return std::vector<std::optional<uint64_t>>();
                                          });
    scratch_.write("page.html", doorrpt::htmlPage(screen, "golden", ranked.ranking,
                                                  "2026-12-24T04:15:00+01:00"));
    const std::string dir = scratch_.path();
    std::string fontConfig;
    if (loneFont) {
      if (::access(kLoneFont, R_OK) != 0)
        return std::string(kLoneFont) + " is missing (scripts/test.sh installs fonts-noto-mono)";
      ::mkdir((dir + "/fonts").c_str(), 0755);
      if (::symlink(kLoneFont, (dir + "/fonts/lone.ttf").c_str()) != 0) return "no font link";
      scratch_.write("fonts.conf",
                     "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                     "<fontconfig><dir>" +
                         dir + "/fonts</dir><cachedir>" + dir +
                         "/fontcache</cachedir></fontconfig>\n");
      fontConfig = dir + "/fonts.conf";
    }
    Chromium browser;
    if (std::string why = browser.start(dir, fontConfig); !why.empty()) return why;
    for (const Viewport& v : viewports) {
      char metrics[200];
      std::snprintf(metrics, sizeof metrics,
                    "{\"width\":%d,\"height\":%d,\"deviceScaleFactor\":%g,\"mobile\":%s}", v.width,
                    v.height, v.scale, v.mobile ? "true" : "false");
      browser.call("Emulation.setDeviceMetricsOverride", metrics);
      browser.call("Page.navigate", "{\"url\":\"file://" + dir + "/page.html\"}");
      if (!browser.awaitEvent("Page.loadEventFired")) return "chromium loaded no page";
      const std::string widths =
          member(browser.call("Runtime.evaluate",
                              "{\"expression\":\"document.fonts.ready.then(() => "
                              "document.documentElement.scrollWidth + ' ' + innerWidth)\","
                              "\"awaitPromise\":true,\"returnByValue\":true}"),
                 "value");
      Shot shot;
      if (std::sscanf(widths.c_str(), "%d %d", &shot.scrollWidth, &shot.innerWidth) != 2)
        return "chromium measured nothing";
      const std::string png = base64Decode(
          member(browser.call("Page.captureScreenshot", "{\"format\":\"png\"}"), "data"));
      if (!readPng(png, shot.picture)) return "chromium took no screenshot";
      // DOORRPT_SCREENSHOTS names a folder that keeps the screenshots (the README's pictures).
      if (const char* keep = std::getenv("DOORRPT_SCREENSHOTS")) {
        char name[80];
        std::snprintf(name, sizeof name, "/%s%s%d-%g.png", loneFont ? "lone-" : "",
                      measure.growth ? "chart-" : "", v.width, v.scale);
        std::ofstream(keep + std::string(name), std::ios::binary) << png;
      }
      shots.push_back(std::move(shot));
    }
    return "";
  }

  void expectGoldenBoardIn(const std::vector<Viewport>& viewports, bool loneFont);

  testing_support::ScratchDir scratch_;
};

// The screen found in a screenshot, checked against where the page's style puts it: padding
// min(16px, 2vw), the width of the page up to the maximum, the 80 x 22 cells' aspect.
Screen locate(const Shot& shot, const Viewport& v) {
  Screen s;
  const Picture& p = shot.picture;
  s.top = span(p, p.width / 2, -1).first;
  if (s.top < 0) {
    ADD_FAILURE() << "no screen";
    return s;
  }
  const auto [left, right] = span(p, -1, s.top + 1);
  s.left = left;
  s.width = right - left + 1;
  s.cellWidth = s.width / 80.0;
  const auto [top, bottom] = span(p, static_cast<int>(s.left + 78.5 * s.cellWidth), -1);
  s.height = bottom - top + 1;
  s.cellHeight = s.height / 22.0;

  const double padding = std::min<double>(doorrpt::kPagePaddingPx, 0.02 * v.width);
  const double width = std::min<double>(v.width - 2 * padding, doorrpt::kScreenMaxWidthPx);
  EXPECT_NEAR(s.left, padding * v.scale, 1.0);
  EXPECT_NEAR(s.top, padding * v.scale, 1.0);
  EXPECT_EQ(top, s.top);
  EXPECT_NEAR(s.width, width * v.scale, 1.5);
  // The layout may round the picture's height to a whole pixel: the aspect within that.
  EXPECT_NEAR(s.height, s.width * 22 * doorrpt::kCellHeight / (80.0 * doorrpt::kCellWidth),
              v.scale + 0.5);
  return s;
}

// What every screenshot must show of the three-log board.
void expectGoldenBoard(const Shot& shot, const Viewport& v) {
  EXPECT_LE(shot.scrollWidth, shot.innerWidth) << "the page scrolls sideways";
  EXPECT_EQ(shot.innerWidth, v.width);
  const Screen s = locate(shot, v);
  if (s.top < 0) return;
  const Picture& p = shot.picture;

  // The title lines: frame, rule, title text, right frame.
  for (int row : {1, 22}) {
    expectGlyph(p, s, row, 2, kBlue, kLightGrey, "rule");
    expectGlyph(p, s, row, 13, kBlue, kLightGrey, "title text");
    expectGlyph(p, s, row, 78, kBlack, kLightGrey, "right frame");
    EXPECT_TRUE(near(centre(p, s, row, 79), kBlack));
  }
  // The frame: ▓ down the left edge, ▒ after the names, filling their cells row after row.
  expectShadeColumn(p, s, 1, 22, 1, kWhite, kLightGrey, "left frame");
  expectShadeColumn(p, s, 2, 21, 12, kBlack, kLightGrey, "label's end");
  // Rank 1: the label, the gap, the full bar of 63, its end cap, the band of one cell.
  EXPECT_TRUE(near(centre(p, s, 2, 2), kLightGrey));
  expectGlyph(p, s, 2, 3, kBlack, kLightGrey, "name");
  EXPECT_TRUE(near(centre(p, s, 2, 13), kBlack));
  // The bar: its lower half red from end to end, its upper half black, both without a gap.
  Box bar = inside(s, 2, 14, 2, 76);
  Box upper = bar, lower = bar;
  upper.y1 = static_cast<int>(std::ceil(s.top + 1.5 * s.cellHeight)) - 2;
  lower.y0 = static_cast<int>(std::floor(s.top + 1.5 * s.cellHeight)) + 1;
  EXPECT_EQ(pixelsOtherThan(p, lower, kRed), 0) << "the bar leaves a gap";
  EXPECT_EQ(pixelsOtherThan(p, upper, kBlack), 0) << "above the bar";
  Box cap = inside(s, 2, 77, 2, 77);
  cap.y0 = lower.y0;
  EXPECT_EQ(pixelsOtherThan(p, cap, kLightGrey), 0) << "end cap";
  EXPECT_TRUE(near(centre(p, s, 2, 78), kBlue)) << "band";
  // Ranks 4 to 20 have no log: the band from column 15 to 78 in all their rows, one blue
  // field without a seam between cells or rows; and the band's last column from rank 1 down.
  EXPECT_EQ(pixelsOtherThan(p, inside(s, 5, 15, 21, 78), kBlue), 0) << "the band has seams";
  EXPECT_EQ(pixelsOtherThan(p, inside(s, 2, 78, 21, 78), kBlue), 0) << "the rows leave a gap";
  for (int row = 5; row <= 21; ++row) {
    Box endCap = inside(s, row, 14, row, 14);
    endCap.y0 = static_cast<int>(std::floor(s.top + (row - 0.5) * s.cellHeight)) + 1;
    EXPECT_EQ(pixelsOtherThan(p, endCap, kLightGrey), 0) << "end cap of row " << row;
  }
}

const std::vector<Viewport> kDesktops = {
    {800, 720, 1, false},    {800, 720, 1.25, false},
    {800, 720, 1.5, false},  {800, 720, 0.8, false},
    {800, 720, 0.9, false},  {800, 720, 1.1, false},
    {800, 720, 1.75, false}, {800, 720, 3, false},
    {1400, 900, 1, false},  // wider than the screen's maximum
};
const Viewport kPhone = {390, 844, 3, true};

// The golden board's screenshots in each viewport, each as expectGoldenBoard wants it.
void BrowserPage::expectGoldenBoardIn(const std::vector<Viewport>& viewports, bool loneFont) {
  std::vector<Shot> shots;
  if (const std::string why = screenshots(viewports, loneFont, shots); !why.empty())
    GTEST_SKIP() << why;
  for (size_t i = 0; i < shots.size(); ++i) {
    SCOPED_TRACE(std::to_string(viewports[i].width) + " px at " +
                 std::to_string(viewports[i].scale));
    expectGoldenBoard(shots[i], viewports[i]);
  }
}

TEST_F(BrowserPage, TheGoldenBoardAtEveryScaleAndOnAPhone) {
  std::vector<Viewport> viewports = kDesktops;
  viewports.push_back(kPhone);
  expectGoldenBoardIn(viewports, false);
}

// The frame and the bars are shapes: a font without block elements changes nothing of them.
TEST_F(BrowserPage, TheGoldenBoardWithOneUnrelatedMonospaceFont) {
  expectGoldenBoardIn({{800, 720, 1, false}, {800, 720, 1.25, false}, kPhone}, true);
}

// The chart beside each row of a ranking by growth, on desktops and phones at whole device
// scales: every pixel of it the bar's, the baseline's or the page's colour (nothing blended, as
// shapes drawn to the pixel give), each day a column of 9 CSS pixels at a pitch of 12, a day
// without a run a gap without its baseline, each bar's height its share of the tallest of 22
// pixels, and the page still without sideways scrolling.
TEST_F(BrowserPage, TheChartOfEachDoorsDaysOnDesktopsAndPhones) {
  constexpr uint32_t kBar = 0xFF5555, kBase = 0x555555;
  const std::vector<std::optional<uint64_t>> lord = {5000, 10000, std::nullopt, 0,
                                                     2500, 7500,  10000};
  const doorrpt::RankingMeasure measure{true,
                                        7,
                                        "2026-12-17T04:15:00+01:00",
                                        7,
                                        {"2026-12-18", "2026-12-19", "2026-12-20", "2026-12-21",
                                         "2026-12-22", "2026-12-23", "2026-12-24"}};
  const std::vector<Viewport> viewports = {
      {800, 1000, 1, false}, {800, 1000, 2, false}, kPhone, {320, 700, 2, true}};
  std::vector<Shot> shots;
  if (const std::string why = screenshots(viewports, false, shots, measure,
                                          {lord, {1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0}});
      !why.empty())
    GTEST_SKIP() << why;
  for (size_t i = 0; i < shots.size(); ++i) {
    const Viewport& v = viewports[i];
    SCOPED_TRACE(std::to_string(v.width) + " px at " + std::to_string(v.scale));
    const Picture& p = shots[i].picture;
    EXPECT_LE(shots[i].scrollWidth, shots[i].innerWidth) << "the page scrolls sideways";
    const int scale = static_cast<int>(v.scale);
    // LORD's chart is the first: its baseline the first row below the screen with a day's width
    // of the baseline's colour, its left end where that begins.
    const int pitch = 12 * scale, bar = 9 * scale;
    const Screen screen = locate(shots[i], v);
    int base = -1, left = -1;
    for (int y = screen.top + screen.height; y < p.height && base < 0; ++y)
      for (int x = 0, run = 0; x < p.width; ++x) {
        run = p.at(x, y) == kBase ? run + 1 : 0;
        if (run == bar) {
          base = y;
          left = x - bar + 1;
          break;
        }
      }
    ASSERT_GE(base, 0) << "no chart";
    const int top = base - 22 * scale;
    EXPECT_LE(left + 7 * pitch, v.width * scale) << "the chart runs off the screen";
    int blended = 0;
    for (int y = top - 2 * scale; y < base + 2 * scale; ++y)
      for (int x = left - scale; x < left + 7 * pitch; ++x)
        if (const uint32_t c = p.at(x, y); c != kBar && c != kBase && c != doorrpt::kPageRgb)
          ++blended;
    EXPECT_EQ(blended, 0) << "pixels blended into the chart";
    for (int day = 0; day < 7; ++day) {
      SCOPED_TRACE("day " + std::to_string(day + 1));
      const int x0 = left + day * pitch;
      int baseline = 0, height = 0;
      for (int x = x0 - 1; x < x0 + pitch - 1; ++x) baseline += p.at(x, base) == kBase;
      for (int y = base - 1; y >= top - scale; --y) height += p.at(x0 + bar / 2, y) == kBar;
      EXPECT_EQ(baseline, lord[day] ? bar : 0);
      const uint64_t growth = lord[day].value_or(0);
      const int expected = growth == 0 ? 0 : std::max<int>(1, (growth * 22 + 5000) / 10000);
      EXPECT_EQ(height, expected * scale);
    }
  }
}

}  // namespace
