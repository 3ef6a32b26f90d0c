#include "doscmd/pc_console.h"

#include <vector>

#include "platform/cp437.h"

namespace doscmd {

namespace {

// SGR colour numbers (red 1, green 2, blue 4) as PC attribute colours (blue 1, green 2, red 4).
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::vector<int> numbers(const std::string& params) {
  std::vector<int> out;
  int n = -1;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      n = (n < 0 ? 0 : n) * 10 + (c - '0');
      if (n > 9999) n = 9999;
    } else if (c == ';') {
      out.push_back(n);
      n = -1;
    }
  }
  out.push_back(n);
  return out;
}

int orDefault(int n, int fallback) {
  return n <= 0 ? fallback : n;
}

}  // namespace

void PcConsole::useColour(std::string& out) {
  if (hostColour_ == colour_) return;
  out += platform::sgrForColour(colour_);
  hostColour_ = colour_;
}

void PcConsole::moveToColumn(std::string& out) {
  out += "\x1b[" + std::to_string(column_) + "G";
}

void PcConsole::put(uint8_t byte, std::string& out) {
  useColour(out);
  if (rawBytes_ && byte >= 32 && byte != 127) {
    out += static_cast<char>(byte);
  } else {
    out += platform::glyphUtf8(byte);
  }
  if (++column_ > columns_) {
    out += "\r\n";
    column_ = 1;
  }
}

void PcConsole::runSequence(char final, std::string& out) {
  std::vector<int> p = numbers(params_);
  switch (final) {
    case 'm':
      for (int n : p) {
        if (n <= 0) {
          colour_ = 0x07;
        } else if (n == 1) {
          colour_ |= 0x08;
        } else if (n == 5) {
          colour_ |= 0x80;
        } else if (n == 7) {
          colour_ = static_cast<uint8_t>((colour_ & 0x88) | ((colour_ & 0x07) << 4) |
                                         ((colour_ >> 4) & 0x07));
        } else if (n == 8) {
          colour_ = static_cast<uint8_t>((colour_ & 0xF0) | ((colour_ >> 4) & 0x07));
        } else if (n >= 30 && n <= 37) {
          colour_ = static_cast<uint8_t>((colour_ & ~0x07) | kPcColour[n - 30]);
        } else if (n >= 40 && n <= 47) {
          colour_ = static_cast<uint8_t>((colour_ & ~0x70) | (kPcColour[n - 40] << 4));
        }
      }
      break;
    case 'J':
      useColour(out);
      out += "\x1b[2J\x1b[H";
      column_ = 1;
      break;
    case 'K':
      useColour(out);
      out += "\x1b[K";
      break;
    case 'H':
    case 'f': {
      int row = orDefault(p[0], 1);
      column_ = std::min(orDefault(p.size() > 1 ? p[1] : -1, 1), columns_);
      out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column_) + "H";
      break;
    }
    case 'A':
    case 'B':
      out += "\x1b[" + std::to_string(orDefault(p[0], 1)) + final;
      break;
    case 'C':
      column_ = std::min(column_ + orDefault(p[0], 1), columns_);
      moveToColumn(out);
      break;
    case 'D':
      column_ = std::max(column_ - orDefault(p[0], 1), 1);
      moveToColumn(out);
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
  for (char ch : bytes) {
    auto b = static_cast<uint8_t>(ch);
    if (state_ == State::Escape) {
      if (b == '[') {
        state_ = State::Sequence;
        params_.clear();
        continue;
      }
      state_ = State::Text;
      put(27, out);
    } else if (state_ == State::Sequence) {
      if ((b >= '0' && b <= '9') || b == ';' || b == '=' || b == '?') {
        if (params_.size() < 64) params_ += static_cast<char>(b);
        continue;
      }
      state_ = State::Text;
      if (b >= 0x40 && b <= 0x7E) {
        runSequence(static_cast<char>(b), out);
        continue;
      }
      // Not a sequence after all: the byte is taken as it comes.
    }
    switch (b) {
      case 27:
        state_ = State::Escape;
        break;
      case 7:
        out += '\a';
        break;
      case 8:
        if (column_ > 1) {
          --column_;
          out += '\b';
        }
        break;
      case 9:
        do {
          put(' ', out);
        } while ((column_ - 1) % 8 != 0);
        break;
      case 10:
        out += '\n';
        if (column_ > 1) moveToColumn(out);
        break;
      case 13:
        out += '\r';
        column_ = 1;
        break;
      default:
        put(b, out);
        break;
    }
  }
}

void PcConsole::finish(std::string& out) {
  if (state_ == State::Escape) put(27, out);
  state_ = State::Text;
  if (hostColour_ >= 0) out += "\x1b[0m";
  hostColour_ = -1;
}

}  // namespace doscmd
