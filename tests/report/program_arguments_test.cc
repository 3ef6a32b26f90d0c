// Value options of doorrpt's command line, on a table that has one: the forms of the value, the
// last one counting, and the refusals a value option adds.
#include "report/program_arguments.h"

#include <gtest/gtest.h>

namespace {

using doorrpt::readCommandLine;
using doorrpt::ValueOption;

constexpr std::array<ValueOption, 1> kOptions{{{"page", "FILE", "also write FILE"}}};

TEST(ProgramArguments, ValueOptionForms) {
  struct Case {
    std::vector<std::string_view> args;
    bool run;
    std::string value;  // of "page" when the line runs ("" : not given)
    std::string errorStart;
  };
  const std::vector<Case> cases = {
      {{}, true, "", ""},
      {{"--page=out.html"}, true, "out.html", ""},
      {{"--page", "out.html"}, true, "out.html", ""},
      {{"--page", "--help"}, true, "--help", ""},  // the next argument is the value, whatever it is
      {{"--page=a", "--page=b"}, true, "b", ""},
      {{"--page="}, true, "", ""},
      {{"--page"}, false, "", "doorrpt: option '--page' needs a value; "},
      {{"--pag=x"}, false, "", "doorrpt: unrecognized option '--pag=x'; "},
      {{"--page=x", "word"}, false, "", "doorrpt: unexpected argument 'word'; "},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (auto a : c.args) shown.append(" ").append(a);  // not " " + a: a false -Wrestrict at -O3
    SCOPED_TRACE(shown);
    auto line = readCommandLine(c.args, kOptions);
    EXPECT_EQ(line.run, c.run);
    if (c.run) {
      EXPECT_EQ(line.values.contains("page") ? line.values.at("page") : "", c.value);
      EXPECT_EQ(line.error, "");
    } else {
      EXPECT_EQ(line.status, doorrpt::kRefused);
      EXPECT_EQ(line.error.substr(0, c.errorStart.size()), c.errorStart);
    }
  }
  EXPECT_TRUE(readCommandLine({"--page="}, kOptions).values.contains("page"));
}

TEST(ProgramArguments, UsageAndHelpShowTheValueOptions) {
  auto refused = readCommandLine({"word"}, kOptions);
  EXPECT_EQ(refused.error,
            "doorrpt: unexpected argument 'word'; usage: doorrpt [--page FILE] [--help] "
            "[--version], run in the BBS directory\n");
  auto help = readCommandLine({"--help"}, kOptions);
  EXPECT_NE(help.output.find("      --page=FILE  also write FILE\n"), std::string::npos);
  EXPECT_NE(help.output.find("      --help       display this help and exit\n"), std::string::npos);
}

}  // namespace
