#include "pc/dos_listing.h"

#include <array>
#include <memory>

namespace pc::listing {

namespace {

constexpr size_t kKeyBytes = 11;

unsigned byteAt(const DosKey& k, size_t i) {
  return static_cast<unsigned char>(k.bytes[i]);
}

}  // namespace

void sortByKey(std::vector<uint32_t>& names, const std::vector<DosKey>& keys) {
  const size_t n = names.size();
  // Below this, counting costs more than comparing.
  constexpr size_t kFewNames = 64;
  if (n < kFewNames) {
    std::stable_sort(names.begin(), names.end(),
                     [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    return;
  }
  // The bytes in which the names differ at all: only those are sorted by.
  const DosKey& first = keys[names[0]];
  std::array<size_t, kKeyBytes> varying;
  size_t varyingCount = 0;
  for (size_t i = kKeyBytes; i-- > 0;) {
    for (uint32_t name : names) {
      if (keys[name].bytes[i] != first.bytes[i]) {
        varying[varyingCount++] = i;
        break;
      }
    }
  }
  // Not a vector: the moves write every element, so nothing need be zeroed first.
  std::unique_ptr<uint32_t[]> spare(new uint32_t[n]);
  uint32_t* from = names.data();
  uint32_t* to = spare.get();
  for (size_t v = 0; v < varyingCount; ++v) {
    const size_t i = varying[v];
    std::array<uint32_t, 257> at{};
    for (size_t k = 0; k < n; ++k) ++at[byteAt(keys[from[k]], i) + 1];
    for (size_t d = 1; d < at.size(); ++d) at[d] += at[d - 1];
    for (size_t k = 0; k < n; ++k) to[at[byteAt(keys[from[k]], i)]++] = from[k];
    std::swap(from, to);
  }
  if (from != names.data()) std::copy(from, from + n, names.data());
}

bool holdsSharedKeys(const std::vector<uint32_t>& names, const std::vector<DosKey>& keys) {
  for (size_t k = 1; k < names.size(); ++k) {
    if (keys[names[k]] == keys[names[k - 1]]) return true;
  }
  return false;
}

}  // namespace pc::listing
