#include "pc/dos_aliases.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace pc {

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

namespace aliases {

TakenNames::TakenNames(size_t names) : slots_(std::bit_ceil(2 * names + 16), kNoKey) {}

bool TakenNames::insert(const DosKey& key) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (char c : key.bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  const size_t mask = slots_.size() - 1;
  for (size_t i = static_cast<size_t>(h ^ (h >> 29)) & mask;; i = (i + 1) & mask) {
    if (slots_[i] == key) return false;
    if (slots_[i] == kNoKey) {
      slots_[i] = key;
      return true;
    }
  }
}

// The numbers only grow, so handing out n aliases of one stem costs O(n), not O(n^2).
struct AliasNumbers::Numbers {
  std::unordered_map<std::string, unsigned> next;
};

AliasNumbers::AliasNumbers() : numbers_(std::make_unique<Numbers>()) {}
AliasNumbers::~AliasNumbers() = default;

DosKey AliasNumbers::next(std::string_view hostName, TakenNames& taken) {
  auto [stem, ext] = aliasParts(hostName);
  unsigned& number = numbers_->next.try_emplace(stem + "." + ext, 1).first->second;
  for (;; ++number) {
    size_t keep = std::min<size_t>(stem.size(), 8 - 1 - digitCount(number));
    DosKey candidate = dosKeyOf(stem.substr(0, keep) + "~" + std::to_string(number), ext);
    if (taken.insert(candidate)) {
      ++number;
      return candidate;
    }
  }
}

}  // namespace aliases

std::vector<DosKey> dosKeysOf(std::span<const std::string_view> hostNames) {
  return dosKeysOf(hostNames.size(), [&](size_t i) { return hostNames[i]; });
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

uint32_t aliasClassOf(const DosKey& ownKey) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(ownKey.bytes[i]); };
  return uint32_t{byte(0)} << 24 | uint32_t{byte(8)} << 16 | uint32_t{byte(9)} << 8 | byte(10);
}

// Those of dosKeyOf(stem + "~1", ext) for aliasParts' parts, read in place: this runs for every
// name of a directory.
uint32_t aliasClassOf(std::string_view hostName) {
  DosKey k = dosKeyOf("~", "");
  const NameParts parts = splitAtLastPoint(hostName);
  auto first = std::find_if(parts.base.begin(), parts.base.end(), allowedInDosName);
  if (first != parts.base.end()) k.bytes[0] = toUpper(*first);
  size_t n = 8;
  for (char ch : parts.ext) {
    if (n == k.bytes.size()) break;
    if (allowedInDosName(ch)) k.bytes[n++] = toUpper(ch);
  }
  return aliasClassOf(k);
}

}  // namespace pc
