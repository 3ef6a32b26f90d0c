// The board's web page: the colour bulletin as a caller's PC shows it, drawn to scale as one
// inline SVG picture, and below it the ranking as a table, in a self-contained HTML5 page
// (inline style sheet, no script, nothing fetched from elsewhere).
#pragma once

#include <string>
#include <string_view>

#include "pc/pc_screen.h"
#include "report/ranking.h"

namespace doorrpt {

// The picture's cell in its own units; a unit is a CSS pixel when the picture is drawn at its
// natural width of 80 cells. A block or shade element is drawn as shapes in these units, never
// by a font, so the frame, bars and bands fill their cells exactly whatever the reader's
// fonts, and one colour's run of cells in a row is one shape, so nothing between its cells can
// show through at any scale. Text glyphs are text in a monospace font, one glyph to a cell.
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 18;
constexpr int kFontSize = 15;
// The picture fills the width of the page up to this many CSS pixels (1.5 times its natural
// width), and keeps its 80:rows aspect.
constexpr int kScreenMaxWidthPx = 1080;
// The space between the edge of the page and the screen, and the page's colour there.
constexpr int kPagePaddingPx = 16;
constexpr uint32_t kPageRgb = 0x202020;

// The page. Its picture is rows 1 to screen.rowsFilled() of `screen`, all its columns: each
// cell its glyph in the VGA colours of its attribute (the blink bit is not drawn). `title`
// (trimmed) is the page's title and its heading for screen readers. The table below the
// picture lists the first kRanksShown doors of `ranking` in order (rank, name, size in bytes
// with thousands grouped), or says in words that no door was ranked; its heading and column say
// what the ranking's measure is. `generated` (ISO 8601 with the zone) is when the run made the
// page. Text is escaped for HTML wherever it comes from.
std::string htmlPage(const pc::PcScreen& screen, std::string_view title, const Ranking& ranking,
                     std::string_view generated);

}  // namespace doorrpt
