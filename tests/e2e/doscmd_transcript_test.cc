// Transcripts of the real doscmd: command line, files present, standard output, standard
// error, files written and exit status, byte for byte.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>

#include "doscmd_transcript.h"
#include "host/dos_directory.h"
#include "support/fakes.h"

namespace doscmd_test {
namespace {

using testing_support::offTerminal;

// A file that must exist after the run. The name is relative to the scratch root even when doscmd
// ran in a folder below it, so a run in "bbs" names "bbs/log.tmp". Its letter case is the host's,
// which is how a row tells "log.tmp" from "LOG.TMP".
struct Written {
  std::string name;
  std::string content;
};

// One row of the tables below, filled by position, so the order of the fields must not change. The
// defaulted fields come last, which lets a row stop after `status` or sooner.
struct Case {
  // Also becomes part of the test's name, so it may hold letters and digits but no blanks or
  // punctuation, and must be unique within its table.
  std::string title;
  // A folder whose date shows up in a listing needs its own entry ending in '/'. One made only as
  // the parent of a file keeps the time of its creation, and its "." line would then differ from
  // run to run.
  std::vector<ScratchFile> files;
  std::vector<std::string> args;
  std::string out;  // "{HEAD}" stands for the DIR heading, "{FREE}" for the free-bytes line
  // The bare message. The test passes it through offTerminal together with the folder of the run
  // before comparing.
  std::string err;
  // A doscmd ended by a signal is reported as -1 by ScratchDir::run, so it matches no row here.
  int status = 0;
  // Files expected after the run, with "{HEAD}" and "{FREE}" usable as in `out`. Other files left
  // in the folder are not looked at.
  std::vector<Written> written = {};
  std::string dir = "";    // where doscmd runs, below the scratch directory
  std::string input = "";  // standard input
};

// Failure messages name the case by its title rather than by its bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.title;
}

// The heading DIR prints for `dir`. The scratch directory has a random name, so its serial number
// and DOS path cannot be written into the tables and are worked out here in the test process. The
// serial is printed as two halves of four hex digits: 0x0012ABCD gives "0012-ABCD".
std::string heading(const fs::path& dir) {
  char serial[16];
  uint32_t s = host::volumeOf(host::realSyscalls(), dir.string()).serial;
  std::snprintf(serial, sizeof serial, "%04X-%04X", s >> 16, s & 0xFFFF);
  return "\r\n Volume in drive C has no label\r\n Volume Serial Number is " + std::string(serial) +
         "\r\n Directory of " + host::dosPathOf(host::realSyscalls(), dir.string()) + "\r\n\r\n";
}

// Replaces in place, and goes on searching after the inserted text, so a `to` that contains `from`
// is not replaced again. `from` must not be empty: an empty string is found at each position and
// the loop would not end.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

// The free bytes change as the disk fills: checked for form, then masked.
std::string maskFreeLine(const std::string& out) {
  // Output that does not end in this text, such as a /b listing, an echo or an empty string, is
  // returned unchanged, so callers can pass any output through.
  const std::string tail = " bytes free\r\n";
  if (!out.ends_with(tail)) return out;
  // The search runs backwards from the blank that starts the tail and stops at the end of the line
  // before. With no earlier line the number starts at 0.
  size_t start = out.rfind('\n', out.size() - tail.size());
  start = start == std::string::npos ? 0 : start + 1;
  std::string number = out.substr(start, out.size() - tail.size() - start);
  // The width is that of the totals line above it: "        2 file(s)" is 17 characters and "
  // 13,295" is 15, so both numbers end in column 32. These checks are EXPECT and not ASSERT
  // because ASSERT needs a function returning void; after a failure the masked text is still
  // returned and compared.
  EXPECT_EQ(number.size(), 32u) << "free bytes not right-aligned to column 32: " << number;
  size_t digits = number.find_first_not_of(' ');
  EXPECT_NE(digits, std::string::npos);
  // Starting at the first character that is not blank, a blank between digits fails as well as a
  // letter does.
  EXPECT_EQ(number.find_first_not_of("0123456789,", digits), std::string::npos) << number;
  return out.substr(0, start) + "{FREE}\r\n";
}

// The runs have TZ=UTC, so these times appear in listings as written here: this one as "12-22-26
// 11:25a". The constants must stay above the tables that use them, because objects in one source
// file are initialized from top to bottom.
const time_t kLogTime = utc(2026, 12, 22, 11, 25);
const time_t kOldTime = utc(1995, 3, 15, 13, 22);
// Hour 0 must be listed as 12, "12:05a".
const time_t kMidnight = utc(1999, 12, 31, 0, 5);
// Hour 12 must be listed as "12:00p" and not "12:00a", and the year 2000 as "00".
const time_t kNoon = utc(2000, 1, 1, 12, 0);

// What the sample BBS directory of the listing holds.
const std::vector<ScratchFile> kBbs = {
    {"bbs/", "", kOldTime},
    {"bbs/tw2002.log", std::string(12345, 'x'), kLogTime},
    {"bbs/LORD.LOG", std::string(950, 'y')},
};

// Holds no state of its own: the scratch directory is made inside the test body, so rows share no
// files and can run in any order or at the same time.
class Transcript : public ::testing::TestWithParam<Case> {};

// Builds the row's files, runs doscmd once, then compares standard output, standard error, exit
// status and written files. Mismatches in the first three do not stop the test, so one run shows
// them all.
TEST_P(Transcript, Matches) {
  const Case& c = GetParam();
  ScratchDir scratch;
  scratch.create(c.files);
  // Comes after create(), since making entries in a directory changes its modification time. The
  // date is visible in "." for a run at the root and in ".." for a run in "bbs".
  setMtime(scratch.path(), kOldTime);
  RunResult r = scratch.run(c.args, c.dir, c.input);

  std::string expected = c.out;
  // Only the heading is filled in here. "{FREE}" stays as it is in the expected text, because
  // maskFreeLine writes that same word into the actual output.
  replaceAll(expected, "{HEAD}", heading(scratch.path() / c.dir));
  EXPECT_EQ(maskFreeLine(r.out), expected);
  EXPECT_EQ(r.err, offTerminal(folderOf(scratch, c.dir), c.err));
  EXPECT_EQ(r.status, c.status);
  for (const Written& w : c.written) {
    fs::path p = scratch.path() / w.name;
    // A missing file ends the test here, as there would be no content worth comparing.
    ASSERT_TRUE(fs::exists(p)) << w.name;
    std::string content = readFile(p);
    // The other way round from standard output: the real heading in the file is folded back to
    // "{HEAD}", so `w.content` is compared exactly as the table has it. Files without a heading
    // are not changed by this.
    replaceAll(content, heading(scratch.path() / c.dir), "{HEAD}");
    EXPECT_EQ(maskFreeLine(content), w.content) << w.name;
  }
}

// The 255 byte values other than 26 (^Z), which ends a file for TYPE. The NUL byte is included,
// which works because the string is built byte by byte and not from a C string. The counter is an
// int since a char could not count to 256.
std::string allBytesBut26() {
  std::string s;
  for (int b = 0; b < 256; ++b) {
    if (b != 26) s += static_cast<char>(b);
  }
  return s;
}

// Rules that the rows rely on: the "file(s)" count includes ".", ".." and subdirectories, while
// the byte total adds file sizes alone (5 entries, 950 + 2 = 952 bytes). Two host names that
// differ in case become LORD.LOG and LORD~1.LOG. After alias number 9 the base loses a letter,
// LONGNA~9 then LONGN~10, to stay within eight characters. A wildcard is matched against the host
// name, so *.log passes over LORD.LOG-20261221 although its alias ends in .LOG. Finding nothing
// writes a message but still exits with 0.
const Case kDirCases[] = {
    {"LogListing",
     kBbs,
     {"/C", "dir *.log > log.tmp"},
     "",
     "",
     0,
     {{"bbs/log.tmp",
       "{HEAD}"
       "LORD     LOG           950 01-02-96   9:02p\r\n"
       "TW2002   LOG        12,345 12-22-26  11:25a\r\n"
       "        2 file(s)         13,295 bytes\r\n"
       "{FREE}\r\n"}},
     "bbs"},
    {"WholeDirectoryWithDotsAndSubdirectory",
     {{"bbs/", "", kOldTime},
      {"bbs/sub/", "", kMidnight},
      {"bbs/LORD.LOG", std::string(950, 'y')},
      {"bbs/blt", "ab", kNoon}},
     {"/C", "dir"},
     "{HEAD}"
     ".            <DIR>         03-15-95   1:22p\r\n"
     "..           <DIR>         03-15-95   1:22p\r\n"
     "BLT                      2 01-01-00  12:00p\r\n"
     "LORD     LOG           950 01-02-96   9:02p\r\n"
     "SUB          <DIR>         12-31-99  12:05a\r\n"
     "        5 file(s)            952 bytes\r\n"
     "{FREE}\r\n",
     "",
     0,
     {},
     "bbs"},
    {"Commas",
     {{"bbs/", "", kOldTime},
      {"bbs/a", std::string(999, 'a')},
      {"bbs/b", std::string(1000, 'b')},
      {"bbs/c", ""}},
     {"/C", "dir"},
     "{HEAD}"
     ".            <DIR>         03-15-95   1:22p\r\n"
     "..           <DIR>         03-15-95   1:22p\r\n"
     "A                      999 01-02-96   9:02p\r\n"
     "B                    1,000 01-02-96   9:02p\r\n"
     "C                        0 01-02-96   9:02p\r\n"
     "        5 file(s)          1,999 bytes\r\n"
     "{FREE}\r\n",
     "",
     0,
     {},
     "bbs"},
    {"AliasesAndHiddenNames",
     {{"verylongname.log", "1"},
      {"verylongname2.log", "22"},
      {"VERYLO~1.LOG", "333"},
      {"my file.txt", ""},
      {"a.b.c.logfile", ""},
      {"LORD.LOG", ""},
      {"Lord.log", ""},
      {".hidden.log", ""},
      {"blt.", ""}},
     {"/C", "dir /b"},
     "ABC~1.LOG\r\nBLT~1\r\nLORD.LOG\r\nLORD~1.LOG\r\nMYFILE~1.TXT\r\nVERYLO~1.LOG\r\n"
     "VERYLO~2.LOG\r\nVERYLO~3.LOG\r\n",
     "",
     0},
    {"AliasNumbersPastNineShortenTheBase",
     {{"longname01.txt", ""},
      {"longname02.txt", ""},
      {"longname03.txt", ""},
      {"longname04.txt", ""},
      {"longname05.txt", ""},
      {"longname06.txt", ""},
      {"longname07.txt", ""},
      {"longname08.txt", ""},
      {"longname09.txt", ""},
      {"longname10.txt", ""},
      {"longname11.txt", ""}},
     {"/C", "dir /b"},
     "LONGNA~1.TXT\r\nLONGNA~2.TXT\r\nLONGNA~3.TXT\r\nLONGNA~4.TXT\r\nLONGNA~5.TXT\r\n"
     "LONGNA~6.TXT\r\nLONGNA~7.TXT\r\nLONGNA~8.TXT\r\nLONGNA~9.TXT\r\nLONGN~10.TXT\r\n"
     "LONGN~11.TXT\r\n",
     "",
     0},
    {"NoMatchLeavesHeadingOnly",
     {{"bbs/", "", kOldTime}, {"bbs/blt", "x"}},
     {"/C", "dir *.log > log.tmp"},
     "",
     "File not found\r\n",
     0,
     {{"bbs/log.tmp", "{HEAD}"}},
     "bbs"},
    // A listing holds the files its own line made in the folder, once each, however the line
    // spelled them.
    {"ListsTheFilesItsLineMade",
     {{"bbs/", "", kOldTime}, {"bbs/blt", "x"}, {"bbs/LOG.TMP", "old"}},
     {"/C", "dir /b > log.tmp > new.txt"},
     "",
     "",
     0,
     {{"bbs/new.txt", "BLT\r\nLOG.TMP\r\nNEW.TXT\r\n"}, {"bbs/LOG.TMP", ""}},
     "bbs"},
    {"ListsTheFileItWrites",
     {{"bbs/", "", kOldTime}, {"bbs/blt", "x"}, {"bbs/lord.log", "y"}},
     {"/C", "dir /b > Log.Tmp"},
     "",
     "",
     0,
     {{"bbs/log.tmp", "BLT\r\nLOG.TMP\r\nLORD.LOG\r\n"}},
     "bbs"},
    {"LogsSelectedByHostNameListedByAlias",
     {{"bbs/", "", kOldTime},
      {"bbs/LORD.LOG", std::string(950, 'y')},
      {"bbs/LORD.LOG-20261221", std::string(99999, 'r')},
      {"bbs/lord.log~", std::string(99998, 'b')},
      {"bbs/VeryLongDoorName.log", std::string(12345, 'v'), kLogTime}},
     {"/C", "dir *.log"},
     "{HEAD}"
     "LORD     LOG           950 01-02-96   9:02p\r\n"
     "VERYLO~1 LOG        12,345 12-22-26  11:25a\r\n"
     "        2 file(s)         13,295 bytes\r\n"
     "{FREE}\r\n",
     "",
     0,
     {},
     "bbs"},
    {"AnAliasNamedAloneListsItsEntry",
     {{"LORD.LOG-20261221", "12345"}},
     {"/C", "dir lord~1.log /b"},
     "LORD~1.LOG\r\n",
     "",
     0},
    {"UnknownSwitch", {}, {"/C", "dir /X"}, "", "Invalid switch - /X\r\n", 1},
    {"GluedSwitchAndPattern",
     kBbs,
     {"/C", "dir *.log/b"},
     "LORD.LOG\r\nTW2002.LOG\r\n",
     "",
     0,
     {},
     "bbs"},
    {"SubdirectoryByDosName",
     kBbs,
     {"/C", "dir BBS\\*.LOG /B"},
     "LORD.LOG\r\nTW2002.LOG\r\n",
     "",
     0},
    {"MissingDirectory", {}, {"/C", "dir nodir\\*.*"}, "", "Path not found\r\n", 1},
};
// The last argument names each test by its title, giving for example
// Dir/Transcript.Matches/LogListing, which can be used as a filter to run one row.
INSTANTIATE_TEST_SUITE_P(Dir, Transcript, ::testing::ValuesIn(kDirCases),
                         [](const auto& info) { return info.param.title; });

// The pattern rules, each on the same directory, shown bare.
const std::vector<ScratchFile> kPatternFiles = {
    {"tw2002.log", ""}, {"LORD.LOG", ""}, {"Bre.Log", ""}, {"blt", ""},
    {"blt.bak", ""},    {"lord.lo", ""},  {"lor.log", ""}, {"sub.log/", ""}};

// With /b there is no heading and no free-bytes line, so `out` is the complete output. An empty
// `out` means that nothing matches, and the row then expects the message on standard error, with
// status 0 in both cases.
Case patternCase(const std::string& title, const std::string& pattern, const std::string& out) {
  return {title,
          kPatternFiles,
          {"/C", "dir " + pattern + " /b"},
          out,
          out.empty() ? "File not found\r\n" : "",
          0};
}

// Traced on the names above: "lord?.lo?" takes LORD.LO and LORD.LOG because a '?' at the end of
// the name or extension may match nothing, while "l?rd.log" leaves out LOR.LOG because a '?'
// further in needs a character. In "*lord.log" the star takes the rest of the name, so the result
// is that of "*.log". The directory sub.log is matched like a file.
const Case kPatternCases[] = {
    patternCase("StarDotLogAnyCase", "*.log",
                "BRE.LOG\r\nLOR.LOG\r\nLORD.LOG\r\nSUB.LOG\r\nTW2002.LOG\r\n"),
    patternCase("UpperCasePattern", "*.LOG",
                "BRE.LOG\r\nLOR.LOG\r\nLORD.LOG\r\nSUB.LOG\r\nTW2002.LOG\r\n"),
    patternCase("StarFillsItsPart", "l*.log", "LOR.LOG\r\nLORD.LOG\r\n"),
    patternCase("QuestionMatchesOne", "?ord.log", "LORD.LOG\r\n"),
    patternCase("QuestionMatchesNoneAtEnd", "lord?.lo?", "LORD.LO\r\nLORD.LOG\r\n"),
    patternCase("QuestionInsideNeedsOne", "l?rd.log", "LORD.LOG\r\n"),
    patternCase("NoPointMeansAnyExtension", "blt", "BLT\r\nBLT.BAK\r\n"),
    patternCase("TrailingPointMeansNoExtension", "blt.", "BLT\r\n"),
    patternCase("TextAfterStarIgnored", "*lord.log",
                "BRE.LOG\r\nLOR.LOG\r\nLORD.LOG\r\nSUB.LOG\r\nTW2002.LOG\r\n"),
    patternCase("NothingMatches", "*.txt", ""),
};
INSTANTIATE_TEST_SUITE_P(Pattern, Transcript, ::testing::ValuesIn(kPatternCases),
                         [](const auto& info) { return info.param.title; });

// In the first row "\x1a" and "after" are separate literals because a hex escape takes in as many
// hex digits as follow it, and the 'a' and 'f' of "after" are such digits. The byte 0xB2 in the
// copy row must arrive as that single byte, not converted to UTF-8. A trailing point, as in
// "blt.", names a file without an extension, whatever its letter case on the host.
const Case kTypeCases[] = {
    {"RawBytesStopAt26",
     {{"blt", allBytesBut26() + "\x1a" + "after"}},
     {"/C", "TYPE BLT."},
     allBytesBut26(),
     "",
     0},
    {"RedirectedCopyIsByteExact",
     {{"bltg", "\x1b[2J\xb2\x1b[0m"}},
     {"/C", "type bltg. > copy"},
     "",
     "",
     0,
     {{"copy", "\x1b[2J\xb2\x1b[0m"}}},
    {"UpperCaseHostName", {{"BLT", "plain"}}, {"/C", "type blt."}, "plain", "", 0},
    {"MissingFile", {}, {"/C", "type nope.txt"}, "", "File not found - nope.txt\r\n", 1},
    {"Directory", {{"sub/", ""}}, {"/C", "type sub"}, "", "Access denied\r\n", 1},
    {"NoName", {}, {"/C", "type"}, "", "Required parameter missing\r\n", 1},
};
INSTANTIATE_TEST_SUITE_P(Type, Transcript, ::testing::ValuesIn(kTypeCases),
                         [](const auto& info) { return info.param.title; });

// A blank before '>' belongs to the echoed text: "echo hi>x" writes "hi" and "echo hi >x" writes
// "hi ". The target is made before the command is looked up, so "frob > made" fails yet leaves an
// empty file. /dev/full opens normally and fails on writing, which stands in for a full disk.
// Failed commands exit with 1 and end their messages in \r\n; mistakes in doscmd's own options
// exit with 2 and use a plain \n. Without arguments the lines come from `input`, and the last
// status is returned when it runs out.
const Case kLineCases[] = {
    {"NoBlanksAroundRedirection", {}, {"/C", "echo hi>x"}, "", "", 0, {{"x", "hi\r\n"}}},
    {"BlanksKeptBeforeRedirection", {}, {"/C", "echo hi >x"}, "", "", 0, {{"x", "hi \r\n"}}},
    {"RedirectionFirst", {}, {"/C", ">x echo hi"}, "", "", 0, {{"x", "hi\r\n"}}},
    {"AppendKeepsBytes",
     {{"x", "old\r\n"}},
     {"/C", "echo new >> x"},
     "",
     "",
     0,
     {{"x", "old\r\nnew \r\n"}}},
    {"OutputEmptiesExisting", {{"x", "old"}}, {"/C", "> x"}, "", "", 0, {{"x", ""}}},
    {"TargetMadeBeforeBadCommand",
     {},
     {"/C", "frob > made"},
     "",
     "Bad command or file name\r\n",
     1,
     {{"made", ""}}},
    {"TargetNamedInUpperCaseIsNewLowerCaseFile",
     {},
     {"/C", "echo a > LOG.TMP"},
     "",
     "",
     0,
     {{"log.tmp", "a \r\n"}}},
    {"TargetInMissingDirectory", {}, {"/C", "echo a > nodir\\x"}, "", "Path not found\r\n", 1},
    {"TargetMissing", {}, {"/C", "echo a >"}, "", "Syntax error\r\n", 1},
    {"FullDiskIsAFailure", {}, {"/C", "echo hi > /dev/full"}, "", "Insufficient disk space\r\n", 1},
    {"FullDiskUnderDir", {}, {"/C", "dir > /dev/full"}, "", "Insufficient disk space\r\n", 1},
    {"MissingInput", {}, {"/C", "echo a < nope"}, "", "File not found\r\n", 1},
    {"BadCommand", {}, {"/C", "format c:"}, "", "Bad command or file name\r\n", 1},
    {"JoinedArguments", {}, {"/C", "ECHO", "a", "b"}, "a b\r\n", "", 0},
    {"QuotedLine", {}, {"/c", "\"echo a > x\""}, "", "", 0, {{"x", "a \r\n"}}},
    {"EchoAlone", {}, {"/C", "echo"}, "ECHO is on\r\n", "", 0},
    {"EchoPointIsEmptyLine", {}, {"/C", "echo."}, "\r\n", "", 0},
    {"EchoOff", {}, {"/C", "@echo off"}, "", "", 0},
    {"RemTakesNoRedirection", {}, {"/C", "rem > x"}, "", "", 0},
    {"ClsToFile", {}, {"/C", "cls"}, "\x1b[2J", "", 0},
    {"NoArgumentsReadsLinesUntilExit",
     {},
     {},
     "one\r\n",
     "",
     0,
     {},
     "",
     "echo one\r\nexit\r\necho two\r\n"},
    {"EndOfInputGivesLastStatus", {}, {}, "", "Bad command or file name\r\n", 1, {}, "", "frob\n"},
    {"UnknownFlag",
     {},
     {"/K", "dir"},
     "",
     "doscmd: unrecognized option '/K'\nTry 'doscmd --help' for more information.\n",
     2},
    {"NoLine",
     {},
     {"/C"},
     "",
     "doscmd: option '/C' needs a command line\nTry 'doscmd --help' for more information.\n",
     2},
};
INSTANTIATE_TEST_SUITE_P(Line, Transcript, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return info.param.title; });

