#include "report/html_page.h"

#include <array>
#include <cstdio>

#include "pc/cp437.h"
#include "pc/digit_groups.h"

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

// A code page 437 byte as page text: its glyph, with the bytes that HTML reserves escaped.
void appendGlyph(std::string& out, uint8_t byte) {
  switch (byte) {
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '&':
      out += "&amp;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      out += pc::glyphUtf8(byte);
      break;
  }
}

void appendText(std::string& out, std::string_view cp437) {
  for (char c : cp437) appendGlyph(out, static_cast<uint8_t>(c));
}

// A size text of digits in groups of three, as DIR shows sizes; any other text as it is.
std::string groupedSize(std::string_view size) {
  if (size.empty() || size.find_first_not_of("0123456789") != std::string_view::npos)
    return std::string(size);
  return pc::groupThousands(size);
}

// The class of a colour attribute, blink dropped: "a" and two hex digits.
std::string colourClass(uint8_t colour) {
  char buffer[4];
  std::snprintf(buffer, sizeof buffer, "a%02x", static_cast<unsigned>(colour & 0x7F));
  return buffer;
}

std::string styleSheet(const std::array<bool, 128>& used) {
  const std::string cell = std::to_string(kCellWidthPx) + "px";
  const std::string line = std::to_string(kCellHeightPx) + "px";
  std::string css;
  css += "html{background:" + hexRgb(kPageRgb) + "}";
  css += "body{margin:0;padding:" + std::to_string(kPagePaddingPx) + "px}";
  // The screen: rows of fixed height, cells of fixed width; no spacing, no wrapping, no
  // synthetic bold, so that nothing but the boxes decides where a glyph sits.
  css +=
      ".screen{display:inline-block;font-family:\"DejaVu Sans Mono\",\"Liberation Mono\","
      "monospace;font-size:" +
      std::to_string(kFontSizePx) + "px;line-height:" + line +
      ";letter-spacing:0;font-weight:normal;font-kerning:none;font-variant-ligatures:none}";
  css += ".screen div{display:flex;height:" + line + "}";
  css += ".screen b{display:block;flex:none;width:" + cell + ";height:" + line +
         ";overflow:hidden;white-space:pre;font-weight:normal}";
  // Text for screen readers and search engines only.
  css +=
      ".alt{position:absolute;width:1px;height:1px;margin:-1px;padding:0;border:0;"
      "overflow:hidden;clip:rect(0 0 0 0);white-space:nowrap}";
  for (int colour = 0; colour < 128; ++colour) {
    if (!used[colour]) continue;
    const auto c = static_cast<uint8_t>(colour);
    // The point appended on its own: g++ 12 at -O3 reports a false -Wrestrict overlap for
    // "." + std::string.
    css += '.';
    css += colourClass(c) + "{color:" + hexRgb(pc::pcRgb(pc::pcForeground(c))) +
           ";background:" + hexRgb(pc::pcRgb(pc::pcBackground(c))) + "}";
  }
  return css;
}

}  // namespace

std::string htmlPage(const pc::PcScreen& screen, std::string_view title,
                     const std::vector<RankedDoor>& ranking) {
  std::array<bool, 128> used{};
  std::string picture;
  const int rows = screen.rowsFilled();
  for (int row = 1; row <= rows; ++row) {
    picture += "<div>";
    for (int column = 1; column <= screen.columns(); ++column) {
      const pc::Cell& cell = screen.cell(row, column);
      used[cell.colour & 0x7F] = true;
      picture += "<b class=" + colourClass(cell.colour) + ">";
      appendGlyph(picture, cell.glyph);
      picture += "</b>";
    }
    picture += "</div>\n";
  }

  std::string out;
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width\">\n<title>";
  appendText(out, trimBlanks(title));
  out += "</title>\n<style>" + styleSheet(used) + "</style>\n</head>\n<body>\n";
  out += "<h1 class=\"alt\">";
  appendText(out, trimBlanks(title));
  out += "</h1>\n<ol class=\"alt\">\n";
  for (const RankedDoor& door : ranking) {
    out += "<li>";
    appendText(out, trimBlanks(door.name));
    out += ": ";
    appendText(out, groupedSize(trimBlanks(door.size)));
    out += " bytes</li>\n";
  }
  out += "</ol>\n<div class=\"screen\" aria-hidden=\"true\">\n" + picture + "</div>\n";
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace doorrpt
