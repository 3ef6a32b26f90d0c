#include "report/program_arguments.h"

#include <algorithm>
#include <optional>

#include "host/input_file.h"
#include "host/long_options.h"
#include "host/output_stream.h"
#include "host/program_info.h"
#include "host/write_target.h"
#include "pc/dos_names.h"
#include "pc/dos_wildcards.h"
#include "report/listing_scan.h"
#include "report/period_ranking.h"

namespace doorrpt {

namespace {

constexpr std::string_view kHelpIntro =
    "Usage: doorrpt [OPTION]...\n"
    "Rank the doors of the BBS in the current directory by the size of their *.LOG\n"
    "files, write the bulletins blt (code page 437) and bltg (ANSI colour) there,\n"
    "and show both on the terminal through the interpreter that COMSPEC names.\n"
    "\n";

constexpr std::string_view kHelpOutro =
    "\n"
    "doorrpt takes no other arguments: change to the BBS directory first, e.g.\n"
    "  cd /home/bbs/doorrpt && COMSPEC=/usr/bin/doscmd /usr/bin/doorrpt\n"
    "\n"
    "Exit status: 0 when the run completed; otherwise the code of its failure\n"
    "(shown on the screen as \"Error CODE at pgm-ctr: PLACE\"); 2 when the command\n"
    "line is refused.\n"
    "\n"
    "Full documentation: man doorrpt\n";

ProgramArguments refused(std::string_view problem) {
  ProgramArguments c;
  c.run = false;
  c.status = kRefused;
  c.error = host::usageError("doorrpt", problem);
  return c;
}

std::string helpText(std::span<const ValueOption> options) {
  struct Row {
    std::string left;
    std::string_view help;
  };
  std::vector<Row> rows;
  for (const ValueOption& o : options) {
    std::string left = "--" + std::string(o.name);
    if (!o.valueName.empty()) left += "=" + std::string(o.valueName);
    rows.push_back({std::move(left), o.help});
  }
  rows.push_back({"--help", "display this help and exit"});
  rows.push_back({"--version", "output version information and exit"});
  size_t width = 0;
  for (const Row& r : rows) width = std::max(width, r.left.size());

  std::string text(kHelpIntro);
  for (const Row& r : rows) {
    text += "      " + r.left + std::string(width - r.left.size() + 2, ' ');
    text += r.help;
    text += '\n';
  }
  text += kHelpOutro;
  return text;
}

ProgramArguments answered(std::string output) {
  ProgramArguments c;
  c.run = false;
  c.output = std::move(output);
  return c;
}

}  // namespace

std::optional<int> readWholeNumber(std::string_view text, int least, int most) {
  size_t digits = 1;
  for (int rest = most; rest >= 10; rest /= 10) ++digits;
  if (text.empty() || text.size() > digits) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < least || value > most) return std::nullopt;
  return value;
}

