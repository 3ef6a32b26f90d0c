// The DOS names of the entries of one directory: valid 8.3 names keep their own, every other
// name gets an alias ("VERYLO~1.LOG"). Pure: the names come from the caller.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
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

// Which names of a directory can change the DOS name of `name`. Every key a name can be given
// (its own, or an alias with any number) begins with the same byte and has the same extension
// while its numbers stay below 1,000,000 (a stem cut to nothing would begin with `~`), and a
// name's key only ever meets keys already taken, so names of another first byte or extension
// neither take an alias a name wants nor shift its numbers. A directory (`directorySize`) of
// 900,000 names or more is taken whole.
class AliasKin {
 public:
  AliasKin(std::string_view name, size_t directorySize);
  bool operator()(std::string_view other) const { return all_ || classOf(other) == class_; }

 private:
  static std::array<char, 4> classOf(std::string_view name);
  bool all_;
  std::array<char, 4> class_;
};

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
std::vector<DosKey> dosKeysOf(size_t count, NameAt nameAt) {
  std::vector<size_t> order;
  order.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (!isHiddenName(nameAt(i))) order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return nameAt(a) < nameAt(b); });

  std::vector<DosKey> keys(count, kNoKey);
  std::vector<bool> needsAlias(count, false);
  aliases::TakenNames taken(order.size());
  // Valid names first, so that no alias can take a name a real entry holds.
  for (size_t i : order) {
    std::string_view n = nameAt(i);
    if (isValid83(n)) {
      keys[i] = dosKeyOfValid(n);
      if (taken.insert(keys[i])) continue;
    }
    needsAlias[i] = true;
  }
  aliases::AliasNumbers numbers;
  for (size_t i : order) {
    if (needsAlias[i]) keys[i] = numbers.next(nameAt(i), taken);
  }
  return keys;
}

}  // namespace pc
