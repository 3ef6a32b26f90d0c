// One command line of the interpreter as plain data: the command word, its arguments and its
// redirections, taken apart before anything runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace doscmd {

struct Redirection {
  enum class Kind { Output, Append, Input };
  Kind kind = Kind::Output;
  std::string target;  // the DOS name as written; empty when the line gave none
  friend bool operator==(const Redirection&, const Redirection&) = default;
};

struct ParsedLine {
  std::string word;  // upper case; empty for a line without a command
  // What follows the word, redirections taken out, blanks kept ("echo hi >x" prints "hi ").
  std::string afterWord;
  // The tail split at blanks, tabs, commas, semicolons and '=', and before every '/', so that
  // "*.log/b" is a pattern and a switch.
  std::vector<std::string> args;
  std::vector<Redirection> redirections;
  friend bool operator==(const ParsedLine&, const ParsedLine&) = default;
};

// `>`, `>>` and `<` may stand anywhere, with or without blanks around them; each takes the
// next word as its target. A leading '@' and leading blanks are dropped. The word ends at a
// blank, tab, '/', ',', ';', '=', '.', '+', '[' or ']' ("echo." and "dir/w" are commands).
ParsedLine parseCommandLine(std::string_view line);

}  // namespace doscmd
