// The PC colour attributes as a host terminal draws them.
#include "pc/colour.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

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
  for (const auto& [colour, sgr] : cases) EXPECT_EQ(pc::sgrForColour(colour), sgr) << int(colour);
}

}  // namespace
