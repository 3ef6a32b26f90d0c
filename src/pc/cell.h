// One cell of a PC text screen: the code page 437 byte whose glyph it shows and its colour
// attribute. The one cell of the run's console, of TYPE's screen and of the web page's picture.
// Pure.
#pragma once

#include <cstdint>

#include "pc/colour.h"

namespace pc {

struct Cell {
  uint8_t glyph = ' ';
  uint8_t colour = kPcDefaultColour;
  friend bool operator==(const Cell&, const Cell&) = default;
};

}  // namespace pc
