#include "report/door_table.h"

#include <algorithm>
#include <array>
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
  blocks_.push_back(std::unique_ptr<Block>(new Block));
}

Text& DoorTable::fieldZero(Row row) {
  return fieldZero_[row];
}

const Text& DoorTable::fieldZero(Row row) const {
  static const Text kEmpty;
  auto at = fieldZero_.find(row);
  return at == fieldZero_.end() ? kEmpty : at->second;
}

const Text& DoorTable::read(int16_t field, Row row) const {
  if (!fieldInRange(field) || row < 0 || row > lastRow()) {
    raise(FailCode::SubscriptOutOfRange, kReadOutsideTable);
  }
  return textAt(field, row);
}

void DoorTable::store(int16_t field, Row row, const Text& value) {
  if (!fieldInRange(field) || row < 0 || row > lastRow() + 1) {
    raise(FailCode::SubscriptOutOfRange, kStoreOutsideTable);
  }
  if (row == lastRow() + 1) {
    // Copy first: a copy that fails (no room for the text) leaves the table as it was.
    Text copy(value);
    if (row % kBlockRows == 0) blocks_.push_back(std::unique_ptr<Block>(new Block));
    textAt(field, row) = std::move(copy);
    lastRow_ = row;
    return;
  }
  storeText(textAt(field, row), value);
}

void DoorTable::store(int16_t field, Row row, Text&& value) {
  if (!fieldInRange(field) || row < 0 || row > lastRow() + 1) {
    raise(FailCode::SubscriptOutOfRange, kStoreOutsideTable);
  }
  if (row == lastRow() + 1) {
    TextSpace::requireRoom(TextOp::Copy, value.size());
    if (row % kBlockRows == 0) blocks_.push_back(std::unique_ptr<Block>(new Block));
    textAt(field, row) = std::move(value);
    lastRow_ = row;
    return;
  }
  Text& target = textAt(field, row);
  // A store over a text reuses its room; one into an empty element takes room.
  if (target.empty()) TextSpace::requireRoom(TextOp::Store, value.size());
  target = std::move(value);
}

Text& DoorTable::element(int16_t field, Row row) {
  if (!fieldInRange(field) || row < 0 || row > lastRow()) {
    raise(FailCode::SubscriptOutOfRange, kElementOutsideTable);
  }
  return textAt(field, row);
}

namespace {

// A size text as a key that orders as compareText orders texts of at most 16 bytes: its bytes
// zero-padded to 16, then its length (a text that ends first has zeros where the other has
// bytes, and where all 16 agree the shorter is a leading part of the longer, so less).
constexpr size_t kKeyedBytes = 16;
struct RankKey {
  std::array<unsigned char, kKeyedBytes + 1> bytes;
  Row row;
};

// Greatest first, equal keys in their order in `keys` (rows ascending): a stable sort a byte
// at a time from the last, over the bytes in which the keys differ at all, so the usual
// right-aligned column of digits costs a pass for each digit position in use and nothing else.
// The keys move with their rows: that costs less than reaching each key through its row.
void sortGreatestFirst(RankKey* keys, size_t n) {
  // Below this, counting costs more than comparing.
  constexpr size_t kFewKeys = 64;
  if (n < kFewKeys) {
    std::stable_sort(keys, keys + n, [](const RankKey& a, const RankKey& b) {
      return std::memcmp(a.bytes.data(), b.bytes.data(), a.bytes.size()) > 0;
    });
    return;
  }
  std::vector<size_t> varying;
  for (size_t b = kKeyedBytes + 1; b-- > 0;) {
    const unsigned char first = keys[0].bytes[b];
    if (std::any_of(keys, keys + n, [&](const RankKey& k) { return k.bytes[b] != first; }))
      varying.push_back(b);
  }
  std::unique_ptr<RankKey[]> spare(new RankKey[n]);  // every element is written before it is read
  RankKey* from = keys;
  RankKey* to = spare.get();
  for (size_t b : varying) {
    std::array<uint32_t, 257> at{};
    for (size_t i = 0; i < n; ++i) ++at[256 - from[i].bytes[b]];  // greater bytes first
    for (size_t d = 1; d < at.size(); ++d) at[d] += at[d - 1];
    for (size_t i = 0; i < n; ++i) to[at[255 - from[i].bytes[b]]++] = from[i];
    std::swap(from, to);
  }
  if (from != keys) std::copy(from, from + n, keys);
}

}  // namespace

void rankDoors(DoorTable& table, Single bound) {
  const Row entries = rowOf(bound) - 1;
  if (entries <= 1) return;
  // The range is checked before anything moves, so a range beyond the table fails with the
  // table unchanged; each row's access is checked again as it is reached.
  table.element(DoorTable::kSizeField, entries);

  // The order: rows 1 to entries as `order[k]` for rank k + 1.
  const size_t n = static_cast<size_t>(entries);
  bool keyed = true;
  for (Row r = 1; r <= entries && keyed; ++r) {
    keyed = table.element(DoorTable::kSizeField, r).size() <= kKeyedBytes;
  }
  std::vector<Row> order(n);
  if (keyed) {
    // Not a vector: every key is written before it is read, so nothing need be zeroed first.
    std::unique_ptr<RankKey[]> keys(new RankKey[n]);
    for (Row r = 1; r <= entries; ++r) {
      const std::string_view text = table.element(DoorTable::kSizeField, r).bytes();
      RankKey& k = keys[static_cast<size_t>(r - 1)];
      k.bytes.fill(0);
      std::memcpy(k.bytes.data(), text.data(), text.size());
      k.bytes[kKeyedBytes] = static_cast<unsigned char>(text.size());
      k.row = r;
    }
    sortGreatestFirst(keys.get(), n);
    for (size_t i = 0; i < n; ++i) order[i] = keys[i].row;
  } else {
    std::iota(order.begin(), order.end(), Row{1});
    std::stable_sort(order.begin(), order.end(), [&](Row a, Row b) {
      return compareText(table.element(DoorTable::kSizeField, a),
                         table.element(DoorTable::kSizeField, b)) == Order::Greater;
    });
  }

  // The rows moved into their ranks along the cycles of the order, each name with its size
  // text: moves make no new texts, so this cannot run out of text space.
  std::vector<bool> placed(n, false);
  for (Row start = 1; start <= entries; ++start) {
    if (placed[static_cast<size_t>(start - 1)]) continue;
    Text name = std::move(table.element(DoorTable::kNameField, start));
    Text size = std::move(table.element(DoorTable::kSizeField, start));
    Row at = start;
    for (;;) {
      placed[static_cast<size_t>(at - 1)] = true;
      const Row from = order[static_cast<size_t>(at - 1)];
      if (from == start) break;
      table.element(DoorTable::kNameField, at) =
          std::move(table.element(DoorTable::kNameField, from));
      table.element(DoorTable::kSizeField, at) =
          std::move(table.element(DoorTable::kSizeField, from));
      at = from;
    }
    table.element(DoorTable::kNameField, at) = std::move(name);
    table.element(DoorTable::kSizeField, at) = std::move(size);
  }
}

}  // namespace doorrpt
