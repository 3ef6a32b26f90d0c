// The PC text console with an ANSI driver, drawn on a host terminal: what TYPE shows when its
// output is a terminal, so that the sysop sees a bulletin as callers see it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc_screen.h"

namespace doscmd {

// Turns bytes written to a PC console into host terminal output, the stream read as the PC's
// driver reads it (pc/pc_screen.h) and each step drawn as the PC screen would show it; the
// host terminal keeps the rows. State (cursor column, colour, a control sequence cut between
// calls) carries over from one feed to the next.
//  - Glyphs are drawn as code page 437 in UTF-8 (raw bytes when the terminal takes code page
//    437; control bytes always in UTF-8).
//  - Writing the last column moves the cursor to the next line at once, as the PC does.
//  - TAB writes blanks up to the next multiple of 8 columns; LF goes down without returning
//    to column 1 (host terminals would return); BS moves left and erases nothing.
//  - m is SGR in the PC palette; J (any parameter) clears and homes; K, H and f, A, B, C, D,
//    s, u move and clear as the host does; other final bytes are dropped.
class PcConsole : private pc::PcDriverSink {
 public:
  PcConsole(int columns, bool rawBytes) : columns_(columns), rawBytes_(rawBytes) {}
  PcConsole(const PcConsole&) = delete;
  PcConsole& operator=(const PcConsole&) = delete;

  // Appends to `out` the host bytes that show `bytes`.
  void feed(std::string_view bytes, std::string& out);
  // Appends what gives the host terminal its own colours back.
  void finish(std::string& out);

  uint8_t colour() const { return colour_; }
  int column() const { return column_; }

 private:
  void glyph(uint8_t byte) override;
  void control(uint8_t byte) override;
  void sequence(char final, const std::vector<int>& params) override;
  void useColour();
  void moveToColumn();

  int columns_;
  bool rawBytes_;
  int column_ = 1;
  int savedColumn_ = 1;
  uint8_t colour_ = pc::kPcDefaultColour;
  int hostColour_ = -1;  // what the host terminal draws with; -1 when unknown
  pc::PcDriverParser parser_;
  std::string* out_ = nullptr;  // where the feed in progress appends
};

}  // namespace doscmd
