// The glyph table against the data file it is generated from, its UTF-8 forms, and what a host
// terminal is sent for a byte.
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
    EXPECT_EQ(pc::cp437CodePoint(byte), code) << byteText;
    EXPECT_EQ(pc::glyphUtf8(byte), glyph) << byteText;
    ++rows;
  }
  EXPECT_EQ(rows, 256);
}

TEST(Cp437, KnownGlyphs) {
  EXPECT_EQ(pc::glyphUtf8(0x00), " ");
  EXPECT_EQ(pc::glyphUtf8('A'), "A");
  EXPECT_EQ(pc::glyphUtf8(0x1B), "\u2190");  // ESC is drawn as an arrow
  EXPECT_EQ(pc::glyphUtf8(0xB2), "\u2593");  // the colour bulletin's frame
  EXPECT_EQ(pc::glyphUtf8(0xDC), "\u2584");  // the plain bulletin's bar
  EXPECT_EQ(pc::cp437CodePoint(0xFF), U'\u00A0');
}

// A terminal in a code page 437 locale gets the byte itself, except the control bytes, which it
// would act on; any other terminal gets UTF-8.
TEST(Cp437, TerminalGlyphRawOnlyWhereTheCodesetIsCp437) {
  for (const char* codeset : {"IBM437", "ibm-437", "CP_437", "cp437", "437"})
    EXPECT_TRUE(pc::codesetIsCp437(codeset)) << codeset;
  for (const char* codeset : {"UTF-8", "ANSI_X3.4-1968", "CP850", "4370", ""})
    EXPECT_FALSE(pc::codesetIsCp437(codeset)) << codeset;

  const struct {
    uint8_t byte;
    bool raw;
    std::string drawn;
  } cases[] = {
      {0xDC, true, "\xdc"},   {0xDC, false, "\u2584"}, {'A', true, "A"},
      {0x1B, true, "\u2190"}, {0x01, true, "\u263a"},  {0x7F, true, "\u2302"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    pc::appendTerminalGlyph(out, c.byte, c.raw);
    EXPECT_EQ(out, "x" + c.drawn) << int(c.byte) << (c.raw ? " raw" : " UTF-8");
  }
}

}  // namespace
