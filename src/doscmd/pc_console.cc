#include "doscmd/pc_console.h"

#include <algorithm>

#include "pc/colour.h"
#include "pc/cp437.h"

namespace doscmd {

void PcConsole::useColour() {
  if (hostColour_ == colour_) return;
  *out_ += pc::sgrForColour(colour_);
  hostColour_ = colour_;
}

void PcConsole::moveToColumn() {
  *out_ += "\x1b[" + std::to_string(column_) + "G";
}

void PcConsole::glyph(uint8_t byte) {
  useColour();
  pc::appendTerminalGlyph(*out_, byte, rawBytes_);
  if (++column_ > columns_) {
    *out_ += "\r\n";
    column_ = 1;
  }
}

void PcConsole::control(uint8_t byte) {
  switch (byte) {
    case 7:
      *out_ += '\a';
      break;
    case 8:
      if (column_ > 1) {
        --column_;
        *out_ += '\b';
      }
      break;
    case 9:
      for (int n = pc::pcTabBlanks(column_); n > 0; --n) glyph(' ');
      break;
    case 10:
      *out_ += '\n';
      if (column_ > 1) moveToColumn();
      break;
    case 13:
      *out_ += '\r';
      column_ = 1;
      break;
    default:
      break;
  }
}

void PcConsole::sequence(char final, const std::vector<int>& p) {
  std::string& out = *out_;
  switch (final) {
    case 'm':
      colour_ = pc::applySgr(colour_, p);
      break;
    case 'J':
      useColour();
      out += "\x1b[2J\x1b[H";
      column_ = 1;
      break;
    case 'K':
      useColour();
      out += "\x1b[K";
      break;
    case 'H':
    case 'f': {
      int row = pc::pcCount(p[0]);
      column_ = std::min(pc::pcCount(p.size() > 1 ? p[1] : -1), columns_);
      out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column_) + "H";
      break;
    }
    case 'A':
    case 'B':
      out += "\x1b[" + std::to_string(pc::pcCount(p[0])) + final;
      break;
    case 'C':
      column_ = std::min(column_ + pc::pcCount(p[0]), columns_);
      moveToColumn();
      break;
    case 'D':
      column_ = std::max(column_ - pc::pcCount(p[0]), 1);
      moveToColumn();
      break;
    case 's':
      savedColumn_ = column_;
      out +=
          "\x1b"
          "7";
      break;
    case 'u':
      column_ = savedColumn_;
      out +=
          "\x1b"
          "8";
      hostColour_ = -1;  // the host brings back its own saved colours
      break;
    default:
      break;  // modes (h, l) and the rest: nothing to show
  }
}

void PcConsole::feed(std::string_view bytes, std::string& out) {
  out_ = &out;
  parser_.feed(bytes, *this);
  out_ = nullptr;
}

void PcConsole::finish(std::string& out) {
  out_ = &out;
  parser_.finish(*this);
  out_ = nullptr;
  if (hostColour_ >= 0) out += "\x1b[0m";
  hostColour_ = -1;
}

}  // namespace doscmd
