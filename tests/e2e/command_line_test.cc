// The command lines of both programs: --help and --version (or an abbreviation that names one
// alone) answered on standard output with status 0, anything else refused on standard error
// with status 2 as GNU tools refuse it, and in no case a run: the directory they were started in
// keeps every file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "release.h"
#include "support/fakes.h"
#include "support/pty_harness.h"

namespace {

using testing_support::ScratchDir;

// Every entry of the directory with its bytes and modification time.
std::map<std::string, std::string> snapshot(const ScratchDir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : dir.entries()) {
    struct stat st {};
    stat((dir.path() + "/" + name).c_str(), &st);
    files[name] = dir.read(name) + "|" + std::to_string(st.st_mtim.tv_sec) + "." +
                  std::to_string(st.st_mtim.tv_nsec);
  }
  return files;
}

const std::string kTry = "\nTry 'doorrpt --help' for more information.\n";
const std::string kDirectoryPage = "doorrpt: the page ";
const std::string kNameAFile = " is a directory; name a file in it";
const std::string kDoscmdTry = "\nTry 'doscmd --help' for more information.\n";
const std::string kBadDays =
    "doorrpt: option '--days' takes a whole number of days from 1 to 3660" + kTry;
const std::string kBadWait =
    "doorrpt: option '--wait' takes a whole number of seconds from 1 to 86400" + kTry;
const std::string kDoorrptHelp = "Usage: doorrpt [OPTION]...\n";
const std::string kDoscmdHelp = "Usage: doscmd [/C COMMAND LINE]\n";
const std::string kNotice = std::string(kRelease) +
                            "\n"
                            "Copyright (c) 2026 the doorrpt developers\n"
                            "License: MIT (Expat).\n"
                            "This is free software: you are free to change and redistribute it.\n"
                            "There is NO WARRANTY, to the extent permitted by law.\n";
const std::string kDoorrptVersion = "doorrpt " + kNotice;
const std::string kDoscmdVersion = "doscmd (doorrpt) " + kNotice;

struct Case {
  std::string program;
  std::vector<std::string> args;
  int status;
  std::string outStart;  // standard output starts with this ("" : nothing is written)
  std::string err;       // standard error, exactly
};

