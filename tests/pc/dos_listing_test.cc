// Which names of a directory DIR lists for a pattern, by what DOS names and in what order,
// against the directory-wide naming rule and the pattern rule on their own.
#include "pc/dos_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Folders small (compared one by one) and large (sorted a byte at a time), of 8.3 names only
// and with names that share a key or need an alias, which the listing settles another way.
TEST(SelectDosNames, AgreesWithTheNamingAndPatternRules) {
  auto board = [](int logs, bool mixed) {
    std::vector<std::string> names;
    for (int i = 0; i < logs; ++i) {
      char name[40];
      std::snprintf(name, sizeof name, i % 3 == 2 ? "dr%05d.log" : "DR%05d.LOG", (i * 7919) % logs);
      names.push_back(name);
      if (mixed && i % 10 == 0) {
        std::snprintf(name, sizeof name, "The Long Door Name %05d.log", i);
        names.push_back(name);
      }
    }
    names.insert(names.end(), {"README.TXT", ".hidden.log", "LORD.LOG-20261221", "lord.log~"});
    if (mixed) names.insert(names.end(), {"Lord.log", "LORD.LOG", "lord~1.log", "blt"});
    return names;
  };
  for (int logs : {5, 300}) {
    for (bool mixed : {false, true}) {
      const std::vector<std::string> names = board(logs, mixed);
      for (const char* pattern : {"*.log", "*.*", "l*.*", "dr0000?.*", "*.", "x*.*"}) {
        EXPECT_EQ(selected(names, pattern), expected(names, pattern))
            << logs << " logs, mixed " << mixed << ", " << pattern;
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

}  // namespace
