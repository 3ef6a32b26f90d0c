#include "pc/dos_aliases.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace platform {

namespace {

std::string keepAllowed(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (allowedInDosName(c)) out += toUpper(c);
  }
  return out;
}

int digitCount(unsigned n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

// The DOS names already held while aliases are handed out: open addressing over keys, with a
// zero key for a free slot. Room for twice the names keeps the probe sequences short.
class TakenNames {
 public:
  explicit TakenNames(size_t names) : slots_(std::bit_ceil(2 * names + 16), kNoKey) {}

  // False when `key` was held already.
  bool insert(const DosKey& key) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == key) return false;
      if (slots_[i] == kNoKey) {
        slots_[i] = key;
        return true;
      }
    }
  }

 private:
  static size_t hash(const DosKey& key) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (char c : key.bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
  std::vector<DosKey> slots_;
};

// The stem (at most 6 characters) and extension (at most 3) an alias of `name` is made of.
std::pair<std::string, std::string> aliasParts(std::string_view name) {
  const NameParts parts = splitAtLastPoint(name);
  std::string stem = keepAllowed(parts.base);
  std::string ext = keepAllowed(parts.ext);
  if (ext.size() > 3) ext.resize(3);
  if (stem.size() > 6) stem.resize(6);
  return {std::move(stem), std::move(ext)};
}

}  // namespace

std::vector<DosKey> dosKeysOf(std::span<const std::string_view> hostNames) {
  const size_t count = hostNames.size();
  std::vector<size_t> order;
  order.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (!isHiddenName(hostNames[i])) order.push_back(i);
  }
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return hostNames[a] < hostNames[b]; });

  std::vector<DosKey> keys(count, kNoKey);
  std::vector<bool> needsAlias(count, false);
  TakenNames taken(order.size());
  // Valid names first, so that no alias can take a name a real entry holds.
  for (size_t i : order) {
    std::string_view n = hostNames[i];
    if (isValid83(n)) {
      keys[i] = dosKeyOfValid(n);
      if (taken.insert(keys[i])) continue;
    }
    needsAlias[i] = true;
  }
  // Per stem and extension the next number to try: the numbers only grow, so handing out n
  // aliases of one stem costs O(n), not O(n^2).
  std::unordered_map<std::string, unsigned> nextNumber;
  for (size_t i : order) {
    if (!needsAlias[i]) continue;
    auto [stem, ext] = aliasParts(hostNames[i]);
    unsigned& number = nextNumber.try_emplace(stem + "." + ext, 1).first->second;
    for (;; ++number) {
      size_t keep = std::min<size_t>(stem.size(), 8 - 1 - digitCount(number));
      DosKey candidate = dosKeyOf(stem.substr(0, keep) + "~" + std::to_string(number), ext);
      if (taken.insert(candidate)) {
        keys[i] = candidate;
        ++number;
        break;
      }
    }
  }
  return keys;
}

std::vector<NamedEntry> dosNamesOf(const std::vector<std::string>& hostNames) {
  const std::vector<std::string_view> names(hostNames.begin(), hostNames.end());
  const std::vector<DosKey> keys = dosKeysOf(names);
  std::vector<NamedEntry> out;
  out.reserve(hostNames.size());
  for (size_t i = 0; i < hostNames.size(); ++i) {
    if (keys[i] == kNoKey) continue;  // left out: ".", ".." and hidden names
    out.push_back({hostNames[i], {std::string(keys[i].base()), std::string(keys[i].ext())}});
  }
  return out;
}

AliasKin::AliasKin(std::string_view name, size_t directorySize)
    : all_(directorySize >= 900'000), class_(classOf(name)) {}

// The first byte and the extension of dosKeyOf(stem + "~1", ext) for aliasParts' parts, read in
// place: this runs for every name of the directory. A valid name's own key has the same ones, as
// its one point is its last and all its characters are allowed.
std::array<char, 4> AliasKin::classOf(std::string_view name) {
  std::array<char, 4> c = {'~', ' ', ' ', ' '};
  const NameParts parts = splitAtLastPoint(name);
  auto first = std::find_if(parts.base.begin(), parts.base.end(), allowedInDosName);
  if (first != parts.base.end()) c[0] = toUpper(*first);
  size_t n = 1;
  for (char ch : parts.ext) {
    if (n == c.size()) break;
    if (allowedInDosName(ch)) c[n++] = toUpper(ch);
  }
  return c;
}

}  // namespace platform
