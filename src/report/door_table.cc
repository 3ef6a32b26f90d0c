#include "report/door_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string_view>
#include <utility>

#include "runtime/failure.h"

namespace doorrpt {

namespace {

enum : Location {
  kReadOutsideTable = 601,
  kStoreOutsideTable = 602,
  kElementOutsideTable = 603,
  kRowBeyondRange = 604,
};

bool fieldInRange(int16_t field) {
  return field >= 0 && field <= DoorTable::kLastField;
}

}  // namespace

Row rowOf(Single counter) {
  // 2^31 is exact in single precision; every smaller whole float fits a 32-bit row.
  if (!(counter >= -2147483648.0F && counter < 2147483648.0F)) {
    raise(FailCode::Overflow, kRowBeyondRange);
  }
  return static_cast<Row>(std::nearbyint(counter));
}

DoorTable::DoorTable() {
  static_assert(kInitialLastRow < kBlockRows);
  blocks_.push_back(std::make_unique<Block>());
}

const Text& DoorTable::read(int16_t field, Row row) const {
  if (!fieldInRange(field) || row < 0 || row > lastRow()) {
    raise(FailCode::SubscriptOutOfRange, kReadOutsideTable);
  }
  return rowAt(row)[field];
}

void DoorTable::store(int16_t field, Row row, const Text& value) {
  if (!fieldInRange(field) || row < 0 || row > lastRow() + 1) {
    raise(FailCode::SubscriptOutOfRange, kStoreOutsideTable);
  }
  if (row == lastRow() + 1) {
    // Copy first: a copy that fails (no room for the text) leaves the table as it was.
    Text copy(value);
    if (row % kBlockRows == 0) blocks_.push_back(std::make_unique<Block>());
    rowAt(row)[field] = std::move(copy);
    lastRow_ = row;
    return;
  }
  storeText(rowAt(row)[field], value);
}

Text& DoorTable::element(int16_t field, Row row) {
  if (!fieldInRange(field) || row < 0 || row > lastRow()) {
    raise(FailCode::SubscriptOutOfRange, kElementOutsideTable);
  }
  return rowAt(row)[field];
}

void rankDoors(DoorTable& table, Single bound) {
  const Row entries = rowOf(bound) - 1;
  if (entries <= 1) return;

  // Every row of the range is reached through checked access before anything moves, so a
  // range beyond the table fails with the table unchanged.
  std::vector<const Text*> sizes;
  sizes.reserve(entries);
  for (Row r = 1; r <= entries; ++r) sizes.push_back(&table.element(DoorTable::kSizeField, r));

  // Each size text's first 16 bytes as two big-endian numbers, zeros past its end, which order
  // as compareText orders the texts wherever the numbers differ (a text that ends first has
  // zeros where the other has bytes); texts whose numbers are equal are left to compareText.
  struct Prefix {
    uint64_t high = 0, low = 0;
  };
  std::vector<Prefix> prefixes(entries);
  for (Row r = 0; r < entries; ++r) {
    unsigned char bytes[16] = {};
    const std::string_view text = sizes[r]->bytes();
    std::memcpy(bytes, text.data(), std::min(text.size(), sizeof bytes));
    auto bigEndian = [](const unsigned char* b) {
      uint64_t n = 0;
      for (int i = 0; i < 8; ++i) n = n << 8 | b[i];
      return n;
    };
    prefixes[r] = {bigEndian(bytes), bigEndian(bytes + 8)};
  }
  std::vector<Row> order(entries);
  std::iota(order.begin(), order.end(), Row{1});
  std::stable_sort(order.begin(), order.end(), [&](Row a, Row b) {
    const Prefix& p = prefixes[a - 1];
    const Prefix& q = prefixes[b - 1];
    if (p.high != q.high) return p.high > q.high;
    if (p.low != q.low) return p.low > q.low;
    return compareText(*sizes[a - 1], *sizes[b - 1]) == Order::Greater;
  });

  // Moving texts makes no new ones, so this cannot run out of text space.
  std::vector<std::pair<Text, Text>> ranked;
  ranked.reserve(entries);
  for (Row r : order) {
    ranked.emplace_back(std::move(table.element(DoorTable::kNameField, r)),
                        std::move(table.element(DoorTable::kSizeField, r)));
  }
  for (Row i = 0; i < entries; ++i) {
    table.element(DoorTable::kNameField, i + 1) = std::move(ranked[i].first);
    table.element(DoorTable::kSizeField, i + 1) = std::move(ranked[i].second);
  }
}

}  // namespace doorrpt
