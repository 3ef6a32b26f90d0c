#include "runtime/console.h"

#include <algorithm>

#include "runtime/failure.h"

namespace doorrpt {

namespace {

enum : Location {
  kAtPlaceCursor = 401,
};

}  // namespace

Console::Console(int rows, int columns, host::Display& display)
    : rows_(rows),
      columns_(columns),
      display_(display),
      cells_(static_cast<size_t>(rows) * static_cast<size_t>(columns)) {}

void Console::startUp() {
  display_.setCursorVisible(false);
  display_.flush();
}

pc::Cell Console::cell(int row, int column) const {
  return cells_[static_cast<size_t>(row - 1) * columns_ + static_cast<size_t>(column - 1)];
}

std::string Console::rowBytes(int row) const {
  std::string bytes;
  for (int c = 1; c <= columns_; ++c) bytes.push_back(static_cast<char>(cell(row, c).glyph));
  return bytes;
}

void Console::syncCursor() {
  display_.placeCursor(row_, column_ == 0 ? 1 : column_);
  display_.flush();
}

void Console::clearScreen() {
  for (auto& c : cells_) c = pc::Cell{' ', pc::kPcDefaultColour};
  display_.clear(pc::kPcDefaultColour);
  row_ = 1;
  column_ = 1;
  syncCursor();
}

void Console::placeCursor(int16_t row, int16_t column) {
  if (row < 1 || row > rows_ || column < 1 || column > columns_)
    raise(FailCode::IllegalFunctionCall, kAtPlaceCursor,
          "row " + std::to_string(row) + ", column " + std::to_string(column) + " is off the " +
              std::to_string(columns_) + " x " + std::to_string(rows_) + " screen");
  row_ = row;
  column_ = column;
  syncCursor();
}

void Console::scroll() {
  std::copy(cells_.begin() + columns_, cells_.end(), cells_.begin());
  std::fill(cells_.end() - columns_, cells_.end(), pc::Cell{' ', pc::kPcDefaultColour});
  display_.scrollUp(pc::kPcDefaultColour);
}

void Console::doHeldBackScroll() {
  if (column_ != 0) return;
  scroll();
  row_ = rows_;
  column_ = 1;
}

void Console::put(uint8_t byte, bool last) {
  cells_[static_cast<size_t>(row_ - 1) * columns_ + static_cast<size_t>(column_ - 1)] =
      pc::Cell{byte, pc::kPcDefaultColour};
  display_.drawCell(row_, column_, pc::Cell{byte, pc::kPcDefaultColour});
  if (++column_ <= columns_) return;
  if (row_ < rows_) {
    ++row_;
    column_ = 1;
  } else if (last) {
    column_ = 0;  // the scroll waits for whatever is shown next
  } else {
    scroll();
    column_ = 1;
  }
}

void Console::showBytes(std::string_view bytes) {
  if (bytes.empty()) return;
  doHeldBackScroll();
  for (size_t i = 0; i < bytes.size(); ++i)
    put(static_cast<uint8_t>(bytes[i]), i + 1 == bytes.size());
  syncCursor();
}

void Console::showText(const Text& text) {
  if (text.empty()) return;
  doHeldBackScroll();
  size_t left = static_cast<size_t>(columns_ - column_ + 1);
  if (text.size() > left && text.size() <= static_cast<size_t>(columns_)) showLineEnd();
  showBytes(text.bytes());
}

void Console::showLineEnd() {
  doHeldBackScroll();
  if (row_ < rows_) {
    ++row_;
  } else {
    scroll();
  }
  column_ = 1;
  syncCursor();
}

void Console::handOver() {
  display_.placeCursor(row_, column_ == 0 ? 1 : column_);
  display_.handOver();
}

void Console::takeBack() {
  display_.takeBack();
  syncCursor();
}

void Console::restoreCursor() {
  display_.setCursorVisible(true);
  display_.flush();
}

void Console::giveBack() {
  display_.giveBack();
}

}  // namespace doorrpt
