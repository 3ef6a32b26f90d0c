// Which names of a directory DIR lists for a pattern, by what DOS names and in what order,
// against the directory-wide naming rule and the pattern rule on their own.
#include "pc/dos_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

struct Listed {
  std::string hostName;
  std::string dosName;
  friend bool operator==(const Listed&, const Listed&) = default;
};

std::vector<Listed> selected(const std::vector<std::string>& names, const char* pattern) {
  const pc::DosPattern p(pattern);
  const pc::DosSelection s = pc::selectDosNames(
      names.size(), [&](uint32_t i) { return std::string_view(names[i]); }, p);
  std::vector<Listed> out;
  for (uint32_t i : s.order) out.push_back({names[i], s.keys[i].text()});
  return out;
}

// What the rules say on their own: every name's DOS name among all the names, the names the
// pattern selects, sorted by DOS name.
std::vector<Listed> expected(const std::vector<std::string>& names, const char* pattern) {
  std::vector<std::string_view> views(names.begin(), names.end());
  const std::vector<pc::DosKey> keys = pc::dosKeysOf(views);
  std::vector<std::pair<pc::DosKey, Listed>> chosen;
  for (size_t i = 0; i < names.size(); ++i) {
    if (keys[i] != pc::kNoKey && pc::dosPatternSelects(pattern, names[i]))
      chosen.push_back({keys[i], {names[i], keys[i].text()}});
  }
  std::sort(chosen.begin(), chosen.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Listed> out;
  for (auto& c : chosen) out.push_back(c.second);
  return out;
}

// Folders small (compared one by one) and large (sorted by number), of 8.3 names only (which
// need no aliases), with two spellings of one name among them, and with names that need an
// alias, which the listing settles another way.
TEST(SelectDosNames, AgreesWithTheNamingAndPatternRules) {
  enum class Kind { Only83, Only83TwoSpellings, LongNames };
  auto board = [](int logs, Kind kind) {
    std::vector<std::string> names;
    for (int i = 0; i < logs; ++i) {
      char name[40];
      std::snprintf(name, sizeof name, i % 3 == 2 ? "dr%05d.log" : "DR%05d.LOG", (i * 7919) % logs);
      names.push_back(name);
      if (kind == Kind::LongNames && i % 10 == 0) {
        std::snprintf(name, sizeof name, "The Long Door Name %05d.log", i);
        names.push_back(name);
      }
    }
    names.insert(names.end(), {"README.TXT", ".hidden.log", "blt"});
    if (kind != Kind::Only83) names.insert(names.end(), {"Lord.log", "LORD.LOG"});
    if (kind == Kind::LongNames)
      names.insert(names.end(), {"LORD.LOG-20261221", "lord.log~", "lord~1.log"});
    return names;
  };
  for (int logs : {5, 300}) {
    for (Kind kind : {Kind::Only83, Kind::Only83TwoSpellings, Kind::LongNames}) {
      const std::vector<std::string> names = board(logs, kind);
      for (const char* pattern : {"*.log", "*.*", "l*.*", "dr0000?.*", "*.", "x*.*"}) {
        EXPECT_EQ(selected(names, pattern), expected(names, pattern))
            << logs << " logs, kind " << static_cast<int>(kind) << ", " << pattern;
      }
    }
  }
}

TEST(SelectDosNames, SpellingsOfOneNameFirstInByteOrderKeepsIt) {
  const std::vector<std::string> names = {"lord.log", "Lord.Log", "LORD.LOG", "LORD~1.LOG"};
  const std::vector<Listed> want = {{"LORD.LOG", "LORD.LOG"},
                                    {"LORD~1.LOG", "LORD~1.LOG"},
                                    {"Lord.Log", "LORD~2.LOG"},
                                    {"lord.log", "LORD~3.LOG"}};
  EXPECT_EQ(selected(names, "*.log"), want);
}

// The sort against a comparison sort of the same keys, for folders whose names differ in few
// bits (numbered logs), in more (lettered ones), in many (random names, sorted a byte at a
// time), only in the extension, and not at all; with keys held twice, which must keep their
// order and be told.
TEST(SortByKey, AgreesWithAStableComparisonSort) {
  std::mt19937 random(30);
  auto randomName = [&] {
    static constexpr std::string_view kBytes = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_~";
    std::string name;
    for (size_t i = 0, n = 1 + random() % 8; i < n; ++i) name += kBytes[random() % kBytes.size()];
    name += '.';
    for (size_t i = 0, n = 1 + random() % 3; i < n; ++i) name += kBytes[random() % kBytes.size()];
    return name;
  };
  auto numbered = [](int i) {
    char name[16];
    std::snprintf(name, sizeof name, "DR%05d.LOG", i);
    return std::string(name);
  };
  const std::vector<std::pair<const char*, std::function<std::string(int)>>> folders = {
      {"numbered logs", [&](int i) { return numbered((i * 7919) % 5000); }},
      {"numbered logs, each twice", [&](int i) { return numbered((i * 7919) % 5000 / 2); }},
      {"lettered logs",
       [](int i) {
         char name[16];
         std::snprintf(name, sizeof name, "%c%c%04d.LOG", 'A' + i % 26, 'A' + i / 7 % 26, i);
         return std::string(name);
       }},
      {"random names", [&](int) { return randomName(); }},
      {"extensions only", [](int i) { return "DOOR." + std::to_string(i % 1000); }},
      {"one name", [](int) { return std::string("BLT"); }},
  };
  for (const auto& [what, nameOf] : folders) {
    for (int count : {10, 5000}) {
      std::vector<pc::DosKey> keys;
      for (int i = 0; i < count; ++i) keys.push_back(pc::dosKeyOfValid(nameOf(i)));
      std::vector<uint32_t> names(keys.size());
      for (uint32_t i = 0; i < names.size(); ++i)
        names[i] = (i * 31) % count;  // every key, out of order
      std::vector<uint32_t> want = names;
      std::stable_sort(want.begin(), want.end(),
                       [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
      bool shared = false;
      for (size_t k = 1; k < want.size(); ++k) shared |= keys[want[k]] == keys[want[k - 1]];
      EXPECT_EQ(pc::listing::sortByKey(names, keys), shared) << what << ", " << count;
      EXPECT_EQ(names, want) << what << ", " << count;
    }
  }
}

}  // namespace