// Sizes past what the size column holds with commas (sparse files, so nothing is written): a
// listing holding one writes every size without commas, still right-aligned in the column; a
// size of 14 digits cannot be listed at all. A listing of smaller sizes keeps its commas.
TEST(DirSizes, OneRightAlignedColumnInEachListing) {
  ScratchDir scratch;
  scratch.create({{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}});
  // The size column is 13 characters wide, and the four sizes sit on its limits. 9,999,999,999
  // fills it with its commas; 10,000,000,000 would need 14. Without commas 9999999999999 still
  // fits with 13 digits, and one byte more makes 14.
  fs::resize_file(scratch.path() / "a", 9'999'999'999ull);
  fs::resize_file(scratch.path() / "b", 10'000'000'000ull);
  fs::resize_file(scratch.path() / "c", 9'999'999'999'999ull);
  fs::resize_file(scratch.path() / "d", 10'000'000'000'000ull);
  // Resizing a file updates its modification time, so the times are set after it and not through
  // create().
  for (const char* n : {"a", "b", "c", "d"}) setMtime(scratch.path() / n, kOldTime);
  setMtime(scratch.path(), kOldTime);

  // Alone in its listing, the largest size that fits with commas keeps them.
  RunResult r = scratch.run({"/C", "dir a"});
  EXPECT_EQ(maskFreeLine(r.out), heading(scratch.path()) +
                                     "A            9,999,999,999 03-15-95   1:22p\r\n"
                                     "        1 file(s)  9,999,999,999 bytes\r\n"
                                     "{FREE}\r\n");
  EXPECT_EQ(r.status, 0);

  // The pattern also selects D, the size that cannot be shown. Standard output must then be empty,
  // without even a heading, so DIR has to know all sizes before it writes its first byte.
  r = scratch.run({"/C", "dir ?"});
  EXPECT_EQ(r.err, offTerminal(folderOf(scratch), "File too large to list - D\r\n"));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);

  // Removing the file changes the directory's time, which the "." line below shows, so that time
  // is set again.
  ASSERT_EQ(::unlink((scratch.path() / "d").c_str()), 0);
  setMtime(scratch.path(), kOldTime);
  r = scratch.run({"/C", "dir ?"});
  // The '?' matches "." but not "..", so four entries are counted. Dropping the commas applies to
  // the size column alone: the total still has them, and its 18 characters run past column 32,
  // where shorter totals end.
  EXPECT_EQ(maskFreeLine(r.out), heading(scratch.path()) +
                                     ".            <DIR>         03-15-95   1:22p\r\n"
                                     "A               9999999999 03-15-95   1:22p\r\n"
                                     "B              10000000000 03-15-95   1:22p\r\n"
                                     "C            9999999999999 03-15-95   1:22p\r\n"
                                     "        4 file(s) 10,019,999,999,998 bytes\r\n"
                                     "{FREE}\r\n");
  EXPECT_EQ(r.status, 0);
}

// DIR lists files and directories, a link by what it points to; a FIFO, a socket, a device and
// links to them are no DOS files and are left out.
TEST(DirKinds, OnlyFilesAndDirectoriesAreListed) {
  ScratchDir scratch;
  scratch.create({{"door.log", "abc", kOldTime}, {"arc.log/", "", kOldTime}});
  ASSERT_EQ(::mkfifo((scratch.path() / "pipe.log").c_str(), 0644), 0);
  // Resolves to a character device, so it must be left out like a device itself.
  ASSERT_EQ(::symlink("/dev/null", (scratch.path() / "null.log").c_str()), 0);
  // A relative target is resolved from the folder of the link, so this leads to the FIFO beside
  // it.
  ASSERT_EQ(::symlink("pipe.log", (scratch.path() / "topipe.log").c_str()), 0);
  // Listed under its own name but with the target's size, 3, and the target's date. The link
  // itself was made just now, so 03-15-95 can only come from door.log.
  ASSERT_EQ(::symlink("door.log", (scratch.path() / "todoor.log").c_str()), 0);
  // Binding a Unix socket to a path creates an entry of kind socket there. It stays after the
  // descriptor is closed, so the socket need not be open while DIR runs.
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = (scratch.path() / "sock.log").string();
  // sun_path is a short fixed array. The strict comparison leaves room for the final NUL; a path
  // cut short would put the socket under another name.
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sockPath.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(sock);
  setMtime(scratch.path(), kOldTime);
  RunResult r = scratch.run({"/C", "dir *.log"});
  // Must stop the test on failure: the substr below throws when the output is shorter than the
  // heading.
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string out = maskFreeLine(r.out);
  const std::string lines = out.substr(heading(scratch.path()).size());
  // Compared up to the entry count, 3, which proves that nothing else was listed. The byte totals
  // after it are left out of the comparison.
  EXPECT_EQ(lines.substr(0, lines.find(" file(s)")),
            "ARC      LOG <DIR>         03-15-95   1:22p\r\n"
            "DOOR     LOG             3 03-15-95   1:22p\r\n"
            "TODOOR   LOG             3 03-15-95   1:22p\r\n"
            "        3")
      << out;
}

// Run as root, a redirection does not write through a link another user planted; a link root
// owns is followed. Run as its own user, the board keeps its links.
TEST(RedirectionLinks, ALinkRootDoesNotOwnIsRefusedAsRoot) {
  // Giving the link to another user needs root, and so does the rule under test.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  ScratchDir scratch;
  scratch.create({{"victim", "precious"}});
  const fs::path planted = scratch.path() / "log.tmp";
  ASSERT_EQ(::symlink("victim", planted.c_str()), 0);
  // lchown changes the owner of the link itself; chown would follow it and change "victim"
  // instead.
  ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
  RunResult r = scratch.run({"/C", "dir > log.tmp"});
  EXPECT_EQ(r.err, offTerminal(folderOf(scratch), "Access denied\r\n"));
  EXPECT_EQ(r.status, 1);
  // The refusal has to come before the target is opened for writing, because opening it with
  // truncation would already have emptied it.
  EXPECT_EQ(readFile(scratch.path() / "victim"), "precious");

  // The same link, now owned by root, is followed, and the text replaces the old content of
  // "victim".
  ASSERT_EQ(::lchown(planted.c_str(), 0, 0), 0);
  r = scratch.run({"/C", "echo hi>log.tmp"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readFile(scratch.path() / "victim"), "hi\r\n");
}

// A selected link to a missing file is not listed and is named on standard error, one line each
// in DOS name order; a link to a file is listed as that file, one the pattern leaves out is not
// named.
TEST(DirLinks, ALinkToAMissingFileIsNamedOnStandardError) {
  // This local type hides the table row type of the same name inside this test.
  struct Case {
    const char* title;
    // Targets are relative to the scratch directory. "lord/gone.log" lacks its folder too, and is
    // reported just like a missing file.
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    // What follows the heading on standard output. Its first word also decides below whether
    // LORD.LOG is made.
    std::string lines;
    std::string err;
  } cases[] = {
      {"beside a log",
       {{"GONE.LOG", "lord/gone.log"},
        {"VeryLongGone.log", "nowhere"},
        {"AWAY.LOG", "nowhere"},
        {"LINKED.LOG", "LORD.LOG"},
        {"gone.txt", "nowhere"}},
       "LINKED   LOG           950 03-15-95   1:22p\r\n"
       "LORD     LOG           950 03-15-95   1:22p\r\n"
       "        2 file(s)          1,900 bytes\r\n{FREE}\r\n",
       "Not found - AWAY.LOG (link to a missing file)\r\n"
       "Not found - GONE.LOG (link to a missing file)\r\n"
       "Not found - VERYLO~1.LOG (link to a missing file)\r\n"},
      {"alone",
       {{"GONE.LOG", "nowhere"}},
       "",
       "Not found - GONE.LOG (link to a missing file)\r\nFile not found\r\n"},
  };
  for (const Case& c : cases) {
    ScratchDir scratch;
    // The second case must have no real file, so that its link is the sole match and DIR adds
    // "File not found" to the link's own message.
    if (c.lines.starts_with("LINKED")) scratch.create({{"LORD.LOG", std::string(950, 'y')}});
    for (const auto& [name, target] : c.links) {
      const fs::path link = scratch.path() / name;
      ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << name;
    }
    // setMtime does not follow links, so it also works on those that lead nowhere, where following
    // would fail. LORD.LOG is given its date here as well, replacing the default from create(),
    // and LINKED.LOG shows that same date.
    for (const auto& entry : fs::directory_iterator(scratch.path()))
      setMtime(entry.path(), kOldTime);
    setMtime(scratch.path(), kOldTime);
    RunResult r = scratch.run({"/C", "dir *.log"});
    EXPECT_EQ(maskFreeLine(r.out), heading(scratch.path()) + c.lines) << c.title;
    EXPECT_EQ(r.err, offTerminal(folderOf(scratch), c.err)) << c.title;
    // Links to missing files do not make DIR fail, even when nothing is left to list.
    EXPECT_EQ(r.status, 0) << c.title;
  }
}

// A listing longer than the pieces DIR writes it in: every line once, in order, none cut.
TEST(DirSizes, LongListingWholeAndInOrder) {
  ScratchDir scratch;
  constexpr int kFiles = 3000;  // about 130,000 bytes of lines
  std::vector<ScratchFile> files;
  std::string lines;
  char name[16], line[64];
  // The number is padded to four digits, so the order in which names are made is also their sorted
  // order, and the expected lines can be built in the same loop.
  for (int i = 0; i < kFiles; ++i) {
    std::snprintf(name, sizeof name, "f%04d.log", i);
    // Sizes run through 0 to 6 again and again. 3000 files are 428 full rounds of 21 bytes and
    // then 0 + 1 + 2 + 3, which gives the total of 8,994 expected below.
    files.push_back({name, std::string(static_cast<size_t>(i % 7), 'x'), kOldTime});
    // %13d pads the size to the width of DIR's column. A line is 45 characters with its \r\n, well
    // within the buffer.
    std::snprintf(line, sizeof line, "F%04d    LOG %13d 03-15-95   1:22p\r\n", i, i % 7);
    lines += line;
  }
  scratch.create(files);
  setMtime(scratch.path(), kOldTime);
  RunResult r = scratch.run({"/C", "dir *.log"});
  // Comparing the whole text at once catches a line lost, doubled or cut where one piece of output
  // meets the next.
  EXPECT_EQ(maskFreeLine(r.out), heading(scratch.path()) + lines +
                                     "     3000 file(s)          8,994 bytes\r\n{FREE}\r\n");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace doscmd_test
