#include "pc/dos_listing.h"

#include <array>
#include <memory>

namespace pc::listing {

namespace {

constexpr int kKeyBytes = 11;

unsigned byteAt(const Ranked& r, int i) {
  return i < 8 ? static_cast<unsigned>(r.head >> (56 - 8 * i)) & 0xFF
               : static_cast<unsigned>(r.tail >> (16 - 8 * (i - 8))) & 0xFF;
}

bool less(const Ranked& a, const Ranked& b) {
  return a.head != b.head ? a.head < b.head : a.tail < b.tail;
}

}  // namespace

void sortByKey(std::vector<Ranked>& ranked) {
  const size_t n = ranked.size();
  // Below this, counting costs more than comparing.
  constexpr size_t kFewNames = 64;
  if (n < kFewNames) {
    std::stable_sort(ranked.begin(), ranked.end(), less);
    return;
  }
  // The bytes in which the names differ at all: only those are counted and sorted by.
  uint64_t headOr = 0, headAnd = ~uint64_t{0};
  uint32_t tailOr = 0, tailAnd = ~uint32_t{0};
  for (const Ranked& r : ranked) {
    headOr |= r.head;
    headAnd &= r.head;
    tailOr |= r.tail;
    tailAnd &= r.tail;
  }
  const Ranked differ = {headOr ^ headAnd, tailOr ^ tailAnd, 0};
  int varying[kKeyBytes];
  int varyingCount = 0;
  for (int i = kKeyBytes - 1; i >= 0; --i) {
    if (byteAt(differ, i) != 0) varying[varyingCount++] = i;
  }
  std::array<std::array<uint32_t, 256>, kKeyBytes> counts{};
  for (const Ranked& r : ranked) {
    for (int v = 0; v < varyingCount; ++v) ++counts[v][byteAt(r, varying[v])];
  }
  // Not a vector: the moves write every element, so nothing need be zeroed first.
  std::unique_ptr<Ranked[]> spare(new Ranked[n]);
  Ranked* from = ranked.data();
  Ranked* to = spare.get();
  for (int v = 0; v < varyingCount; ++v) {
    const int i = varying[v];
    std::array<uint32_t, 256>& count = counts[v];
    uint32_t at = 0;
    for (uint32_t& c : count) {
      const uint32_t here = c;
      c = at;
      at += here;
    }
    for (size_t k = 0; k < n; ++k) to[count[byteAt(from[k], i)]++] = from[k];
    std::swap(from, to);
  }
  if (from != ranked.data()) std::copy(from, from + n, ranked.data());
}

bool holdsSharedKeys(const std::vector<Ranked>& ranked) {
  for (size_t k = 1; k < ranked.size(); ++k) {
    if (ranked[k].head == ranked[k - 1].head && ranked[k].tail == ranked[k - 1].tail) return true;
  }
  return false;
}

}  // namespace pc::listing
