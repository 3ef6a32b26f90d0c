// The glyph table against the data file it is generated from, its UTF-8 forms, and the PC
// palette's SGR sequences.
#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(Cp437, TableMatchesDataFileAndGlyphColumn) {
  std::ifstream in(CP437_TSV);
  ASSERT_TRUE(in) << CP437_TSV;
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.rfind("0x", 0) != 0) continue;
    std::istringstream fields(line);
    std::string byteText, codeText;
    std::getline(fields, byteText, '\t');
    std::getline(fields, codeText, '\t');
    std::string glyph = line.substr(byteText.size() + codeText.size() + 2);
    auto byte = static_cast<uint8_t>(std::stoul(byteText, nullptr, 16));
    char32_t code = static_cast<char32_t>(std::stoul(codeText.substr(2), nullptr, 16));
    EXPECT_EQ(platform::cp437CodePoint(byte), code) << byteText;
    EXPECT_EQ(platform::glyphUtf8(byte), glyph) << byteText;
    ++rows;
  }
  EXPECT_EQ(rows, 256);
}

TEST(Cp437, KnownGlyphs) {
  EXPECT_EQ(platform::glyphUtf8(0x00), " ");
  EXPECT_EQ(platform::glyphUtf8('A'), "A");
  EXPECT_EQ(platform::glyphUtf8(0x1B), "\u2190");  // ESC is drawn as an arrow
  EXPECT_EQ(platform::glyphUtf8(0xB2), "\u2593");  // the colour bulletin's frame
  EXPECT_EQ(platform::glyphUtf8(0xDC), "\u2584");  // the plain bulletin's bar
  EXPECT_EQ(platform::cp437CodePoint(0xFF), U'\u00A0');
}

TEST(Cp437, SgrInPcPalette) {
  const std::pair<uint8_t, const char*> cases[] = {
      {0x07, "\x1b[0;37;40m"},  // light grey on black
      {0x7F, "\x1b[0;97;47m"},  // bright white on light grey
      {0x71, "\x1b[0;34;47m"},  // blue on light grey
      {0x04, "\x1b[0;31;40m"},  // red
      {0x47, "\x1b[0;37;41m"},  // on red
      {0x1E, "\x1b[0;93;44m"},  // yellow (bright brown) on blue
      {0x63, "\x1b[0;36;43m"},  // cyan on brown
      {0x85, "\x1b[0;35;40m"},  // the blink bit is not drawn
  };
  for (const auto& [colour, sgr] : cases)
    EXPECT_EQ(platform::sgrForColour(colour), sgr) << int(colour);
}

}  // namespace
