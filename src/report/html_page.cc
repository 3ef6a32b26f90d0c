#include "report/html_page.h"

#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "pc/colour.h"
#include "pc/cp437.h"
#include "pc/digit_groups.h"
#include "report/growth_chart.h"
#include "report/html_text.h"

namespace doorrpt {

namespace {

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string hexRgb(uint32_t rgb) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
  return buffer;
}

std::string colourOf(int pcColour) {
  return hexRgb(pc::pcRgb(pcColour));
}

void appendEscaped(std::string& out, std::string_view utf8) {
  appendHtmlEscaped(out, utf8);
}

void appendText(std::string& out, std::string_view cp437) {
  for (char c : cp437) appendEscaped(out, pc::glyphUtf8(static_cast<uint8_t>(c)));
}

// Numbers in the picture's units: every coordinate is a multiple of 1/8 unit, written exactly.
std::string units(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", value);
  std::string text = buffer;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// A rectangle as a subpath: corner (x, y), width w, height h.
std::string rectPath(double x, double y, double w, double h) {
  return "M" + units(x) + " " + units(y) + "h" + units(w) + "v" + units(h) + "h-" + units(w) + "z";
}

// A glyph drawn as shapes: rectangles in the 9 x 16 dots of the PC's glyph, a unit of the
// picture wide and a sixteenth of a cell high each.
struct Dots {
  int left, right, top, bottom;
};

// The shapes of the block, shade and straight line glyphs, or none for a glyph drawn as text.
// The block elements and the horizontal lines carry their eighth column into the ninth, as the
// VGA draws them, so they join the next cell; shades and vertical lines leave it blank.
std::vector<Dots> glyphDots(uint8_t glyph) {
  // The two alternating dot rows of ░ ▒ ▓ (bit 7 the first column).
  const auto shade = [](uint8_t even, uint8_t odd) {
    std::vector<Dots> dots;
    for (int row = 0; row < 16; ++row) {
      const uint8_t bits = row % 2 == 0 ? even : odd;
      for (int dot = 0; dot < 8;) {
        if (!(bits & (0x80 >> dot))) {
          ++dot;
          continue;
        }
        int end = dot + 1;
        while (end < 8 && (bits & (0x80 >> end))) ++end;
        dots.push_back({dot, end, row, row + 1});
        dot = end;
      }
    }
    return dots;
  };
  switch (glyph) {
    case 176:  // ░
      return shade(0x22, 0x88);
    case 177:  // ▒
      return shade(0x55, 0xAA);
    case 178:  // ▓
      return shade(0xDD, 0x77);
    case 179:  // │
      return {{3, 5, 0, 16}};
    case 186:  // ║
      return {{2, 4, 0, 16}, {5, 7, 0, 16}};
    case 196:  // ─
      return {{0, 9, 7, 8}};
    case 205:  // ═
      return {{0, 9, 5, 6}, {0, 9, 7, 8}};
    case 219:  // █
      return {{0, 9, 0, 16}};
    case 220:  // ▄
      return {{0, 9, 8, 16}};
    case 221:  // ▌
      return {{0, 4, 0, 16}};
    case 222:  // ▐
      return {{4, 9, 0, 16}};
    case 223:  // ▀
      return {{0, 9, 0, 8}};
    default:
      return {};
  }
}

// True when every shape of the glyph spans its cell's width: a run of it is then drawn as the
// same shapes stretched over the run, without a join between its cells.
bool spansCell(const std::vector<Dots>& dots) {
  for (const Dots& d : dots)
    if (d.left != 0 || d.right != 9) return false;
  return !dots.empty();
}

constexpr double kDotWidth = static_cast<double>(kCellWidth) / 9;
constexpr double kDotHeight = static_cast<double>(kCellHeight) / 16;

std::string dotsPath(const std::vector<Dots>& dots, double left, double top, double stretch) {
  std::string d;
  for (const Dots& r : dots)
    d += rectPath(left + r.left * kDotWidth, top + r.top * kDotHeight,
                  (r.right - r.left) * kDotWidth + stretch, (r.bottom - r.top) * kDotHeight);
  return d;
}

bool isBlank(uint8_t glyph) {
  const std::string_view utf8 = pc::glyphUtf8(glyph);
  return utf8 == " " || utf8 == "\u00a0";
}

// The picture: the backgrounds, then the glyphs drawn as shapes, then the text glyphs, each
// layer drawn a row at a time in runs of cells. A glyph of many shapes (a shade) is defined
// once and placed in each of its cells, so that its dots are shapes snapped to the pixels like
// every other, at any scale.
std::string picture(const pc::PcScreen& screen) {
  const int rows = screen.rowsFilled();
  const int columns = screen.columns();
  std::map<int, std::string> backgrounds;  // by colour: the subpaths of its runs
  std::map<int, std::string> shapes;       // by colour
  std::set<uint8_t> defined;
  std::string placed;  // the cells of the defined glyphs
  std::string text;
  for (int row = 1; row <= rows; ++row) {
    const double top = (row - 1) * kCellHeight;
    for (int column = 1; column <= columns;) {
      const int background = pc::pcBackground(screen.cell(row, column).colour);
      int end = column + 1;
      while (end <= columns && pc::pcBackground(screen.cell(row, end).colour) == background) ++end;
      backgrounds[background] +=
          rectPath((column - 1) * kCellWidth, top, (end - column) * kCellWidth, kCellHeight);
      column = end;
    }
    for (int column = 1; column <= columns;) {
      const pc::Cell& cell = screen.cell(row, column);
      const int foreground = pc::pcForeground(cell.colour);
      const std::vector<Dots> dots = glyphDots(cell.glyph);
      const double left = (column - 1) * kCellWidth;
      int end = column + 1;
      if (spansCell(dots)) {
        while (end <= columns && screen.cell(row, end).glyph == cell.glyph &&
               pc::pcForeground(screen.cell(row, end).colour) == foreground)
          ++end;
        shapes[foreground] += dotsPath(dots, left, top, (end - column - 1) * kCellWidth);
      } else if (dots.size() > 2) {
        defined.insert(cell.glyph);
        placed += "<use href=\"#g" + std::to_string(cell.glyph) + "\" x=\"" + units(left) +
                  "\" y=\"" + units(top) + "\" fill=\"" + colourOf(foreground) + "\"/>";
      } else if (!dots.empty()) {
        shapes[foreground] += dotsPath(dots, left, top, 0);
      }
      column = end;
    }
    // The text glyphs of the row, one text element per colour, each glyph placed at its cell.
    std::map<int, std::pair<std::string, std::string>> glyphs;  // colour: x positions, glyphs
    for (int column = 1; column <= columns; ++column) {
      const pc::Cell& cell = screen.cell(row, column);
      if (isBlank(cell.glyph) || !glyphDots(cell.glyph).empty()) continue;
      auto& [xs, chars] = glyphs[pc::pcForeground(cell.colour)];
      if (!xs.empty()) xs += ' ';
      xs += units((column - 1) * kCellWidth);
      appendEscaped(chars, pc::glyphUtf8(cell.glyph));
    }
    for (const auto& [colour, run] : glyphs)
      text += "<text x=\"" + run.first + "\" y=\"" + units(top + kCellHeight * 0.75) +
              "\" fill=\"" + colourOf(colour) + "\">" + run.second + "</text>\n";
  }

  const std::string width = std::to_string(columns * kCellWidth);
  const std::string height = std::to_string(rows * kCellHeight);
  std::string svg =
      "<svg class=\"screen\" viewBox=\"0 0 " + width + " " + height + "\" width=\"" + width +
      "\" height=\"" + height +
      "\" preserveAspectRatio=\"none\" shape-rendering=\"crispEdges\" aria-hidden=\"true\">\n";
  if (!defined.empty()) {
    svg += "<defs>";
    for (uint8_t glyph : defined)
      svg += "<path id=\"g" + std::to_string(glyph) + "\" d=\"" +
             dotsPath(glyphDots(glyph), 0, 0, 0) + "\"/>";
    svg += "</defs>\n";
  }
  for (const auto& [colour, d] : backgrounds)
    svg += "<path fill=\"" + colourOf(colour) + "\" d=\"" + d + "\"/>\n";
  for (const auto& [colour, d] : shapes)
    svg += "<path fill=\"" + colourOf(colour) + "\" d=\"" + d + "\"/>\n";
  svg += placed;
  if (!placed.empty()) svg += '\n';
  svg += text + "</svg>\n";
  return svg;
}

constexpr std::string_view kMonospace = "\"DejaVu Sans Mono\",\"Liberation Mono\",monospace";

// The page's style; `charts` adds the rules of the growth charts' column, so that a page without
// them stays as it is.
std::string styleSheet(bool charts) {
  const std::string text = colourOf(7), bright = colourOf(15);
  std::string css;
  css += "html{background:" + hexRgb(kPageRgb) + ";color:" + text +
         ";font-family:" + std::string(kMonospace) + ";font-size:16px;line-height:1.4}";
  // The padding shrinks on a narrow screen, so a phone keeps most of its width for the picture.
  css += "body{margin:0;padding:min(" + std::to_string(kPagePaddingPx) + "px,2vw)}";
  css += "main{max-width:" + std::to_string(kScreenMaxWidthPx) + "px}";
  // The picture scales with the page; its text is the screen's, sized by the cells, not by the
  // reader's font settings.
  css += ".screen{display:block;width:100%;height:auto;overflow:visible;font-family:" +
         std::string(kMonospace) + ";font-size:" + std::to_string(kFontSize) +
         "px;font-weight:normal;font-kerning:none;font-variant-ligatures:none;"
         "letter-spacing:0;word-spacing:0;white-space:pre}";
  css += "table{border-collapse:collapse}";
  css += "h2{color:" + bright + ";font-size:1em;font-weight:bold;margin:1em 0 .3em}";
  css += "th{color:" + bright + ";text-align:left;padding:.1em 1.5em .1em 0}";
  css += "td{padding:.1em 1.5em .1em 0;vertical-align:top;overflow-wrap:anywhere}";
  css += "td.n,th.n{text-align:right}";
  css += "td.n{white-space:nowrap}";
  if (charts) {
    // A chart keeps its own pixels, never scaled; on a narrow screen the columns draw closer,
    // so that a phone keeps the names whole beside the charts.
    css += "th,td{padding-right:min(1.5em,4vw)}td.c{padding-right:0;vertical-align:middle}";
    css += "td:nth-child(2){white-space:nowrap;overflow-wrap:normal}";  // 8 characters at most
    css += ".chart{display:block}";
  }
  // Text for screen readers and search engines only.
  css +=
      ".alt{position:absolute;width:1px;height:1px;margin:-1px;padding:0;border:0;"
      "overflow:hidden;clip:rect(0 0 0 0);white-space:nowrap}";
  return css;
}

// The time of the run for the reader: "2026-12-24 04:15:00 +01:00" for
// "2026-12-24T04:15:00+01:00"; a text of another form as it is.
std::string readableTime(std::string_view iso) {
  if (iso.size() != 25 || iso[10] != 'T') return std::string(iso);
  return std::string(iso.substr(0, 10)) + " " + std::string(iso.substr(11, 8)) + " " +
         std::string(iso.substr(19));
}

// `iso` as a <time> element the reader sees as readableTime.
std::string timeElement(std::string_view iso) {
  std::string out = "<time datetime=\"";
  appendEscaped(out, iso);
  out += "\">";
  appendEscaped(out, readableTime(iso));
  return out + "</time>";
}

// The ranking as a table named by its heading, or in words when no door was ranked. By growth,
// the words say from which run the growth counts and how many of the days that covers, and a
// column charts each door's days.
std::string rankingTable(const Ranking& ranking) {
  const RankingMeasure& measure = ranking.measure();
  const Ranking shown = ranking.first(kRanksShown);
  const std::string days =
      std::to_string(measure.days).append(measure.days == 1 ? " day" : " days");
  std::string out = "<h2 id=\"ranking\">";
  if (measure.growth)
    out += "Doors by how much their logs grew in the last " + days;
  else if (measure.days > 0)
    out += "Doors by the size of their logs (by their growth in the last " + days +
           " from the next run on)";
  else
    out += "Doors by the size of their logs";
  out += "</h2>\n";
  if (measure.growth)
    out += "<p>Grown since " + timeElement(measure.from) + ", " +
           std::to_string(measure.daysCovered) + " of " + days + ".</p>\n";
  if (shown.empty())
    return out + "<p>No door was ranked: the BBS directory holds no door logs (*.LOG).</p>\n";
  out +=
      "<table aria-labelledby=\"ranking\">\n"
      "<thead><tr><th class=\"n\" scope=\"col\">Rank</th><th scope=\"col\">Door</th>"
      "<th class=\"n\" scope=\"col\">" +
      std::string(measure.growth ? "Growth" : "Size") + " (bytes)</th>" +
      (measure.growth ? "<th scope=\"col\">Day by day</th>" : "") + "</tr></thead>\n<tbody>\n";
  for (Row rank = 1; rank <= shown.size(); ++rank) {
    const RankedDoor door = shown.door(rank);
    const std::string digits = sizeDigits(door.size);
    out += "<tr><td class=\"n\">" + std::to_string(rank) + "</td><td>";
    appendEscaped(out, shownName(door.name));
    out += "</td><td class=\"n\">";
    if (digits.empty())
      appendText(out, trimBlanks(door.size));
    else
      out += pc::groupThousands(digits);
    out += "</td>";
    if (measure.growth)
      out += "<td class=\"c\">" + growthChart(shownName(door.name), door.daily, measure.dates) +
             "</td>";
    out += "</tr>\n";
  }
  return out + "</tbody>\n</table>\n";
}

}  // namespace

std::string htmlPage(const pc::PcScreen& screen, std::string_view title, const Ranking& ranking,
                     std::string_view generated) {
  const RankingMeasure& measure = ranking.measure();
  std::string out;
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  appendText(out, trimBlanks(title));
  out += "</title>\n<style>" + styleSheet(measure.growth) + "</style>\n</head>\n<body>\n<main>\n";
  out += "<h1 class=\"alt\">";
  appendText(out, trimBlanks(title));
  out += "</h1>\n";
  if (screen.rowsFilled() > 0) out += picture(screen);
  out += rankingTable(ranking);
  out += "<p>Made on " + timeElement(generated) + ".</p>\n</main>\n</body>\n</html>\n";
  return out;
}

}  // namespace doorrpt
