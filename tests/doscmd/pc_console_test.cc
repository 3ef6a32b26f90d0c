// The PC console with an ANSI driver, drawn on a host terminal: bytes in, host bytes out.
#include "doscmd/pc_console.h"

#include <gtest/gtest.h>

#include "pc/cp437.h"

namespace {

const std::string kGrey = pc::sgrForColour(0x07);

TEST(PcConsole, Table) {
  struct Case {
    const char* title;
    std::string in;
    std::string out;
    int columns = 80;
  };
  const std::string eighty(80, 'x');
  const Case cases[] = {
      {"PrintableInGrey", "AB", kGrey + "AB"},
      {"ControlBytesAreGlyphs", std::string("\x01\x00\x1a\x7f", 4), kGrey + "\u263a \u2192\u2302"},
      {"HighBytesAreGlyphs", "\xb2\xdc\xb1", kGrey + "\u2593\u2584\u2592"},
      {"TabWritesBlanksToNextStop", "ab\tc", kGrey + "ab      c"},
      {"CrLf", "a\r\nb", kGrey + "a\r\nb"},
      {"LineFeedKeepsTheColumn", "ab\nc", kGrey + "ab\n\x1b[3Gc"},
      {"BellAndBackspace", "\ba\b\a", kGrey + "a\b\a"},
      {"ClearHomes", "x\x1b[2J", kGrey + "x\x1b[2J\x1b[H"},
      {"AnyClearParameter", "\x1b[J", kGrey + "\x1b[2J\x1b[H"},
      {"BoldWhiteOnWhite", "\x1b[1;37;47mX", pc::sgrForColour(0x7F) + "X"},
      {"ResetThenColours", "\x1b[0;34;47mA\x1b[30mB",
       pc::sgrForColour(0x71) + "A" + pc::sgrForColour(0x70) + "B"},
      {"BoldStaysUntilReset", "\x1b[1;31mA\x1b[44mB\x1b[0mC",
       pc::sgrForColour(0x0C) + "A" + pc::sgrForColour(0x1C) + "B" + kGrey + "C"},
      {"ColourDrawnOnlyWhenUsed", "\x1b[31;40m\x1b[0mA", kGrey + "A"},
      {"Column80WrapsAtOnce", eighty + "\r\ny", kGrey + eighty + "\r\n\r\ny"},
      {"Column40WrapsIn40ColumnMode", std::string(41, 'x'), kGrey + std::string(40, 'x') + "\r\nx",
       40},
      {"EscWithoutBracketIsItsGlyph", "\x1bX", kGrey + "\u2190X"},
      {"CursorSequences", "ab\x1b[5;9Hc\x1b[2Dd\x1b[K", kGrey + "ab\x1b[5;9Hc\x1b[8Gd\x1b[K"},
      {"UnknownFinalDropped", "\x1b[?7hA", kGrey + "A"},
  };
  for (const Case& c : cases) {
    doscmd::PcConsole console(c.columns, false);
    std::string out;
    console.feed(c.in, out);
    EXPECT_EQ(out, c.out) << c.title;
  }
}

TEST(PcConsole, StateCarriesAcrossFeedsAndFinishResets) {
  doscmd::PcConsole console(80, false);
  std::string out;
  console.feed("\x1b[3", out);
  console.feed("1mA", out);
  EXPECT_EQ(out, pc::sgrForColour(0x04) + "A");
  EXPECT_EQ(console.column(), 2);
  console.finish(out);
  EXPECT_TRUE(out.ends_with("\x1b[0m"));
}

TEST(PcConsole, RawBytesForCodePage437TerminalButNotControls) {
  doscmd::PcConsole console(80, true);
  std::string out;
  console.feed("\xb2\x01", out);
  EXPECT_EQ(out, kGrey + "\xb2\u263a");
}

}  // namespace
