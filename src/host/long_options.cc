#include "host/long_options.h"

#include <vector>

namespace host {

LongOptionMatch matchLongOption(std::string_view given, std::span<const std::string_view> names) {
  const std::string_view name = given.substr(2, given.find('=', 2) - 2);
  std::vector<size_t> prefixed;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return {i, {}};
    if (!name.empty() && names[i].starts_with(name)) prefixed.push_back(i);
  }
  if (prefixed.size() == 1) return {prefixed.front(), {}};
  LongOptionMatch refused;
  if (prefixed.empty()) {
    refused.problem = "unrecognized option '" + shownArgument(given) + "'";
    return refused;
  }
  refused.problem = "option '" + shownArgument(given) + "' is ambiguous; possibilities:";
  for (size_t i : prefixed) refused.problem.append(" '--").append(names[i]).append("'");
  return refused;
}

std::string shownArgument(std::string_view arg) {
  std::string text(arg);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

std::string usageError(std::string_view program, std::string_view problem) {
  std::string text(program);
  text.append(": ").append(problem).append("\nTry '").append(program);
  text.append(" --help' for more information.\n");
  return text;
}

}  // namespace host