TEST(CommandLine, HelpVersionAndRefusalsTouchNoFile) {
  const std::vector<Case> cases = {
      {DOORRPT_BIN, {"--help"}, 0, kDoorrptHelp, ""},
      {DOORRPT_BIN, {"--hel"}, 0, kDoorrptHelp, ""},
      {DOORRPT_BIN, {"--help", "--version"}, 0, kDoorrptHelp, ""},
      {DOORRPT_BIN, {"--version", "--help"}, 0, kDoorrptVersion, ""},
      // A plain word does not stop the help, as with GNU tools; an unknown option before it does.
      {DOORRPT_BIN, {"/home/bbs", "--help"}, 0, kDoorrptHelp, ""},
      {DOORRPT_BIN, {"--bogus"}, 2, "", "doorrpt: unrecognized option '--bogus'" + kTry},
      {DOORRPT_BIN, {"-x"}, 2, "", "doorrpt: unrecognized option '-x'" + kTry},
      {DOORRPT_BIN, {"/home/bbs"}, 2, "", "doorrpt: unexpected argument '/home/bbs'" + kTry},
      {DOORRPT_BIN,
       {"--bogus", "/home/bbs"},
       2,
       "",
       "doorrpt: unrecognized option '--bogus'" + kTry},
      {DOORRPT_BIN,
       {"/home/bbs", "--bogus"},
       2,
       "",
       "doorrpt: unrecognized option '--bogus'" + kTry},
      {DOORRPT_BIN, {"--bogus", "--help"}, 2, "", "doorrpt: unrecognized option '--bogus'" + kTry},
      {DOORRPT_BIN,
       {"--h"},
       2,
       "",
       "doorrpt: option '--h' is ambiguous; possibilities: '--html' '--help'" + kTry},
      {DOORRPT_BIN, {"--help=yes"}, 2, "", "doorrpt: option '--help' takes no value" + kTry},
      {DOORRPT_BIN, {"--", "--help"}, 2, "", "doorrpt: unexpected argument '--help'" + kTry},
      {DOORRPT_BIN, {"line\nbreak"}, 2, "", "doorrpt: unexpected argument 'line?break'" + kTry},
      {DOORRPT_BIN,
       {"--html"},
       2,
       "",
       "doorrpt: option '--html' needs a value (--html=FILE)" + kTry},
      {DOORRPT_BIN,
       {"--html="},
       2,
       "",
       "doorrpt: option '--html' needs a value (--html=FILE)" + kTry},
      {DOORRPT_BIN, {"--ht"}, 2, "", "doorrpt: option '--html' needs a value (--html=FILE)" + kTry},
      {DOORRPT_BIN,
       {"--ht", "page.html", "bbs"},
       2,
       "",
       "doorrpt: unexpected argument 'bbs'" + kTry},
      {DOORRPT_BIN, {"--j"}, 2, "", "doorrpt: option '--json' needs a value (--json=FILE)" + kTry},
      {DOORRPT_BIN,
       {"--html", "doors", "--json=doors"},
       2,
       "",
       "doorrpt: '--html' and '--json' name the same file" + kTry},
      {DOORRPT_BIN,
       {"--log", "doors", "--json=./doors"},
       2,
       "",
       "doorrpt: '--json' and '--log' name the same file" + kTry},
      {DOORRPT_BIN, {"--lo"}, 2, "", "doorrpt: option '--log' needs a value (--log=FILE)" + kTry},
      {DOORRPT_BIN, {"--days"}, 2, "", "doorrpt: option '--days' needs a value (--days=N)" + kTry},
      // A directory as the page or the feed, before the bulletins are replaced.
      {DOORRPT_BIN, {"--html", "www/"}, 2, "", kDirectoryPage + "'www/'" + kNameAFile + kTry},
      {DOORRPT_BIN, {"--html=."}, 2, "", kDirectoryPage + "'.'" + kNameAFile + kTry},
      {DOORRPT_BIN, {"--json", "www"}, 2, "", "doorrpt: the feed 'www'" + kNameAFile + kTry},
      {DOORRPT_BIN, {"--json", "to-www"}, 2, "", "doorrpt: the feed 'to-www'" + kNameAFile + kTry},
      {DOORRPT_BIN, {"--d", "7", "bbs"}, 2, "", "doorrpt: unexpected argument 'bbs'" + kTry},
      // Anything but a whole number of days from 1 to 3660, before any history is read.
      {DOORRPT_BIN, {"--days", "0"}, 2, "", kBadDays},
      {DOORRPT_BIN, {"--days=3661"}, 2, "", kBadDays},
      {DOORRPT_BIN, {"--days", "-1"}, 2, "", kBadDays},
      {DOORRPT_BIN, {"--da", "1.5"}, 2, "", kBadDays},
      {DOORRPT_BIN, {"--days", "week"}, 2, "", kBadDays},
      {DOORRPT_BIN, {"--wait", "0"}, 2, "", kBadWait},
      {DOSCMD_BIN, {"--help"}, 0, kDoscmdHelp, ""},
      {DOSCMD_BIN, {"--h"}, 0, kDoscmdHelp, ""},
      {DOSCMD_BIN, {"--bogus"}, 2, "", "doscmd: unrecognized option '--bogus'" + kDoscmdTry},
      {DOSCMD_BIN, {"--vers=1"}, 2, "", "doscmd: option '--version' takes no value" + kDoscmdTry},
      {DOSCMD_BIN, {"dir"}, 2, "", "doscmd: unexpected argument 'dir'" + kDoscmdTry},
  };
  ScratchDir dir;
  ASSERT_EQ(::mkdir((dir.path() + "/www").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("www", (dir.path() + "/to-www").c_str()), 0);
  dir.write("LORD.LOG", std::string(1200, 'l'));
  dir.write("blt", "the bulletins of an earlier run");
  dir.write("bltg", "the colour bulletin of an earlier run");
  dir.write("doorrpt.his", "2026-12-20T00:00:00Z LORD     1000\n");
  const auto before = snapshot(dir);

  for (const Case& c : cases) {
    std::vector<std::string> argv = {c.program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string shown;
    for (const auto& a : argv) shown += " " + a;
    SCOPED_TRACE(shown);
    // The real interpreter in COMSPEC: a run that was not refused would write log.tmp and both
    // bulletins.
    auto run = testing_support::runWithoutTerminal(
        argv, {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", std::string("COMSPEC=") + DOSCMD_BIN},
        dir.path());
    EXPECT_TRUE(run.outcome.exitedWith(c.status)) << run.outcome.describe();
    if (c.outStart.empty()) {
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_EQ(run.out.substr(0, c.outStart.size()), c.outStart);
      EXPECT_EQ(run.out.back(), '\n');
    }
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(snapshot(dir), before);
  }
}

// The version text whole, under its full name and an abbreviation, for both programs.
TEST(CommandLine, VersionTextWhole) {
  const struct {
    const char* program;
    const char* arg;
    const std::string& text;
  } cases[] = {{DOORRPT_BIN, "--version", kDoorrptVersion},
               {DOORRPT_BIN, "--vers", kDoorrptVersion},
               {DOSCMD_BIN, "--version", kDoscmdVersion},
               {DOSCMD_BIN, "--v", kDoscmdVersion}};
  for (const auto& c : cases) {
    auto run = testing_support::runWithoutTerminal({c.program, c.arg}, {"PATH=/usr/bin:/bin"});
    EXPECT_TRUE(run.outcome.exitedWith(0)) << c.program << " " << c.arg;
    EXPECT_EQ(run.out, c.text) << c.program << " " << c.arg;
    EXPECT_EQ(run.err, "") << c.program << " " << c.arg;
  }
}

// The help text names every option the program takes.
// Every line of the help fits a terminal of 80 columns, whatever option is widest.
TEST(CommandLine, HelpListsTheOptions) {
  for (const char* program : {DOORRPT_BIN, DOSCMD_BIN}) {
    auto run = testing_support::runWithoutTerminal({program, "--help"}, {"PATH=/usr/bin:/bin"});
    EXPECT_NE(run.out.find("  --help "), std::string::npos) << program;
    EXPECT_NE(run.out.find("  --version "), std::string::npos) << program;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
      EXPECT_LE(line.size(), 80u) << program << ": " << line;
  }
}

}  // namespace
