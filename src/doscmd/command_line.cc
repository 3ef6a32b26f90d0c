#include "doscmd/command_line.h"

#include "pc/dos_names.h"

namespace doscmd {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}
bool isArgDelimiter(char c) {
  return isBlank(c) || c == ',' || c == ';' || c == '=';
}
bool endsWord(char c) {
  return isArgDelimiter(c) || std::string_view("/.+[]").find(c) != std::string_view::npos;
}

}  // namespace

ParsedLine parseCommandLine(std::string_view line) {
  ParsedLine cl;
  // Redirections out first: what stays is the command and its tail.
  std::string rest;
  for (size_t i = 0; i < line.size();) {
    char c = line[i];
    if (c != '>' && c != '<') {
      rest += c;
      ++i;
      continue;
    }
    Redirection r;
    r.kind = c == '<' ? Redirection::Kind::Input : Redirection::Kind::Output;
    ++i;
    if (c == '>' && i < line.size() && line[i] == '>') {
      r.kind = Redirection::Kind::Append;
      ++i;
    }
    while (i < line.size() && isBlank(line[i])) ++i;
    while (i < line.size() && !isBlank(line[i]) && line[i] != '>' && line[i] != '<') {
      r.target += line[i++];
    }
    cl.redirections.push_back(std::move(r));
  }

  size_t i = 0;
  while (i < rest.size() && (isBlank(rest[i]) || rest[i] == '@')) ++i;
  while (i < rest.size() && !endsWord(rest[i])) cl.word += pc::toUpper(rest[i++]);
  cl.afterWord = rest.substr(i);

  std::string arg;
  auto flush = [&] {
    if (!arg.empty()) cl.args.push_back(std::move(arg));
    arg.clear();
  };
  for (char c : cl.afterWord) {
    if (isArgDelimiter(c)) {
      flush();
    } else {
      if (c == '/') flush();
      arg += c;
    }
  }
  flush();
  return cl;
}

}  // namespace doscmd
