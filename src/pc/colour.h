// The PC's colour attributes: what the bits of an attribute mean, the VGA's colours for them,
// and the attribute as ANSI SGR parameters change it and as a host terminal draws it. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// A PC colour attribute: bits 0-2 the foreground colour, bit 3 its bright half, bits 4-6 the
// background colour, bit 7 blink. Colours are the PC's numbers (blue 1, green 2, red 4).
// Every screen starts in the default: light grey on black.
inline constexpr uint8_t kPcDefaultColour = 0x07;

constexpr int pcForeground(uint8_t colour) {
  return colour & 0x0F;
}
constexpr int pcBackground(uint8_t colour) {
  return (colour >> 4) & 0x07;
}

// The VGA's red, green and blue (0xRRGGBB) for PC colour 0-15: the low eight at two thirds of
// full strength (brown, 6, with its green halved), the high eight a third brighter.
constexpr uint32_t pcRgb(int colour) {
  constexpr uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  return kVga[colour & 0x0F];
}

// `colour` after the SGR parameters `params` (-1 for an absent one), taken in turn as the PC's
// ANSI driver does: 0 or absent resets to light grey on black, 1 sets the bright foreground, 5
// blink, 7 swaps foreground and background, 8 makes the foreground the background colour,
// 30-37 and 40-47 set the foreground and background colour (ECMA-48's red 1 becomes the PC's
// red 4); the rest change nothing.
uint8_t applySgr(uint8_t colour, const std::vector<int>& params);

// The host SGR sequence that draws PC colour attribute `colour` in the PC palette: 7 is
// "\x1b[0;37;40m"; a bright foreground uses 90-97 (0x7F is "\x1b[0;97;47m"). Bit 7 (blink) is
// not drawn.
std::string sgrForColour(uint8_t colour);

}  // namespace pc
