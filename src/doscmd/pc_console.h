// The PC text console with an ANSI driver, drawn on a host terminal: what TYPE shows when its
// output is a terminal, so that the sysop sees a bulletin as callers see it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace doscmd {

// Turns bytes written to a PC console into host terminal output. State (cursor column, colour,
// a control sequence cut between calls) carries over from one feed to the next.
//  - Printable bytes and every control byte but TAB, CR, LF, BEL, BS and ESC are drawn as
//    their code page 437 glyphs (raw bytes when the terminal takes code page 437).
//  - Writing the last column moves the cursor to the next line at once, as the PC does.
//  - TAB writes blanks up to the next multiple of 8 columns; LF goes down without returning
//    to column 1 (host terminals would return); BS moves left and erases nothing.
//  - ESC [ ... takes the driver's sequences: m (SGR in the PC palette), J (any parameter:
//    clear and home), K, H and f, A, B, C, D, s, u; other final bytes are dropped. ESC not
//    followed by '[' is drawn as its glyph.
class PcConsole {
 public:
  PcConsole(int columns, bool rawBytes) : columns_(columns), rawBytes_(rawBytes) {}

  // Appends to `out` the host bytes that show `bytes`.
  void feed(std::string_view bytes, std::string& out);
  // Appends what gives the host terminal its own colours back.
  void finish(std::string& out);

  uint8_t colour() const { return colour_; }
  int column() const { return column_; }

 private:
  void put(uint8_t byte, std::string& out);
  void useColour(std::string& out);
  void runSequence(char final, std::string& out);
  void moveToColumn(std::string& out);

  int columns_;
  bool rawBytes_;
  int column_ = 1;
  int savedColumn_ = 1;
  uint8_t colour_ = 0x07;
  int hostColour_ = -1;  // what the host terminal draws with; -1 when unknown
  enum class State { Text, Escape, Sequence } state_ = State::Text;
  std::string params_;
};

}  // namespace doscmd
