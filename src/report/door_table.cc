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
    if (!value.empty()) TextSpace::requireRoom(TextOp::Copy);
    if (row % kBlockRows == 0) blocks_.push_back(std::unique_ptr<Block>(new Block));
    textAt(field, row) = std::move(value);
    lastRow_ = row;
    return;
  }
  Text& target = textAt(field, row);
  // A store over a text reuses its room; one into an empty element takes room.
  if (target.empty() && !value.empty()) TextSpace::requireRoom(TextOp::Store);
  target = std::move(value);
}

Text& DoorTable::element(int16_t field, Row row) {
  if (!fieldInRange(field) || row < 0 || row > lastRow()) {
    raise(FailCode::SubscriptOutOfRange, kElementOutsideTable);
  }
  return textAt(field, row);
}

namespace {

// Below this many keys, counting costs more than comparing.
constexpr size_t kFewKeys = 64;

// A size text of blanks and digits alone, at most 16 bytes (a listing's sizes, their commas
// gone), as a number that orders as compareText orders such texts: a 4-bit symbol for each byte
// from the top, blank 1 and the digits 2 to 11 (the bytes' own order), 0 past the text's end (a
// text that ends first is less).
constexpr size_t kDigitKeyBytes = 16;
constexpr unsigned kNoSymbol = 16;
constexpr std::array<unsigned char, 256> kSymbols = [] {
  std::array<unsigned char, 256> symbols{};
  symbols.fill(kNoSymbol);
  symbols[' '] = 1;
  for (unsigned d = 0; d <= 9; ++d) symbols['0' + d] = static_cast<unsigned char>(d + 2);
  return symbols;
}();
bool digitKeyOf(std::string_view text, uint64_t& key) {
  if (text.size() > kDigitKeyBytes) return false;
  uint64_t k = 0;
  unsigned any = 0;  // the symbols' bits together: kNoSymbol's among them for a byte of none
  for (const char c : text) {
    const unsigned symbol = kSymbols[static_cast<unsigned char>(c)];
    any |= symbol;
    k = k << 4 | symbol;
  }
  key = text.empty() ? 0 : k << (4 * (kDigitKeyBytes - text.size()));
  return (any & kNoSymbol) == 0;
}

struct DigitKey {
  uint64_t key;
  Row row;
};

// Greatest first, equal keys in their order in `keys` (rows ascending): a stable sort a byte at
// a time from the lowest, over the bytes in which the keys differ at all, all bytes counted in
// one pass.
void sortGreatestFirst(DigitKey* keys, size_t n) {
  if (n < kFewKeys) {
    std::stable_sort(keys, keys + n,
                     [](const DigitKey& a, const DigitKey& b) { return a.key > b.key; });
    return;
  }
  uint64_t differ = 0;
  for (size_t i = 0; i < n; ++i) differ |= keys[i].key ^ keys[0].key;
  std::array<unsigned, sizeof(uint64_t)> shifts;  // of the bytes that vary, lowest first
  size_t passes = 0;
  for (unsigned shift = 0; shift < 64; shift += 8)
    if (((differ >> shift) & 0xff) != 0) shifts[passes++] = shift;
  std::array<std::array<uint32_t, 257>, sizeof(uint64_t)> at{};  // greater bytes first
  for (size_t i = 0; i < n; ++i) {
    const uint64_t key = keys[i].key;
    for (size_t p = 0; p < passes; ++p) ++at[p][256 - ((key >> shifts[p]) & 0xff)];
  }
  std::unique_ptr<DigitKey[]> spare(new DigitKey[n]);  // every element written before it is read
  DigitKey* from = keys;
  DigitKey* to = spare.get();
  for (size_t p = 0; p < passes; ++p) {
    std::array<uint32_t, 257>& place = at[p];
    for (size_t d = 1; d < place.size(); ++d) place[d] += place[d - 1];
    const unsigned shift = shifts[p];
    for (size_t i = 0; i < n; ++i) to[place[255 - ((from[i].key >> shift) & 0xff)]++] = from[i];
    std::swap(from, to);
  }
  if (from != keys) std::copy(from, from + n, keys);
}

// Any size text of at most 16 bytes as a key that orders as compareText orders them: its bytes
// zero-padded to 16, then its length (a text that ends first has zeros where the other has
// bytes, and where all 16 agree the shorter is a leading part of the longer, so less).
constexpr size_t kKeyedBytes = 16;
struct RankKey {
  std::array<unsigned char, kKeyedBytes + 1> bytes;
  Row row;
};

// Greatest first, equal keys in their order in `keys` (rows ascending): a stable sort a byte
// at a time from the last, over the bytes in which the keys differ at all.
// The keys move with their rows: that costs less than reaching each key through its row.
void sortGreatestFirst(RankKey* keys, size_t n) {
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

// The rows 1 to n in their ranks (order[k] for rank k + 1), by the cheapest sort their size
// texts allow.
std::vector<Row> rankOrder(const DoorTable& table, Row entries) {
  const size_t n = static_cast<size_t>(entries);
  std::vector<Row> order(n);
  {
    // Not a vector: every key is written before it is read, so nothing need be zeroed first.
    std::unique_ptr<DigitKey[]> keys(new DigitKey[n]);
    bool digits = true;
    for (Row r = 1; r <= entries && digits; ++r) {
      DigitKey& k = keys[static_cast<size_t>(r - 1)];
      digits = digitKeyOf(table.read(DoorTable::kSizeField, r).bytes(), k.key);
      k.row = r;
    }
    if (digits) {
      sortGreatestFirst(keys.get(), n);
      for (size_t i = 0; i < n; ++i) order[i] = keys[i].row;
      return order;
    }
  }
  bool keyed = true;
  for (Row r = 1; r <= entries && keyed; ++r) {
    keyed = table.read(DoorTable::kSizeField, r).size() <= kKeyedBytes;
  }
  if (keyed) {
    std::unique_ptr<RankKey[]> keys(new RankKey[n]);
    for (Row r = 1; r <= entries; ++r) {
      const std::string_view text = table.read(DoorTable::kSizeField, r).bytes();
      RankKey& k = keys[static_cast<size_t>(r - 1)];
      k.bytes.fill(0);
      std::memcpy(k.bytes.data(), text.data(), text.size());
      k.bytes[kKeyedBytes] = static_cast<unsigned char>(text.size());
      k.row = r;
    }
    sortGreatestFirst(keys.get(), n);
    for (size_t i = 0; i < n; ++i) order[i] = keys[i].row;
    return order;
  }
  std::iota(order.begin(), order.end(), Row{1});
  std::stable_sort(order.begin(), order.end(), [&](Row a, Row b) {
    return compareText(table.read(DoorTable::kSizeField, a),
                       table.read(DoorTable::kSizeField, b)) == Order::Greater;
  });
  return order;
}

}  // namespace

void DoorTable::arrange(std::vector<Row> order) {
  const Row entries = static_cast<Row>(order.size());
  // The range is checked before anything moves.
  element(kSizeField, entries);
  // Along the order's cycles, each row's name and size together; a row placed is marked by
  // its entry in `order` set to 0 (no row of the range).
  for (Row start = 1; start <= entries; ++start) {
    if (order[static_cast<size_t>(start - 1)] == 0) continue;
    Fields held = std::move(fieldsOf(start));
    Row at = start;
    for (;;) {
      Row& from = order[static_cast<size_t>(at - 1)];
      const Row next = from;
      from = 0;
      if (next == start) break;
      fieldsOf(at) = std::move(fieldsOf(next));
      at = next;
    }
    fieldsOf(at) = std::move(held);
  }
}

void rankDoors(DoorTable& table, Single bound) {
  const Row entries = rowOf(bound) - 1;
  if (entries <= 1) return;
  // The range is checked before anything moves, so a range beyond the table fails with the
  // table unchanged.
  table.element(DoorTable::kSizeField, entries);
  table.arrange(rankOrder(table, entries));
}

}  // namespace doorrpt
