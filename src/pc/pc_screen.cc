#include "pc/pc_screen.h"

#include <algorithm>

namespace pc {

namespace {

constexpr size_t kMaxParamBytes = 64;
constexpr int kMaxNumber = 9999;

}  // namespace

// ---- The parser ----

void PcDriverParser::take(uint8_t b, PcDriverSink& sink) {
  switch (b) {
    case 27:
      state_ = State::Escape;
      break;
    case 7:
    case 8:
    case 9:
    case 10:
    case 13:
      sink.control(b);
      break;
    default:
      sink.glyph(b);
      break;
  }
}

void PcDriverParser::feed(std::string_view bytes, PcDriverSink& sink) {
  for (char ch : bytes) {
    auto b = static_cast<uint8_t>(ch);
    if (state_ == State::Escape) {
      if (b == '[') {
        state_ = State::Sequence;
        params_.clear();
        continue;
      }
      state_ = State::Text;
      sink.glyph(27);
    } else if (state_ == State::Sequence) {
      if ((b >= '0' && b <= '9') || b == ';' || b == '=' || b == '?') {
        if (params_.size() < kMaxParamBytes) params_ += static_cast<char>(b);
        continue;
      }
      state_ = State::Text;
      if (b >= 0x40 && b <= 0x7E) {
        numbers_.assign(1, -1);
        for (char c : params_) {
          int& n = numbers_.back();
          if (c >= '0' && c <= '9') {
            n = std::min((n < 0 ? 0 : n) * 10 + (c - '0'), kMaxNumber);
          } else if (c == ';') {
            numbers_.push_back(-1);
          }
        }
        sink.sequence(static_cast<char>(b), numbers_);
        continue;
      }
      // Not a sequence after all: the byte is taken as it comes.
    }
    take(b, sink);
  }
}

void PcDriverParser::finish(PcDriverSink& sink) {
  if (state_ == State::Escape) sink.glyph(27);
  state_ = State::Text;
}

// ---- The screen ----

PcScreen::PcScreen(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(static_cast<size_t>(columns) * rows) {}

Cell& PcScreen::at(int row, int column) {
  return cells_[static_cast<size_t>(row - 1) * columns_ + (column - 1)];
}

const Cell& PcScreen::cell(int row, int column) const {
  return cells_.at(static_cast<size_t>(row - 1) * columns_ + (column - 1));
}

int PcScreen::rowsFilled() const {
  const Cell blank;
  for (int row = rows_; row >= 1; --row)
    for (int column = 1; column <= columns_; ++column)
      if (!(cell(row, column) == blank)) return row;
  return 0;
}

void PcScreen::feed(std::string_view bytes) {
  parser_.feed(bytes, *this);
}

void PcScreen::finish() {
  parser_.finish(*this);
}

void PcScreen::lineFeed() {
  if (row_ < rows_) {
    ++row_;
    return;
  }
  std::copy(cells_.begin() + columns_, cells_.end(), cells_.begin());
  std::fill(cells_.end() - columns_, cells_.end(), Cell{});
}

void PcScreen::glyph(uint8_t byte) {
  at(row_, column_) = {byte, colour_};
  if (++column_ > columns_) {
    column_ = 1;
    lineFeed();
  }
}

void PcScreen::control(uint8_t byte) {
  switch (byte) {
    case 8:
      if (column_ > 1) --column_;
      break;
    case 9:
      for (int n = pcTabBlanks(column_); n > 0; --n) glyph(' ');
      break;
    case 10:
      lineFeed();
      break;
    case 13:
      column_ = 1;
      break;
    default:
      break;  // BEL: a sound, nothing on the screen
  }
}

void PcScreen::sequence(char final, const std::vector<int>& p) {
  const int count = pcCount(p[0]);
  switch (final) {
    case 'm':
      colour_ = applySgr(colour_, p);
      break;
    case 'J':
      std::fill(cells_.begin(), cells_.end(), Cell{' ', colour_});
      row_ = 1;
      column_ = 1;
      break;
    case 'K':
      for (int column = column_; column <= columns_; ++column) at(row_, column) = {' ', colour_};
      break;
    case 'H':
    case 'f':
      row_ = std::min(pcCount(p[0]), rows_);
      column_ = std::min(pcCount(p.size() > 1 ? p[1] : -1), columns_);
      break;
    case 'A':
      row_ = std::max(row_ - count, 1);
      break;
    case 'B':
      row_ = std::min(row_ + count, rows_);
      break;
    case 'C':
      column_ = std::min(column_ + count, columns_);
      break;
    case 'D':
      column_ = std::max(column_ - count, 1);
      break;
    case 's':
      savedRow_ = row_;
      savedColumn_ = column_;
      break;
    case 'u':
      row_ = savedRow_;
      column_ = savedColumn_;
      break;
    default:
      break;  // modes (h, l) and the rest: nothing to show
  }
}

}  // namespace pc
