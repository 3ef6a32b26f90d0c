// The DOS view of a real directory: the resolver, the DOS path and the listing.
#include "host/dos_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/dos_aliases.h"
#include "pc/dos_wildcards.h"
#include "support/fakes.h"

namespace {

namespace fs = std::filesystem;

// The resolver and the DOS path in a real directory.
class InDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // An 8.3 name, so that its DOS form does not depend on what else is in the temporary
    // directory while tests run side by side.
    std::string tmpl = (fs::temp_directory_path() / "dnXXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
    old_ = fs::current_path();
    fs::create_directories(dir_ / "Sub Dir" / "inner");
    for (const char* n :
         {"BLT", "bltg", "LORD.LOG", "Lord.log", "verylongname.log", "Sub Dir/inner/Deep.Txt"}) {
      std::ofstream(dir_ / n) << n;
    }
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path dir_, old_;
};

TEST_F(InDirectory, ResolvesEachComponent) {
  const std::pair<const char*, const char*> cases[] = {
      {"BLT.", "BLT"},
      {"blt", "BLT"},
      {"bltg.", "bltg"},
      {"BLTG", "bltg"},
      {"LORD.LOG", "LORD.LOG"},  // of the names equal but for case, the first in byte order
      {"Lord.log", "LORD.LOG"},  // for every spelling
      {"lord.log", "LORD.LOG"},
      {"LORD~1.LOG", "Lord.log"},  // an alias
      {"VERYLO~1.LOG", "verylongname.log"},
      {"VeryLongName.LOG", "verylongname.log"},  // the host name without regard to case
      {"LOG.TMP", "log.tmp"},                    // a new file: lower case
      {"SUBDIR~1\\INNER\\deep.txt", "Sub Dir/inner/Deep.Txt"},
      {"subdir~1/inner/new.", "Sub Dir/inner/new"},
      {"nodir\\X.Y", "nodir/x.y"},
  };
  for (const auto& [dos, host] : cases)
    EXPECT_EQ(host::resolveDosName(host::realSyscalls(), dos), host) << dos;
}

// However a name is written, it reaches one entry: of the entries equal but for case, the
// first in byte order of host names; an entry that really holds a name with `~` before an alias.
TEST(Resolver, EverySpellingReachesTheSameEntry) {
  testing_support::ScratchDir dir;
  for (const char* n : {"log.tmp", "LOG.TMP", "Log.Tmp", "bltg", "BLTG", "lord~1.log",
                        "LORD.LOG-20261221", "lord.log~"})
    dir.write(n, n);
  const std::pair<const char*, const char*> cases[] = {
      {"log.tmp", "LOG.TMP"},
      {"LOG.TMP", "LOG.TMP"},
      {"lOg.TmP", "LOG.TMP"},
      {"bltg.", "BLTG"},
      {"BLTG.", "BLTG"},
      {"LORD~1.LOG", "lord~1.log"},
      {"LORD~2.LOG", "LORD.LOG-20261221"},
      {"lord~3.log", "lord.log~"},
      {"LORD~4.LOG", "lord~4.log"},
  };
  for (const auto& [dos, host] : cases)
    EXPECT_EQ(host::resolveDosName(host::realSyscalls(), dos), host) << dos;
}

// Short names are settled by trying their spellings; the answer is the one a pass gives: the
// first spelling in byte order, hard links of one file included.
TEST_F(InDirectory, SpellingsOfAShortNameGiveTheFirstInByteOrder) {
  fs::create_directory("pair");
  for (const char* n : {"pair/door", "pair/dOOR", "pair/Door", "pair/mail", "pair/x1"})
    std::ofstream(n) << n;
  ASSERT_EQ(::link("pair/mail", "pair/Mail"), 0);
  const std::pair<const char*, const char*> cases[] = {
      {"pair\\DOOR", "pair/Door"}, {"pair\\door.", "pair/Door"}, {"pair\\MAIL", "pair/Mail"},
      {"pair\\X1", "pair/x1"},     {"pair\\x1", "pair/x1"},      {"pair\\NEW", "pair/new"},
  };
  for (const auto& [dos, host] : cases)
    EXPECT_EQ(host::resolveDosName(host::realSyscalls(), dos), host) << dos;
}

// A directory's reported size decides whether a short name is settled by trying its spellings
// or by reading the directory's names; this one reports the size it is told to, and counts the
// reads of names.
class SizedDirectories : public host::Syscalls {
 public:
  int64_t directorySize = 0;
  int nameReads = 0;