ProgramArguments readProgramArguments(const std::vector<std::string_view>& args,
                                      std::span<const ValueOption> options) {
  // The names an argument may abbreviate: the value options, then the two answers.
  std::vector<std::string_view> names;
  for (const ValueOption& o : options) names.push_back(o.name);
  const size_t help = names.size();
  names.push_back("help");
  names.push_back("version");

  ProgramArguments command;
  std::vector<bool> given(options.size());
  std::vector<std::string_view> words;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      words.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg[1] != '-') return refused("unrecognized option '" + host::shownArgument(arg) + "'");

    const host::LongOptionMatch match = host::matchLongOption(arg, names);
    if (!match.problem.empty()) return refused(match.problem);
    const std::string fullName = "--" + std::string(names[match.index]);
    const size_t equals = arg.find('=');
    if (match.index >= help) {
      if (equals != std::string_view::npos) {
        return refused("option '" + fullName + "' takes no value");
      }
      return answered(match.index == help ? helpText(options) : host::versionNotice("doorrpt"));
    }
    const ValueOption& option = options[match.index];
    if (given[match.index]) return refused("option '" + fullName + "' given more than once");
    given[match.index] = true;
    std::string_view value;
    if (option.valueName.empty()) {  // a switch
      if (equals != std::string_view::npos)
        return refused("option '" + fullName + "' takes no value");
    } else {
      // "--NAME=", "--NAME ''" and a NAME at the end of the line all give no value.
      if (equals != std::string_view::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      }
      if (value.empty()) {
        return refused("option '" + fullName + "' needs a value (" + fullName + "=" +
                       std::string(option.valueName) + ")");
      }
    }
    if (option.output.path)
      command.options.*option.output.path = std::string(value);
    else if (!option.store(command.options, value))
      return refused("option '" + fullName + "' takes " + std::string(option.takes));
  }
  if (!words.empty()) {
    return refused("unexpected argument '" + host::shownArgument(words[0]) + "'");
  }
  const auto givenByName = [&](std::string_view name) -> bool {
    for (size_t o = 0; o < options.size(); ++o)
      if (options[o].name == name) return given[o];
    return false;
  };
  for (size_t o = 0; o < options.size(); ++o)
    if (given[o] && !options[o].needs.empty() && !givenByName(options[o].needs))
      return refused("option '--" + std::string(options[o].name) + "' needs '--" +
                     std::string(options[o].needs) + "'");
  return command;
}

ProgramArguments refuseUnsafeOutputs(ProgramArguments command,
                                     std::span<const ValueOption> options) {
  if (!command.run) return command;
  // Every spelling of a board file's name is guarded: which of them the run takes depends on
  // the others beside it.
  // The bulletins of --bulletin are guarded beside blt and bltg, which another run in the same
  // folder may write.
  const BulletinNames names = bulletinNames(
      command.options.bulletin ? std::string_view(*command.options.bulletin) : kDefaultBulletin);
  const BulletinNames defaults = bulletinNames(kDefaultBulletin);
  const std::string listing = pc::toUpper(kListingFile), history = pc::toUpper(kHistoryFile);
  const auto boardFile = [&](std::string_view hostName) {
    const std::string name = pc::toUpper(hostName);
    return name == listing || name == defaults.plainKey || name == defaults.colourKey ||
           name == names.plainKey || name == names.colourKey || name == history ||
           pc::dosPatternSelects("*.LOG", hostName);
  };
  // The outputs given, in the table's order.
  struct Given {
    const ValueOption& option;
    const std::string& path;
  };
  std::vector<Given> outputs;
  for (const ValueOption& o : options)
    if (o.output.path && command.options.*o.output.path)
      outputs.push_back({o, *(command.options.*o.output.path)});
  for (const Given& given : outputs) {
    const OutputOption& output = given.option.output;
    if (output.noDirectory &&
        host::kindOf(host::realSyscalls(), given.path) == host::PathKind::Directory)
      return refused("the " + std::string(output.what) + " '" + host::shownArgument(given.path) +
                     "' is a directory; name a file in it");
    const std::optional<std::string> hit =
        host::guardedEntryWrittenBy(host::realSyscalls(), given.path, boardFile);
    if (hit)
      return refused("the " + std::string(output.what) + " '" + host::shownArgument(given.path) +
                     "' would " + std::string(output.writes) + " the board's file '" +
                     host::shownArgument(*hit) + "'");
  }
  // One file for two would keep only the last one written, or a page with log lines in it.
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      if (host::sameWriteTarget(host::realSyscalls(), outputs[i].path, outputs[j].path))
        return refused("'--" + std::string(outputs[i].option.name) + "' and '--" +
                       std::string(outputs[j].option.name) + "' name the same file");
    }
  }
  return command;
}

int answerProgramArguments(const ProgramArguments& command) {
  auto out = host::OutputStream::standard(host::realSyscalls(), 1);
  auto err = host::OutputStream::standard(host::realSyscalls(), 2);
  if (!command.output.empty() && out.write(command.output)) {
    err.write("doorrpt: cannot write to standard output\n");
    return kRefused;
  }
  if (!command.error.empty()) err.write(command.error);
  return command.status;
}

}  // namespace doorrpt
