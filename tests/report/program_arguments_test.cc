// Value options of doorrpt's command line, on a table where one name is a prefix of another: the
// forms of the value, abbreviations as getopt_long takes them, and the refusals (a second one of
// an option among them), each followed by the line that points to the help.
#include "report/program_arguments.h"

#include <gtest/gtest.h>

#include <ostream>

namespace doorrpt {

// For the failures: the fields given.
void PrintTo(const RunOptions& o, std::ostream* out) {
  const auto field = [&](const char* name, const auto& value) {
    if (value) *out << " " << name << "=" << *value;
  };
  *out << "{";
  field("page", o.page);
  field("feed", o.feed);
  field("days", o.days);
  if (o.forgetFuture) *out << " forgetFuture";
  field("log", o.log);
  field("waitSeconds", o.waitSeconds);
  *out << " }";
}

}  // namespace doorrpt

namespace {

using doorrpt::readProgramArguments;
using doorrpt::RunOptions;
using doorrpt::ValueOption;

constexpr ValueOption optionNamed(std::string_view name) {
  for (const ValueOption& o : doorrpt::kValueOptions)
    if (o.name == name) return o;
  return {};
}

constexpr ValueOption renamed(ValueOption option, std::string_view name) {
  option.name = name;
  return option;
}

// Options whose names only the test gives, each stored in a field of the run's options.
constexpr std::array<ValueOption, 5> kOptions{{
    {.name = "page", .valueName = "FILE", .help = "also write FILE", .output = {&RunOptions::page}},
    {.name = "pages", .valueName = "N", .help = "write N pages", .output = {&RunOptions::feed}},
    {.name = "count", .valueName = "N", .help = "count to N", .output = {&RunOptions::log}},
    optionNamed("days"),
    renamed(optionNamed("forget-future"), "fresh"),  // needs "days"
}};

const std::string kTry = "\nTry 'doorrpt --help' for more information.\n";

TEST(ProgramArguments, ValueOptionsAbbreviationsAndRefusals) {
  struct Case {
    std::vector<std::string_view> args;
    RunOptions options;  // on a line that runs
    std::string error;   // the refusal's first line ("" : the line runs)
  };
  const std::vector<Case> cases = {
      {{}, {}, ""},
      {{"--page=out.html"}, {.page = "out.html"}, ""},
      {{"--page", "out.html"}, {.page = "out.html"}, ""},
      {{"--page", "--help"}, {.page = "--help"}, ""},  // the next argument, whatever it is
      {{"--page=a", "--page=b"}, {}, "doorrpt: option '--page' given more than once"},
      {{"--cou=1", "--pages", "2", "--count", "3"},
       {},
       "doorrpt: option '--count' given more than once"},
      {{"--page=a=b"}, {.page = "a=b"}, ""},
      // The exact name wins over a longer one it is a prefix of; a prefix of one name alone is
      // that name, with "=VALUE" or the next argument alike.
      {{"--pages=3", "--page=x"}, {.page = "x", .feed = "3"}, ""},
      {{"--co", "5", "--pages", "4"}, {.feed = "4", .log = "5"}, ""},
      {{"--c=6"}, {.log = "6"}, ""},
      {{"--pag", "x"},
       {},
       "doorrpt: option '--pag' is ambiguous; possibilities: '--page' '--pages'"},
      {{"--p=x"}, {}, "doorrpt: option '--p=x' is ambiguous; possibilities: '--page' '--pages'"},
      // No value, an empty one in either form: one refusal that names the option in full.
      {{"--page"}, {}, "doorrpt: option '--page' needs a value (--page=FILE)"},
      {{"--page="}, {}, "doorrpt: option '--page' needs a value (--page=FILE)"},
      {{"--page", ""}, {}, "doorrpt: option '--page' needs a value (--page=FILE)"},
      {{"--cou="}, {}, "doorrpt: option '--count' needs a value (--count=N)"},
      {{"--hel=x"}, {}, "doorrpt: option '--help' takes no value"},
      {{"--pagex=x"}, {}, "doorrpt: unrecognized option '--pagex=x'"},
      {{"---page=x"}, {}, "doorrpt: unrecognized option '---page=x'"},
      {{"-p"}, {}, "doorrpt: unrecognized option '-p'"},
      {{"--page=x", "word"}, {}, "doorrpt: unexpected argument 'word'"},
      {{"tab\there"}, {}, "doorrpt: unexpected argument 'tab?here'"},
      // An option that takes only some values refuses the others, in either form.
      {{"--d", "3660"}, {.days = 3660}, ""},
      {{"--days=0"}, {}, "doorrpt: option '--days' takes a whole number of days from 1 to 3660"},
      {{"--da", "x"}, {}, "doorrpt: option '--days' takes a whole number of days from 1 to 3660"},
      // A switch takes no value, and means something only beside the option it needs.
      {{"--fr", "--days=1"}, {.days = 1, .forgetFuture = true}, ""},
      {{"--fresh=yes", "--days=1"}, {}, "doorrpt: option '--fresh' takes no value"},
      {{"--fresh", "7"}, {}, "doorrpt: unexpected argument '7'"},
      {{"--fresh", "--fresh"}, {}, "doorrpt: option '--fresh' given more than once"},
      {{"--fresh", "--page=x"}, {}, "doorrpt: option '--fresh' needs '--days'"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (auto a : c.args) shown.append(" ").append(a);  // not " " + a: a false -Wrestrict at -O3
    SCOPED_TRACE(shown);
    auto line = readProgramArguments(c.args, kOptions);
    EXPECT_EQ(line.output, "");
    if (c.error.empty()) {
      EXPECT_TRUE(line.run);
      EXPECT_EQ(line.options, c.options);
      EXPECT_EQ(line.error, "");
    } else {
      EXPECT_FALSE(line.run);
      EXPECT_EQ(line.status, doorrpt::kRefused);
      EXPECT_EQ(line.error, c.error + kTry);
    }
  }
}

// --help and --version under every prefix that names them alone; "--h" beside "--html" does not.
TEST(ProgramArguments, HelpAndVersionAbbreviated) {
  for (std::string_view arg : {"--help", "--hel", "--he", "--h"}) {
    auto line = readProgramArguments({arg}, kOptions);
    EXPECT_FALSE(line.run) << arg;
    EXPECT_EQ(line.status, 0) << arg;
    EXPECT_EQ(line.output.rfind("Usage: doorrpt [OPTION]...\n", 0), 0u) << arg;
  }
  for (std::string_view arg : {"--version", "--vers", "--v"}) {
    auto line = readProgramArguments({arg, "--bogus"}, kOptions);
    EXPECT_EQ(line.status, 0) << arg;
    EXPECT_EQ(line.output.rfind("doorrpt ", 0), 0u) << arg;
  }
  EXPECT_EQ(readProgramArguments({"--h"}).error,
            "doorrpt: option '--h' is ambiguous; possibilities: '--html' '--help'" + kTry);
  EXPECT_EQ(readProgramArguments({"--ht", "page.html"}).options.page, "page.html");
}

// doorrpt's own table: each option lands in its own field.
TEST(ProgramArguments, EachOfDoorrptsOptionsFillsItsField) {
  const auto line = readProgramArguments({"--log", "run.log", "--forget-future", "--json=f.json",
                                          "--days", "7", "--html", "p.html", "--wait=60"});
  ASSERT_TRUE(line.run) << line.error;
  EXPECT_EQ(line.options, (RunOptions{.page = "p.html",
                                      .feed = "f.json",
                                      .days = 7,
                                      .forgetFuture = true,
                                      .log = "run.log",
                                      .waitSeconds = 60}));
}

TEST(ProgramArguments, HelpShowsTheValueOptions) {
  auto help = readProgramArguments({"--help"}, kOptions);
  EXPECT_NE(help.output.find("      --page=FILE  also write FILE\n"), std::string::npos);
  EXPECT_NE(help.output.find("      --pages=N    write N pages\n"), std::string::npos);
  EXPECT_NE(help.output.find("      --count=N    count to N\n"), std::string::npos);
  EXPECT_NE(help.output.find("      --help       display this help and exit\n"), std::string::npos);
}

}  // namespace