 protected:
  host::SysResult sysFstat(int fd, struct stat* st) override {
    host::SysResult r = Syscalls::sysFstat(fd, st);
    if (r.ok() && S_ISDIR(st->st_mode)) st->st_size = directorySize;
    return r;
  }
  host::SysResult sysGetdents(int fd, void* buf, size_t size) override {
    ++nameReads;
    return Syscalls::sysGetdents(fd, buf, size);
  }
};

// Both ways give the same entry for every name: spellings of one entry, one entry under two
// spellings (hard links, which the spellings alone cannot tell apart), a link (never followed),
// a name with `~` held by an entry and one that is an alias, and names that no entry holds.
TEST_F(InDirectory, TryingSpellingsAndReadingTheNamesAgree) {
  fs::create_directory("both");
  for (const char* n : {"both/door", "both/dOOR", "both/Door", "both/mail", "both/x1", "both/ab~1",
                        "both/abcdefghij"})
    std::ofstream(n) << n;
  ASSERT_EQ(::link("both/mail", "both/Mail"), 0);
  ASSERT_EQ(::symlink("door", "both/Link"), 0);
  ASSERT_EQ(::symlink("nowhere", "both/gone"), 0);
  const std::pair<const char*, const char*> cases[] = {
      {"both\\DOOR", "both/Door"}, {"both\\door.", "both/Door"},
      {"both\\MAIL", "both/Mail"}, {"both\\x1", "both/x1"},
      {"both\\LINK", "both/Link"}, {"both\\GONE", "both/gone"},
      {"both\\AB~1", "both/ab~1"}, {"both\\ABCDEF~1", "both/abcdefghij"},
      {"both\\NEW", "both/new"},   {"both\\AB~2", "both/ab~2"},
  };
  for (const auto& [dos, host] : cases) {
    SCOPED_TRACE(dos);
    SizedDirectories sys;
    sys.directorySize = int64_t{1} << 30;  // costlier to read than any number of spellings
    EXPECT_EQ(host::resolveDosName(sys, dos), host);
    const int readsTrying = sys.nameReads;
    sys.directorySize = 0;  // cheaper to read than one spelling
    sys.nameReads = 0;
    EXPECT_EQ(host::resolveDosName(sys, dos), host);
    EXPECT_GT(sys.nameReads, 0);
    // Spellings settle a short name, but for one file under two of them, or an alias.
    if (std::string_view(dos).find_first_of("M~") == std::string_view::npos) {
      EXPECT_EQ(readsTrying, 0);
    }
  }
}

TEST_F(InDirectory, AbsoluteNames) {
  EXPECT_EQ(host::resolveDosName(host::realSyscalls(), "C:\\"), "/");
  EXPECT_EQ(host::resolveDosName(host::realSyscalls(), "\\TMP"), "/tmp");
}

TEST_F(InDirectory, DosPathShowsAliasesUpperCase) {
  std::string here = host::dosCurrentDirectory(host::realSyscalls());
  EXPECT_EQ(here, host::dosPathOf(host::realSyscalls(), dir_.string()));
  EXPECT_EQ(host::dosPathOf(host::realSyscalls(), (dir_ / "Sub Dir" / "inner").string()),
            here + "\\SUBDIR~1\\INNER");
  EXPECT_EQ(host::dosPathOf(host::realSyscalls(), (dir_ / "Sub Dir" / ".." / "Sub Dir").string()),
            here + "\\SUBDIR~1");
  EXPECT_EQ(host::dosPathOf(host::realSyscalls(), "/"), "C:\\");
  EXPECT_EQ(here.rfind("C:\\", 0), 0u);
}

// A short component of a path keeps its own name only when no earlier spelling of it exists,
// hard links of one file included; otherwise it shows the alias DIR gives it.
TEST_F(InDirectory, DosPathOfShortNamesWithOtherSpellings) {
  fs::create_directory("hd");
  for (const char* n : {"hd/Docs", "hd/docs", "hd/mail", "hd/x1"}) std::ofstream(n) << n;
  ASSERT_EQ(::link("hd/mail", "hd/Mail"), 0);
  const std::string here = host::dosCurrentDirectory(host::realSyscalls()) + "\\HD\\";
  const std::pair<const char*, const char*> cases[] = {
      {"hd/Docs", "DOCS"},   {"hd/docs", "DOCS~1"}, {"hd/Mail", "MAIL"},
      {"hd/mail", "MAIL~1"}, {"hd/x1", "X1"},
  };
  for (const auto& [host, dos] : cases)
    EXPECT_EQ(host::dosPathOf(host::realSyscalls(), (dir_ / host).string()), here + dos) << host;
}

// A valid 8.3 name of seven or eight letters in a crowded folder is settled by trying the
// spellings before it rather than by reading the folder; with an earlier spelling there, the
// folder is read and the alias is the one its names give.
TEST_F(InDirectory, DosPathOfALongerShortNameInACrowdedFolder) {
  // Counts the reads of folder `crowd` alone.
  class CountingSyscalls : public host::Syscalls {
   public:
    explicit CountingSyscalls(ino_t crowd) : crowd_(crowd) {}
    int directoryReads = 0;

   protected:
    host::SysResult sysGetdents(int fd, void* buf, size_t size) override {
      struct stat st;
      if (::fstat(fd, &st) == 0 && st.st_ino == crowd_) ++directoryReads;
      return host::Syscalls::sysGetdents(fd, buf, size);
    }

   private:
    ino_t crowd_;
  };
  fs::create_directory("crowd");
  for (int i = 0; i < 1000; ++i)
    std::ofstream("crowd/the log of a door of this board, " + std::to_string(i)) << i;
  for (const char* n : {"crowd/doorrpt", "crowd/Mailbox", "crowd/mailbox"}) fs::create_directory(n);
  struct stat crowd;
  ASSERT_EQ(::stat("crowd", &crowd), 0);
  ASSERT_GT(crowd.st_size, 128 * 2 * 96) << "a folder that costs more to read than 128 stats";
  const std::string here = host::dosCurrentDirectory(host::realSyscalls()) + "\\CROWD\\";
  const std::pair<const char*, const char*> cases[] = {
      {"crowd/doorrpt", "DOORRPT"}, {"crowd/Mailbox", "MAILBOX"}, {"crowd/mailbox", "MAILBO~1"}};
  for (const auto& [host, dos] : cases) {
    CountingSyscalls sys(crowd.st_ino);
    EXPECT_EQ(host::dosPathOf(sys, (dir_ / host).string()), here + dos) << host;
    EXPECT_EQ(sys.directoryReads > 0, std::string(dos).find('~') != std::string::npos) << host;
  }
}

// The heading names each component of the path as the whole directory's names give it, however
// the other names of the directory crowd its aliases.
TEST_F(InDirectory, DosPathNamesAComponentAsItsDirectoryDoes) {
  fs::create_directory("crowd");
  const std::vector<std::string> names = {
      "Sub Dir",      "subdir~1",    "SUBDIR~2",     "sub dir two", "Subdirectory", "sub.dir",
      "sub.dirs",     "~~~",         "~1",           "~ ~",         "+x",           "bbs doors.log",
      "BBSDOO~1.LOG", "bbsdoo~2.lo", "bbs doors.lo", "a",           "A.",           ".hidden"};
  for (const std::string& n : names) std::ofstream("crowd/" + n) << n;
  for (int i = 0; i < 12; ++i) std::ofstream("crowd/subdir number " + std::to_string(i)) << i;
  std::vector<std::string> all;
  for (const auto& e : fs::directory_iterator("crowd")) all.push_back(e.path().filename());
  const std::string here = host::dosCurrentDirectory(host::realSyscalls()) + "\\CROWD\\";
  for (const pc::NamedEntry& e : pc::dosNamesOf(all))
    EXPECT_EQ(host::dosPathOf(host::realSyscalls(), (dir_ / "crowd" / e.hostName).string()),
              here + e.dos.text())
        << e.hostName;
}

// A listing gives each entry it selects the DOS name the whole directory's names give it,
// whichever entries the pattern leaves out: spellings of one name, aliases crowding each other
// and names of other first bytes and extensions.
TEST_F(InDirectory, ListingNamesEntriesAsTheWholeDirectoryDoes) {
  fs::create_directory("crowd");
  const std::vector<std::string> names = {
      "Lord.log",     "LORD.LOG",     "lord.LOG",  "lord.log",   "lord .log",   "LORDLO~1.LOG",
      "lord log.log", "Lord Log.LOG", "lord.log~", "LORD.LOG-1", "sub dir",     "SUBDIR~1",
      "Sub.Dir",      "~~~",          "~1.log",    "~ ~.log",    "+x.log",      "bbs doors.log",
      "BBSDOO~1.LOG", "bbs doors.lo", "a",         "A.",         ".hidden.log", "notes.txt",
      "Notes.TXT"};
  for (const std::string& n : names) std::ofstream("crowd/" + n) << n;
  for (int i = 0; i < 12; ++i) std::ofstream("crowd/lord log " + std::to_string(i) + ".log") << i;
  std::vector<std::string> all;
  for (const auto& e : fs::directory_iterator("crowd")) all.push_back(e.path().filename());
  for (const char* pattern :
       {"*.*", "*.log", "l*.log", "lord.*", "~*.*", "*.lo", "b*.l?g", "a", "*.txt", "none.*"}) {
    std::vector<std::pair<std::string, std::string>> want;  // DOS name, host name
    for (const pc::NamedEntry& e : pc::dosNamesOf(all)) {
      if (pc::dosPatternSelects(pattern, e.hostName)) want.emplace_back(e.dos.text(), e.hostName);
    }
    std::sort(want.begin(), want.end());
    host::FileFailure err;
    auto listing = host::listDosDirectory(host::realSyscalls(), "crowd", pattern, err);
    ASSERT_TRUE(listing) << pattern;
    std::vector<std::pair<std::string, std::string>> got;
    for (const host::DosEntry& e : listing->entries) {
      if (e.dos.base()[0] != '.') got.emplace_back(e.dos.text(), listing->hostName(e));
    }
    EXPECT_EQ(got, want) << pattern;
  }
}

TEST_F(InDirectory, ListingSortedWithDotsFirst) {
  host::FileFailure err;
  auto listing = host::listDosDirectory(host::realSyscalls(), "", "*.*", err);
  ASSERT_TRUE(listing);
  const auto& entries = listing->entries;
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.dos.text());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "BLT", "BLTG", "LORD.LOG", "LORD~1.LOG",
                                             "SUBDIR~1", "VERYLO~1.LOG"}));
  EXPECT_TRUE(entries[6].directory);
  EXPECT_EQ(entries[6].size, 0u);
  EXPECT_EQ(entries[2].size, 3u);
  EXPECT_EQ(listing->hostName(entries[0]), ".");
  EXPECT_EQ(listing->hostName(entries[6]), "Sub Dir");

  auto root = host::listDosDirectory(host::realSyscalls(), "/", "*.*", err);
  ASSERT_TRUE(root);
  for (const auto& e : root->entries)
    EXPECT_NE(e.dos.base()[0], '.') << "the root has no dot entries";

  EXPECT_FALSE(host::listDosDirectory(host::realSyscalls(), "nodir", "*.*", err));
  EXPECT_EQ(err.err, ENOENT);
}

}  // namespace
