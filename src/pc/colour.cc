#include "pc/colour.h"

namespace pc {

namespace {

// Red and blue swapped: ECMA-48 numbers its colours red 1, green 2, blue 4, the PC blue 1,
// green 2, red 4, so one table takes either order to the other.
constexpr uint8_t kOtherOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

uint8_t applySgr(uint8_t colour, const std::vector<int>& params) {
  for (int n : params) {
    if (n <= 0) {
      colour = kPcDefaultColour;
    } else if (n == 1) {
      colour |= 0x08;
    } else if (n == 5) {
      colour |= 0x80;
    } else if (n == 7) {
      colour =
          static_cast<uint8_t>((colour & 0x88) | ((colour & 0x07) << 4) | ((colour >> 4) & 0x07));
    } else if (n == 8) {
      colour = static_cast<uint8_t>((colour & 0xF0) | ((colour >> 4) & 0x07));
    } else if (n >= 30 && n <= 37) {
      colour = static_cast<uint8_t>((colour & ~0x07) | kOtherOrder[n - 30]);
    } else if (n >= 40 && n <= 47) {
      colour = static_cast<uint8_t>((colour & ~0x70) | (kOtherOrder[n - 40] << 4));
    }
  }
  return colour;
}

std::string sgrForColour(uint8_t colour) {
  int fg = kOtherOrder[colour & 7];
  bool bright = (colour & 8) != 0;
  int bg = kOtherOrder[(colour >> 4) & 7];
  return "\x1b[0;" + std::to_string((bright ? 90 : 30) + fg) + ";" + std::to_string(40 + bg) + "m";
}

}  // namespace pc
