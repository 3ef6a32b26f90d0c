// The board's web page: the colour bulletin as a caller's PC shows it, drawn cell by cell in a
// self-contained HTML5 page (inline style sheet, no script, nothing fetched from elsewhere),
// with the ranking as text for screen readers and search engines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pc/pc_screen.h"

namespace doorrpt {

// A door of the ranking: its name and size text as the door table holds them (code page 437
// bytes; blanks around either are not shown).
struct RankedDoor {
  std::string_view name;
  std::string_view size;
};

// The cell box in CSS pixels. Every cell is a box of exactly this size, its glyph clipped to
// it, so block and line glyphs join whatever the advance and height of the monospace font that
// draws them: the font is sized so that a glyph overfills its box a little.
constexpr int kCellWidthPx = 9;
constexpr int kCellHeightPx = 18;
constexpr int kFontSizePx = 16;
// The space between the edge of the page and the screen, and the page's colour there.
constexpr int kPagePaddingPx = 16;
constexpr uint32_t kPageRgb = 0x202020;

// The page. Its picture is rows 1 to screen.rowsFilled() of `screen`, all its columns: each
// cell its glyph as UTF-8 text in the VGA colours of its attribute (the blink bit is not
// drawn). `title` (trimmed) is the page's title; the ranking becomes its ordered list, one
// item per door, in order. Text is escaped for HTML wherever it comes from.
std::string htmlPage(const pc::PcScreen& screen, std::string_view title,
                     const std::vector<RankedDoor>& ranking);

}  // namespace doorrpt
