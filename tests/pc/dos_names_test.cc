// The DOS name rules: 8.3 validity, aliases per directory, wildcards.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "pc/dos_aliases.h"
#include "pc/dos_names.h"
#include "pc/dos_wildcards.h"

namespace {

TEST(Valid83, Table) {
  const std::pair<const char*, bool> cases[] = {
      {"LORD.LOG", true},   {"tw2002.log", true},
      {"Bre.Log", true},    {"BLT", true},
      {"A", true},          {"12345678.123", true},
      {"A~1.$$$", true},    {"{X}-@^_`.!#%", true},
      {"123456789", false}, {"A.1234", false},
      {"A.B.C", false},     {"blt.", false},
      {".log", false},      {"", false},
      {"my file", false},   {"a+b", false},
      {"a[1]", false},      {"caf\xc3\xa9", false},
      {"a,b", false},       {"a;b", false},
      {"A..B", false},
  };
  for (const auto& [name, valid] : cases) {
    EXPECT_EQ(pc::isValid83(name), valid) << name;
    pc::DosKey key = pc::kNoKey;
    EXPECT_EQ(pc::validKeyOf(name, key), valid) << name;
    EXPECT_EQ(key, valid ? pc::dosKeyOfValid(name) : pc::kNoKey) << name;
  }
}

std::map<std::string, std::string> namesOf(const std::vector<std::string>& hostNames) {
  std::map<std::string, std::string> out;
  for (const auto& e : pc::dosNamesOf(hostNames)) out[e.hostName] = e.dos.text();
  return out;
}

TEST(DosNamesOf, AliasesInTheWindowsManner) {
  auto names = namesOf({"verylongname.log", "my file.txt", "README.markdown", "a.b.c.logfile",
                        "noextension_long", "+++.log", "blt.", "tw2002.log"});
  EXPECT_EQ(names["verylongname.log"], "VERYLO~1.LOG");
  EXPECT_EQ(names["my file.txt"], "MYFILE~1.TXT");
  EXPECT_EQ(names["README.markdown"], "README~1.MAR");
  EXPECT_EQ(names["a.b.c.logfile"], "ABC~1.LOG");
  EXPECT_EQ(names["noextension_long"], "NOEXTE~1");
  EXPECT_EQ(names["+++.log"], "~1.LOG");
  EXPECT_EQ(names["blt."], "BLT~1");
  EXPECT_EQ(names["tw2002.log"], "TW2002.LOG");
}

TEST(DosNamesOf, ValidNamesAreNeverTakenAndOrderDoesNotMatter) {
  std::vector<std::string> host = {"verylongname2.log", "VERYLO~1.LOG", "verylongname.log",
                                   "Lord.log", "LORD.LOG"};
  auto names = namesOf(host);
  EXPECT_EQ(names["VERYLO~1.LOG"], "VERYLO~1.LOG");
  EXPECT_EQ(names["verylongname.log"], "VERYLO~2.LOG");
  EXPECT_EQ(names["verylongname2.log"], "VERYLO~3.LOG");
  // Two host names one DOS name: the first in byte order keeps it.
  EXPECT_EQ(names["LORD.LOG"], "LORD.LOG");
  EXPECT_EQ(names["Lord.log"], "LORD~1.LOG");
  std::reverse(host.begin(), host.end());
  EXPECT_EQ(namesOf(host), names);
}

TEST(DosNamesOf, HiddenAndDotEntriesLeftOut) {
  auto entries = pc::dosNamesOf({".", "..", ".profile", "a"});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].hostName, "a");
}

TEST(DosNamesOf, ManyCollisionsStayDistinct) {
  std::vector<std::string> host;
  for (int i = 0; i < 20000; ++i) host.push_back("longname" + std::to_string(i) + ".txt");
  auto entries = pc::dosNamesOf(host);
  ASSERT_EQ(entries.size(), host.size());
  std::vector<std::string> dos;
  for (const auto& e : entries) {
    EXPECT_LE(e.dos.base.size(), 8u) << e.dos.base;
    dos.push_back(e.dos.text());
  }
  std::sort(dos.begin(), dos.end());
  EXPECT_EQ(std::adjacent_find(dos.begin(), dos.end()), dos.end());
  EXPECT_EQ(namesOf({"longname0.txt", "longname1.txt"})["longname1.txt"], "LONGNA~2.TXT");
}

TEST(DosPatternSelects, ByTheHostNameNeverByTheAlias) {
  struct Case {
    const char* pattern;
    const char* hostName;
    bool selected;
  };
  const Case cases[] = {
      {"*.log", "LORD.LOG", true},
      {"*.log", "bre.Log", true},
      {"*.log", "VeryLongDoorName.log", true},  // listed under its alias
      {"*.log", "a.b.c.log", true},
      {"*.log", "LORD.LOG-20261221", false},  // a rotated log: alias LORD~1.LOG
      {"*.log", "lord.log~", false},          // an editor backup
      {"*.log", "lord.logfile", false},
      {"*.log", "my log", false},
      {"*.*", "lord.log~", true},
      {"*.*", "noextension_long", true},
      {"l*.log", "lord_of_the_realm.log", true},
      {"l*.log", "bre_long_name.log", false},
      {"?ord.log", "lord.log", true},
      {"*.lo?", "very long.lo", true},
      {"*.lo?", "very long.logs", false},
      {"verylongname.log", "VERYLONG.LOG", true},  // 8.3 names keep the FCB bounds
      {"verylongname.log", "verylongname.log", true},
      {"verylong.log", "verylongname.log", false},
      {"blt.", "blt", true},
      {"blt.", "blt.bak", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::dosPatternSelects(c.pattern, c.hostName), c.selected)
        << c.pattern << " vs " << c.hostName;
  }
}

}  // namespace
