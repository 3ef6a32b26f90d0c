// The web page writer: glyphs, escaping, colours, rows, and the text for screen readers.
#include "report/html_page.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/fakes.h"

namespace {

using doorrpt::htmlPage;
using doorrpt::RankedDoor;

std::string pageOf(std::string_view bytes, std::string_view title = "T",
                   const std::vector<RankedDoor>& ranking = {}) {
  pc::PcScreen screen(8, 3);
  screen.feed(bytes);
  screen.finish();
  return htmlPage(screen, title, ranking);
}

// The picture's rows, each the text of its cells with the markup between them dropped.
std::vector<std::string> pictureRows(const std::string& page) {
  std::vector<std::string> rows;
  size_t at = page.find("<div class=\"screen\"");
  while ((at = page.find("<div>", at)) != std::string::npos) {
    const size_t end = page.find("</div>", at);
    std::string row;
    for (size_t cell = page.find("<b class=", at); cell < end;
         cell = page.find("<b class=", cell + 1)) {
      const size_t text = page.find('>', cell) + 1;
      row += page.substr(text, page.find("</b>", text) - text) + '|';
    }
    rows.push_back(row);
    at = end;
  }
  return rows;
}

TEST(HtmlPage, EveryCellItsGlyphEscaped) {
  const std::string page = pageOf(std::string("<&>\"\xb2\xdc\x01\x00", 8) + "\xb1\xcd\x1a");
  const std::vector<std::string> rows = pictureRows(page);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "&lt;|&amp;|&gt;|&quot;|\u2593|\u2584|\u263a| |");
  EXPECT_EQ(rows[1], "\u2592|\u2550|\u2192| | | | | |");
}

TEST(HtmlPage, AsManyRowsAsTheScreenFills) {
  EXPECT_EQ(pictureRows(pageOf("")).size(), 0u);
  EXPECT_EQ(pictureRows(pageOf("a\r\n\r\nb")).size(), 3u);
  EXPECT_EQ(pictureRows(pageOf("\x1b[44m\x1b[2J")).size(), 3u);
}

// Each cell's class gives its foreground and background in the VGA palette; bold is the
// bright foreground, blink is not drawn.
TEST(HtmlPage, ColoursInTheVgaPalette) {
  struct Case {
    const char* sgr;
    const char* rule;
  };
  const Case cases[] = {
      {"", ".a07{color:#AAAAAA;background:#000000}"},
      {"1;37;47", ".a7f{color:#FFFFFF;background:#AAAAAA}"},
      {"0;34;47", ".a71{color:#0000AA;background:#AAAAAA}"},
      {"0;30;47", ".a70{color:#000000;background:#AAAAAA}"},
      {"31;40", ".a04{color:#AA0000;background:#000000}"},
      {"37;44", ".a17{color:#AAAAAA;background:#0000AA}"},
      {"33;42", ".a26{color:#AA5500;background:#00AA00}"},
      {"35;46", ".a35{color:#AA00AA;background:#00AAAA}"},
      {"1;30", ".a08{color:#555555;background:#000000}"},
      {"1;31", ".a0c{color:#FF5555;background:#000000}"},
      {"1;32", ".a0a{color:#55FF55;background:#000000}"},
      {"1;33", ".a0e{color:#FFFF55;background:#000000}"},
      {"1;34", ".a09{color:#5555FF;background:#000000}"},
      {"1;35", ".a0d{color:#FF55FF;background:#000000}"},
      {"1;36", ".a0b{color:#55FFFF;background:#000000}"},
      {"5;36", ".a03{color:#00AAAA;background:#000000}"},
  };
  for (const Case& c : cases) {
    const std::string page = pageOf("\x1b[" + std::string(c.sgr) + "mx");
    EXPECT_NE(page.find(c.rule), std::string::npos) << c.sgr;
    const std::string cls = std::string(c.rule).substr(1, 3);
    EXPECT_NE(page.find("<b class=" + cls + ">x</b>"), std::string::npos) << c.sgr;
  }
}

TEST(HtmlPage, TitleAndRankingAsTextEscaped) {
  const std::string page =
      pageOf("x", "  Top <doors> & more  ",
             {{"LORD    ", "1234567"}, {"A&B\x80    ", "  12"}, {"<X>", "9a"}});
  EXPECT_NE(page.find("<title>Top &lt;doors&gt; &amp; more</title>"), std::string::npos);
  const size_t list = page.find("<ol class=\"alt\">");
  ASSERT_NE(list, std::string::npos);
  EXPECT_EQ(page.substr(list, page.find("</ol>") - list),
            "<ol class=\"alt\">\n"
            "<li>LORD: 1,234,567 bytes</li>\n"
            "<li>A&amp;B\u00c7: 12 bytes</li>\n"
            "<li>&lt;X&gt;: 9a bytes</li>\n");
}

// The page stands alone: nothing to run, nothing fetched.
TEST(HtmlPage, SelfContained) {
  pc::PcScreen screen;
  screen.feed(testing_support::readFile(std::string(TEST_DATA_DIR) + "/golden/many_logs/bltg"));
  const std::string page = htmlPage(screen, "t", {});
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n"));
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  for (const char* outside : {"<script", "<link", "src=", "href=", "url(", "@import", "http"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  const std::vector<std::string> rows = pictureRows(page);
  ASSERT_EQ(rows.size(), 22u);
  for (const std::string& row : rows) EXPECT_EQ(std::count(row.begin(), row.end(), '|'), 80);
}

}  // namespace
