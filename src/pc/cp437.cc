#include "pc/cp437.h"

#include <array>

#include "pc/dos_names.h"

namespace pc {

namespace {

constexpr std::array<char32_t, 256> kCodePoints =
#include "cp437_table.inc"
    ;

// Every glyph's UTF-8 form, built once; each holds 1 to 3 bytes.
struct Utf8Glyphs {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<uint8_t, 256> length{};

  Utf8Glyphs() {
    for (int b = 0; b < 256; ++b) {
      char32_t cp = kCodePoints[b];
      auto& out = bytes[b];
      if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        length[b] = 1;
      } else if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        length[b] = 2;
      } else {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        length[b] = 3;
      }
    }
  }
};

const Utf8Glyphs& utf8Glyphs() {
  static const Utf8Glyphs glyphs;
  return glyphs;
}

}  // namespace

char32_t cp437CodePoint(uint8_t byte) {
  return kCodePoints[byte];
}

std::string_view glyphUtf8(uint8_t byte) {
  const auto& g = utf8Glyphs();
  return {g.bytes[byte].data(), g.length[byte]};
}

bool codesetIsCp437(std::string_view codeset) {
  std::string name;
  for (char c : codeset) {
    if (c != '-' && c != '_') name += toUpper(c);
  }
  return name == "IBM437" || name == "CP437" || name == "437";
}

void appendTerminalGlyph(std::string& out, uint8_t byte, bool rawBytes) {
  if (rawBytes && byte >= 32 && byte != 127) {
    out += static_cast<char>(byte);
  } else {
    out += glyphUtf8(byte);
  }
}

}  // namespace pc
