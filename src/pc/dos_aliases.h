// The DOS names of the entries of one directory: valid 8.3 names keep their own, every other
// name gets an alias ("VERYLO~1.LOG"). Pure: the names come from the caller.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos_names.h"

namespace pc {

// The keys of the entries of one directory, given their host names (any order), in that order;
// kNoKey for "." and ".." and names starting with a point, which DOS hides. Valid 8.3 names
// keep their own name; every other name, and each valid name that another valid name (earlier
// in byte order) already holds, gets an alias: allowed characters only, the first 6 of the
// base, "~1" ("~2" and on where taken; the base shortens to keep 8 characters from "~10"), the
// first 3 of the extension after the last point. Aliases are handed out in byte order of the
// host names and never take a name a valid entry holds, so the result is the same on every run.
// O(n log n) in the number of names. The names are `nameAt(0)` to `nameAt(count - 1)`, so that
// a caller holding thousands of names in its own form hands them over without a copy.
template <typename NameAt>
std::vector<DosKey> dosKeysOf(size_t count, NameAt nameAt);
std::vector<DosKey> dosKeysOf(std::span<const std::string_view> hostNames);

// The same rule as host name and DOS name pairs, in the order of `hostNames`, the hidden names
// left out.
struct NamedEntry {
  std::string hostName;
  DosName dos;
};
std::vector<NamedEntry> dosNamesOf(const std::vector<std::string>& hostNames);

// The rule of dosKeysOf among the names `members` of a directory alone (indices for `nameAt`,
// none of them hidden), for a caller that has looked at each name already: on entry `keys[i]`
// holds the own key (dosKeyOfValid) of each valid 8.3 member and kNoKey for every other, on
// return each member's DOS name. Byte order decides only among the names that need an alias
// and among valid names that share their key (spellings of one name), so only those are
// sorted: a directory of 8.3 names is not sorted at all.
template <typename NameAt>
void settleDosKeys(NameAt nameAt, std::span<const uint32_t> members, std::vector<DosKey>& keys);

// The alias class of a name: the first byte and the extension of every key it can be given (its
// own, or an alias with any number below 1,000,000), packed into a number. Read from the host
// name, or for a valid 8.3 name from its own key, which has the same ones (its one point is its
// last and all its characters are allowed).
uint32_t aliasClassOf(std::string_view hostName);
uint32_t aliasClassOf(const DosKey& ownKey);

// Of the names `candidates` (indices, none hidden; `classAt(i)` the alias class of name i),
// those that can change the DOS name of a name of one of the classes `wanted` (sorted,
// distinct): a name's key only ever meets keys already taken, and every key of a class stays in
// it while its numbers stay below 1,000,000 (a stem cut to nothing would begin with `~`), so
// names of another class neither take an alias a name wants nor shift its numbers. A number
// grows only past a key some name of its class holds, so only a class of that many names
// reaches the `~` classes; where one might, every candidate is kin.
inline constexpr size_t kAliasKinBound = 900'000;
template <typename ClassAt>
std::vector<uint32_t> aliasKinOf(std::span<const uint32_t> candidates,
                                 std::span<const uint32_t> wanted, ClassAt classAt) {
  std::vector<uint32_t> kin;
  std::vector<size_t> sizes(wanted.size(), 0);
  size_t others = 0;
  for (uint32_t i : candidates) {
    const uint32_t c = classAt(i);
    auto at = std::lower_bound(wanted.begin(), wanted.end(), c);
    if (at == wanted.end() || *at != c) {
      ++others;
      continue;
    }
    kin.push_back(i);
    ++sizes[static_cast<size_t>(at - wanted.begin())];
  }
  const bool wantsTilde =
      std::any_of(wanted.begin(), wanted.end(), [](uint32_t c) { return (c >> 24) == '~'; });
  if (std::any_of(sizes.begin(), sizes.end(), [](size_t n) { return n >= kAliasKinBound; }) ||
      (wantsTilde && others >= kAliasKinBound)) {
    return {candidates.begin(), candidates.end()};
  }
  return kin;
}

namespace aliases {

// The DOS names already held while aliases are handed out: open addressing over keys, with a
// zero key for a free slot. Room for twice the names keeps the probe sequences short.
class TakenNames {
 public:
  explicit TakenNames(size_t names);
  // False when `key` was held already.
  bool insert(const DosKey& key);

 private:
  std::vector<DosKey> slots_;
};

// Per stem and extension of the names that need an alias, the next alias number to try, and
// the key an alias of `hostName` gets among those `taken`.
class AliasNumbers {
 public:
  AliasNumbers();
  ~AliasNumbers();
  DosKey next(std::string_view hostName, TakenNames& taken);

 private:
  struct Numbers;
  std::unique_ptr<Numbers> numbers_;
};

}  // namespace aliases

template <typename NameAt>
void settleDosKeys(NameAt nameAt, std::span<const uint32_t> members, std::vector<DosKey>& keys) {
  auto byName = [&](uint32_t a, uint32_t b) { return nameAt(a) < nameAt(b); };
  aliases::TakenNames taken(members.size());
  std::vector<uint32_t> aliased;
  std::vector<DosKey> shared;
  // Valid names first, so that no alias can take a name a real entry holds.
  for (uint32_t i : members) {
    if (keys[i] == kNoKey)
      aliased.push_back(i);
    else if (!taken.insert(keys[i]))
      shared.push_back(keys[i]);
  }
  if (!shared.empty()) {
    // Of the valid names that share a key, the first in byte order keeps it.
    std::sort(shared.begin(), shared.end());
    shared.erase(std::unique(shared.begin(), shared.end()), shared.end());
    std::vector<uint32_t> sharing;
    for (uint32_t i : members) {
      if (keys[i] != kNoKey && std::binary_search(shared.begin(), shared.end(), keys[i]))
        sharing.push_back(i);
    }
    std::sort(sharing.begin(), sharing.end(), [&](uint32_t a, uint32_t b) {
      return keys[a] != keys[b] ? keys[a] < keys[b] : byName(a, b);
    });
    DosKey holder = kNoKey;
    for (uint32_t i : sharing) {
      if (keys[i] != holder) {
        holder = keys[i];
        continue;
      }
      keys[i] = kNoKey;
      aliased.push_back(i);
    }
  }
  std::sort(aliased.begin(), aliased.end(), byName);
  aliases::AliasNumbers numbers;
  for (uint32_t i : aliased) keys[i] = numbers.next(nameAt(i), taken);
}

template <typename NameAt>
std::vector<DosKey> dosKeysOf(size_t count, NameAt nameAt) {
  std::vector<DosKey> keys(count, kNoKey);
  std::vector<uint32_t> members;
  members.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string_view n = nameAt(i);
    if (isHiddenName(n)) continue;
    members.push_back(static_cast<uint32_t>(i));
    if (isValid83(n)) keys[i] = dosKeyOfValid(n);
  }
  settleDosKeys(nameAt, members, keys);
  return keys;
}

}  // namespace pc
