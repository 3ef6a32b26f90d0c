// Which entries of one directory DIR lists for a pattern, under which DOS names and in which
// order: all of a listing that needs no look at the files themselves. Pure: the host names come
// from the caller (host/dos_directory.h reads them and stats what is selected).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "pc/dos_aliases.h"
#include "pc/dos_names.h"
#include "pc/dos_wildcards.h"

namespace pc {

namespace listing {

// Sorts the names `names` (indices into `keys`) by their DOS names, stably, by the bits in which
// the names differ only (not by the extension of a folder of logs or the padding of short
// names): a few passes of O(n) over numbers held beside the names where those bits are 32 or
// fewer, else a pass for each byte that differs. The indices move, not the keys. True when two
// of the names hold one DOS name (they are then neighbours).
bool sortByKey(std::vector<uint32_t>& names, const std::vector<DosKey>& keys);

}  // namespace listing

// The names `pattern` selects among the names of one directory.
struct DosSelection {
  // Per name, its DOS name where it was settled: every selected name has one. Hidden names
  // hold kNoKey; so do names of no selected name's kin (pc/dos_aliases.h), whose aliases cannot
  // matter, or, in a folder of 8.3 names only, their own names, which are not settled.
  std::vector<DosKey> keys;
  // The selected names (indices of the directory's names), in order of their DOS names, as DIR
  // lists them. DOS names are unique within a directory, so the order is total.
  std::vector<uint32_t> order;
};

// The selection among the names `nameAt(0)` to `nameAt(count - 1)` of one directory ("." and
// ".." left out by the caller): a valid 8.3 name is selected by its own DOS name, any other by
// what its host name is (DosPattern), never by its alias; each selected name then gets its DOS
// name by the rule of dosKeysOf, among the names that can change it alone.
template <typename NameAt>
DosSelection selectDosNames(size_t count, NameAt nameAt, const DosPattern& pattern) {
  DosSelection s;
  s.keys = std::vector<DosKey>(count);  // kNoKey
  // One look at each name: its own key when it is a valid 8.3 name, and whether the pattern
  // selects it.
  std::vector<uint8_t> selected(count, 0);
  size_t selectedCount = 0;
  bool all83 = true;
  s.order.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const std::string_view n = nameAt(i);
    if (isHiddenName(n)) continue;
    const bool valid = validKeyOf(n, s.keys[i]);
    all83 = all83 && valid;
    const bool selects = valid ? pattern.matchesKey(s.keys[i]) : pattern.selectsOtherName(n);
    selected[i] = selects;
    selectedCount += selects;
    if (selects) s.order.push_back(i);
  }
  // A folder of 8.3 names only (a board's) needs no aliases: every selected name keeps its own,
  // unless it shares it with another spelling, which the sort meets as its neighbour.
  if (all83 && !listing::sortByKey(s.order, s.keys)) return s;
  s.order.clear();
  std::vector<uint32_t> visible;
  visible.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!isHiddenName(nameAt(i))) visible.push_back(i);
  }
  // Only the kin of the selected names take part in handing out DOS names.
  auto classAt = [&](uint32_t i) {
    return s.keys[i] != kNoKey ? aliasClassOf(s.keys[i]) : aliasClassOf(nameAt(i));
  };
  std::vector<uint32_t> kin;
  if (selectedCount == visible.size()) {
    kin = std::move(visible);
  } else if (selectedCount != 0) {
    std::vector<uint32_t> wanted;
    for (uint32_t i : visible) {
      if (selected[i] && (wanted.empty() || classAt(i) != wanted.back()))
        wanted.push_back(classAt(i));
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    kin = aliasKinOf(visible, wanted, classAt);
    std::vector<uint32_t>().swap(visible);
  }
  // Kin that all keep their own names (no long names) are settled by their order alone: two
  // spellings of one name meet there as neighbours, and without them no name changes, so no
  // table of the names taken is needed.
  const bool allOwn =
      std::all_of(kin.begin(), kin.end(), [&](uint32_t i) { return s.keys[i] != kNoKey; });
  if (allOwn) {
    if (!listing::sortByKey(kin, s.keys)) {
      std::erase_if(kin, [&](uint32_t i) { return !selected[i]; });
      s.order = std::move(kin);
      return s;
    }
  }
  settleDosKeys(nameAt, kin, s.keys);
  std::vector<uint32_t>().swap(kin);
  s.order.reserve(selectedCount);
  for (uint32_t i = 0; i < count; ++i) {
    if (selected[i]) s.order.push_back(i);
  }
  listing::sortByKey(s.order, s.keys);  // DOS names are unique by now
  return s;
}

}  // namespace pc
