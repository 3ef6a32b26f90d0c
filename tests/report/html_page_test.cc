// The web page writer: the picture's shapes and glyphs, colours, escaping, the ranking table and
// the empty board; and the JSON feed.
#include "report/html_page.h"

#include <gtest/gtest.h>

#include "report/json_feed.h"
#include "report_harness.h"
#include "support/fakes.h"

namespace {

using doorrpt::htmlPage;
using report_test::RankedTable;

constexpr const char* kTime = "2026-12-24T04:15:00+01:00";

std::string pageOf(std::string_view bytes, std::string_view title = "T",
                   const doorrpt::Ranking& ranking = {}) {
  pc::PcScreen screen(8, 3);
  screen.feed(bytes);
  screen.finish();
  return htmlPage(screen, title, ranking, kTime);
}

bool has(const std::string& page, const std::string& part) {
  return page.find(part) != std::string::npos;
}

// The picture's elements, in order, from the <svg> to its end.
std::string pictureOf(const std::string& page) {
  const size_t start = page.find("<svg");
  if (start == std::string::npos) return "";
  return page.substr(start, page.find("</svg>") + 6 - start);
}

// Each colour's background is one path of its runs, row by row; a block element that spans
// its cell is one rectangle for its run; the halves of ▌ and ▐ are their own.
TEST(HtmlPage, BackgroundsAndBlockElementsAsShapesInRuns) {
  // Row 1: two blue cells, three ▄ in red on black. Row 2: ▌ ▐ █ ▀ in light grey.
  const std::string picture =
      pictureOf(pageOf("\x1b[44m  \x1b[0;31m\xdc\xdc\xdc\x1b[0m\r\n\xdd\xde\xdb\xdf"));
  EXPECT_TRUE(
      picture.starts_with("<svg class=\"screen\" viewBox=\"0 0 72 36\" width=\"72\" "
                          "height=\"36\" preserveAspectRatio=\"none\" "
                          "shape-rendering=\"crispEdges\" "
                          "aria-hidden=\"true\">\n"))
      << picture;
  EXPECT_TRUE(has(picture, "<path fill=\"#0000AA\" d=\"M0 0h18v18h-18z\"/>\n")) << picture;
  EXPECT_TRUE(has(picture, "<path fill=\"#000000\" d=\"M18 0h54v18h-54zM0 18h72v18h-72z\"/>\n"))
      << picture;
  EXPECT_TRUE(has(picture, "<path fill=\"#AA0000\" d=\"M18 9h27v9h-27z\"/>\n")) << picture;
  EXPECT_TRUE(has(picture,
                  "<path fill=\"#AAAAAA\" d=\"M0 18h4v18h-4zM13 18h5v18h-5zM18 18h9v18h-9z"
                  "M27 18h9v9h-9z\"/>\n"))
      << picture;
  EXPECT_FALSE(has(picture, "<text")) << picture;

  // The straight lines too: ═ and ─ join the next cell, │ and ║ stand in the middle.
  const std::string lines = pictureOf(pageOf("\xcd\xcd\xc4\xb3\xba"));
  EXPECT_TRUE(has(lines,
                  "<path fill=\"#AAAAAA\" d=\"M0 5.625h18v1.125h-18zM0 7.875h18v1.125h-18z"
                  "M18 7.875h9v1.125h-9zM30 0h2v18h-2zM38 0h2v18h-2zM41 0h2v18h-2z\"/>"))
      << lines;
}

// A shade's dots are defined once, as shapes, and placed in each of its cells in its colour.
TEST(HtmlPage, ShadesDefinedOnceAndPlacedInTheirColour) {
  const std::string picture = pictureOf(pageOf("\x1b[1;37;47m\xb2\xb2\x1b[0;30m\xb1\xb0"));
  // ▓: rows of 11011101 and 01110111, each dot an eighth of the cell's height.
  EXPECT_TRUE(has(picture, "<defs><path id=\"g176\" d=\"M2 0h1v1.125h-1zM6 0h1v1.125h-1z"))
      << picture;
  EXPECT_TRUE(has(picture,
                  "<path id=\"g178\" d=\"M0 0h2v1.125h-2zM3 0h3v1.125h-3zM7 0h1v1.125h-1z"
                  "M1 1.125h3v1.125h-3zM5 1.125h3v1.125h-3zM0 2.25h2v1.125h-2z"))
      << picture;
  EXPECT_TRUE(has(picture,
                  "<use href=\"#g178\" x=\"0\" y=\"0\" fill=\"#FFFFFF\"/>"
                  "<use href=\"#g178\" x=\"9\" y=\"0\" fill=\"#FFFFFF\"/>"
                  "<use href=\"#g177\" x=\"18\" y=\"0\" fill=\"#000000\"/>"
                  "<use href=\"#g176\" x=\"27\" y=\"0\" fill=\"#000000\"/>"))
      << picture;
}

// Text glyphs are text, each placed at its cell, one element for each colour of a row; blanks
// and the glyphs drawn as shapes (═) are not text; what HTML reserves is escaped.
TEST(HtmlPage, TextGlyphsPlacedByCellAndEscaped) {
  const std::string picture =
      pictureOf(pageOf(std::string("<&>\"\x01\x00\xcd", 7) + "\x1b[1;33mA\x1b[0m\r\n z"));
  EXPECT_TRUE(has(picture,
                  "<text x=\"0 9 18 27 36\" y=\"13.5\" fill=\"#AAAAAA\">"
                  "&lt;&amp;&gt;&quot;\u263a</text>\n"))
      << picture;
  EXPECT_TRUE(has(picture, "<text x=\"63\" y=\"13.5\" fill=\"#FFFF55\">A</text>\n")) << picture;
  // The line that reached the last column wrapped at once: CR LF then start row 3.
  EXPECT_TRUE(has(picture, "<text x=\"9\" y=\"49.5\" fill=\"#AAAAAA\">z</text>\n")) << picture;
}

TEST(HtmlPage, AsManyRowsAsTheScreenFills) {
  EXPECT_EQ(pictureOf(pageOf("")), "");
  EXPECT_TRUE(has(pictureOf(pageOf("a\r\n\r\nb")), "viewBox=\"0 0 72 54\""));
  EXPECT_TRUE(has(pictureOf(pageOf("\x1b[44m\x1b[2J")), "viewBox=\"0 0 72 54\""));
}

// Foreground and background in the VGA palette; bold is the bright foreground, blink is not
// drawn.
TEST(HtmlPage, ColoursInTheVgaPalette) {
  struct Case {
    const char* sgr;
    const char* ink;
    const char* paper;
  };
  const Case cases[] = {
      {"", "#AAAAAA", "#000000"},        {"1;37;47", "#FFFFFF", "#AAAAAA"},
      {"0;34;47", "#0000AA", "#AAAAAA"}, {"31;40", "#AA0000", "#000000"},
      {"33;42", "#AA5500", "#00AA00"},   {"35;46", "#AA00AA", "#00AAAA"},
      {"1;30", "#555555", "#000000"},    {"1;31", "#FF5555", "#000000"},
      {"1;32", "#55FF55", "#000000"},    {"1;34", "#5555FF", "#000000"},
      {"1;35", "#FF55FF", "#000000"},    {"1;36", "#55FFFF", "#000000"},
      {"5;36", "#00AAAA", "#000000"},
  };
  for (const Case& c : cases) {
    // A full line, so that no other background shares the row.
    const std::string picture =
        pictureOf(pageOf("\x1b[" + std::string(c.sgr) + "mx\x1b[K" + "\r\n"));
    EXPECT_TRUE(has(picture, "fill=\"" + std::string(c.ink) + "\">x</text>")) << c.sgr;
    EXPECT_TRUE(has(picture, "<path fill=\"" + std::string(c.paper) + "\" d=\"M0 0h72v18h-72z"))
        << c.sgr << picture;
  }
}

TEST(HtmlPage, TitleAndRankingTableEscaped) {
  const std::string page = pageOf(
      "x", "  Top <doors> & more  ",
      RankedTable({{"LORD    ", "1234567"}, {"A&B\x80    ", "  12"}, {"<X>", "9a"}}).ranking);
  EXPECT_TRUE(has(page, "<html lang=\"en\">"));
  EXPECT_TRUE(has(page, "<title>Top &lt;doors&gt; &amp; more</title>"));
  EXPECT_TRUE(has(page, "<h1 class=\"alt\">Top &lt;doors&gt; &amp; more</h1>"));
  const size_t table = page.find("<h2 id=\"ranking\">");
  ASSERT_NE(table, std::string::npos);
  EXPECT_EQ(page.substr(table, page.find("</table>") - table),
            "<h2 id=\"ranking\">Doors by the size of their logs</h2>\n"
            "<table aria-labelledby=\"ranking\">\n"
            "<thead><tr><th class=\"n\" scope=\"col\">Rank</th><th scope=\"col\">Door</th>"
            "<th class=\"n\" scope=\"col\">Size (bytes)</th></tr></thead>\n<tbody>\n"
            "<tr><td class=\"n\">1</td><td>LORD</td><td class=\"n\">1,234,567</td></tr>\n"
            "<tr><td class=\"n\">2</td><td>A&amp;B\u00c7</td><td class=\"n\">12</td></tr>\n"
            "<tr><td class=\"n\">3</td><td>&lt;X&gt;</td><td class=\"n\">9a</td></tr>\n"
            "</tbody>\n");
  EXPECT_TRUE(has(page,
                  "<p>Made on <time datetime=\"2026-12-24T04:15:00+01:00\">"
                  "2026-12-24 04:15:00 +01:00</time>.</p>"));
}

// The page's table has the bulletins' twenty ranks, the feed every door.
TEST(HtmlPage, TheTableShowsTheBulletinsRanksAndTheFeedEveryDoor) {
  doorrpt::DoorTable table;
  for (doorrpt::Row rank = 1; rank <= 21; ++rank) {
    table.store(doorrpt::DoorTable::kNameField, rank,
                doorrpt::Text(report_test::numbered("D", rank)));
    table.store(doorrpt::DoorTable::kSizeField, rank, doorrpt::Text("1"));
  }
  const doorrpt::Ranking ranking(table, 21);
  const std::string page = pageOf("x", "T", ranking);
  EXPECT_TRUE(has(page, "<td>D20</td>"));
  EXPECT_FALSE(has(page, "<td>D21</td>"));
  EXPECT_TRUE(has(doorrpt::jsonFeed(kTime, ranking), "{\"rank\": 21, \"name\": \"D21\""));
}

TEST(HtmlPage, AnEmptyBoardSaysSo) {
  const std::string page = pageOf("x");
  EXPECT_FALSE(has(page, "<table"));
  EXPECT_TRUE(has(page,
                  "<h2 id=\"ranking\">Doors by the size of their logs</h2>\n<p>No door "
                  "was ranked: the BBS directory holds no door logs (*.LOG).</p>"));
  EXPECT_TRUE(has(page, "<time datetime=\"2026-12-24T04:15:00+01:00\">"));
}

// With --days the table and the feed say what they rank by: the growth, or on the first run
// the size; the doors' numbers are passed on as they are. By growth both say from which run the
// growth counts, and give each door's days: the page as a chart beside its row, the feed as a
// list with null for a day without a run.
TEST(HtmlPage, TheMeasureOfARankingByGrowth) {
  const std::vector<std::string> dates{"2026-12-22", "2026-12-23", "2026-12-24"};
  const struct Case {
    doorrpt::RankingMeasure measure;
    const char* heading;
    const char* words;  // below the heading, or nothing
    const char* column;
    const char* feed;
    const char* door;
  } cases[] = {
      {{true, 7, "2026-12-17T04:15:00+01:00", 7, dates},
       "Doors by how much their logs grew in the last 7 days",
       "<p>Grown since <time datetime=\"2026-12-17T04:15:00+01:00\">2026-12-17 04:15:00 "
       "+01:00</time>, 7 of 7 days.</p>",
       "Growth (bytes)",
       "\"measure\": \"growth\", \"days\": 7, \"from\": \"2026-12-17T04:15:00+01:00\", ",
       ", \"daily\": [5, null, 0]"},
      {{true, 1, "2026-12-21T04:15:00+01:00", 0, dates},
       "Doors by how much their logs grew in the last 1 day",
       "<p>Grown since <time datetime=\"2026-12-21T04:15:00+01:00\">2026-12-21 04:15:00 "
       "+01:00</time>, 0 of 1 day.</p>",
       "Growth (bytes)",
       "\"measure\": \"growth\", \"days\": 1, \"from\": \"2026-12-21T04:15:00+01:00\", ",
       ", \"daily\": [5, null, 0]"},
      {{false, 30},
       "Doors by the size of their logs (by their growth in the last 30 days from the next run "
       "on)",
       nullptr,
       "Size (bytes)",
       "\"measure\": \"size\", \"days\": 30, ",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    const RankedTable ranked({{"LORD    ", "   12"}}, c.measure, [](std::string_view name) {
      EXPECT_EQ(name, "LORD    ");
      return std::vector<std::optional<uint64_t>>{5, std::nullopt, 0};
    });
    const doorrpt::Ranking& ranking = ranked.ranking;
    const std::string page = doorrpt::htmlPage(pc::PcScreen(), "t", ranking, kTime);
    EXPECT_TRUE(has(page, std::string("<h2 id=\"ranking\">") + c.heading + "</h2>\n" +
                              (c.words ? std::string(c.words) + "\n" : "") + "<table"))
        << page;
    EXPECT_TRUE(has(page, std::string("scope=\"col\">") + c.column + "</th>"));
    EXPECT_EQ(has(page, "<th scope=\"col\">Day by day</th>"), c.measure.growth);
    EXPECT_EQ(has(page, "<td class=\"c\"><svg class=\"chart\""), c.measure.growth);
    EXPECT_EQ(has(page,
                  "aria-label=\"LORD, growth by day: 2026-12-22 5 bytes; 2026-12-23 no run; "
                  "2026-12-24 0 bytes\""),
              c.measure.growth);
    EXPECT_EQ(doorrpt::jsonFeed(kTime, ranking),
              std::string("{\"generated\": \"2026-12-24T04:15:00+01:00\", ") + c.feed +
                  "\"doors\": [\n  {\"rank\": 1, \"name\": \"LORD\", \"bytes\": 12" + c.door +
                  "}\n]}\n");
  }
}

// The page stands alone: nothing to run, nothing fetched; the only references are to the
// picture's own shapes.
TEST(HtmlPage, SelfContained) {
  pc::PcScreen screen;
  screen.feed(testing_support::readFile(std::string(TEST_DATA_DIR) + "/golden/many_logs/bltg"));
  const std::string page = htmlPage(screen, "t", {}, kTime);
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n"));
  EXPECT_TRUE(has(page, "<meta charset=\"utf-8\">"));
  for (const char* outside : {"<script", "<link", "<image", "src=", "url(", "@import", "http"})
    EXPECT_FALSE(has(page, outside)) << outside;
  for (size_t at = page.find("href="); at != std::string::npos; at = page.find("href=", at + 1))
    EXPECT_EQ(page.substr(at, 7), "href=\"#") << page.substr(at, 20);
  EXPECT_TRUE(has(page, "href=\"#g178\""));
  EXPECT_TRUE(has(pictureOf(page), "viewBox=\"0 0 720 396\""));
}

TEST(JsonFeed, StringsEscaped) {
  struct Case {
    std::string text;
    const char* json;
  };
  const Case cases[] = {
      {"TW2002", "\"TW2002\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\t\n\r", "\"\\u0009\\u000a\\u000d\""},
      {"\u00c7\u2593\u263a", "\"\u00c7\u2593\u263a\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(doorrpt::jsonString(c.text), c.json) << c.json;
}

// Names as the bulletin shows them (code page 437 glyphs, blanks at the end dropped), sizes
// exact up to the 13 digits of the listing's size column.
TEST(JsonFeed, EveryDoorInOrder) {
  const RankedTable ranked({{"TW2002  ", "        41230"},
                            {"A\"\\\x80\x01  ", "9999999999999"},
                            {"ZERO", "0000000000000"},
                            {"ODD", "12a"},
                            {"", ""}});
  EXPECT_EQ(doorrpt::jsonFeed(kTime, ranked.ranking),
            "{\"generated\": \"2026-12-24T04:15:00+01:00\", \"doors\": [\n"
            "  {\"rank\": 1, \"name\": \"TW2002\", \"bytes\": 41230},\n"
            "  {\"rank\": 2, \"name\": \"A\\\"\\\\\u00c7\u263a\", \"bytes\": 9999999999999},\n"
            "  {\"rank\": 3, \"name\": \"ZERO\", \"bytes\": 0},\n"
            "  {\"rank\": 4, \"name\": \"ODD\", \"bytes\": null},\n"
            "  {\"rank\": 5, \"name\": \"\", \"bytes\": null}\n"
            "]}\n");
  EXPECT_EQ(doorrpt::jsonFeed(kTime, {}),
            "{\"generated\": \"2026-12-24T04:15:00+01:00\", \"doors\": []}\n");
}

}  // namespace
