// The GNU manners both programs' command lines share: a long option may be given by any prefix
// that names exactly one option (as getopt_long takes it), and a refused command line is
// answered by one line saying what was wrong and one pointing to the help.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace host {

// Which of `names` (each without the leading "--") the argument `given` ("--NAME" or
// "--NAME=VALUE") means: the name it spells out, or else the one name it is a prefix of.
// `problem` is empty when one was found; otherwise it says why not, in getopt_long's words,
// quoting the whole argument:
//   unrecognized option '--bogus'
//   option '--h' is ambiguous; possibilities: '--help' '--html'
struct LongOptionMatch {
  size_t index = 0;  // into `names`, when `problem` is empty
  std::string problem;
};
LongOptionMatch matchLongOption(std::string_view given, std::span<const std::string_view> names);

// An argument as a refusal quotes it: each control byte as '?', so the refusal stays one line.
std::string shownArgument(std::string_view arg);

// The refusal of a command line of `program`, both lines ending in LF:
//   PROGRAM: PROBLEM
//   Try 'PROGRAM --help' for more information.
std::string usageError(std::string_view program, std::string_view problem);

}  // namespace host
