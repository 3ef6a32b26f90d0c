#include "report/program_arguments.h"

#include <algorithm>

#include "platform/dos_files.h"
#include "platform/program_info.h"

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
    "  cd /home/bbs && COMSPEC=/usr/bin/doscmd doorrpt\n"
    "\n"
    "Exit status: 0 when the run completed; otherwise the code of its failure\n"
    "(shown on the screen as \"Error CODE at pgm-ctr: PLACE\"); 2 when the command\n"
    "line is refused.\n"
    "\n"
    "Full documentation: man doorrpt\n";

std::string shown(std::string_view arg) {
  std::string text(arg);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

std::string usageLine(std::span<const ValueOption> options) {
  std::string line = "usage: doorrpt";
  for (const ValueOption& o : options) {
    line += " [--";
    line += o.name;
    line += ' ';
    line += o.valueName;
    line += ']';
  }
  return line + " [--help] [--version], run in the BBS directory";
}

CommandLine refused(std::string_view problem, std::span<const ValueOption> options) {
  CommandLine c;
  c.run = false;
  c.status = kRefused;
  c.error = "doorrpt: " + std::string(problem) + "; " + usageLine(options) + "\n";
  return c;
}

std::string helpText(std::span<const ValueOption> options) {
  struct Row {
    std::string left;
    std::string_view help;
  };
  std::vector<Row> rows;
  for (const ValueOption& o : options) {
    rows.push_back({"--" + std::string(o.name) + "=" + std::string(o.valueName), o.help});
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

CommandLine answered(std::string output) {
  CommandLine c;
  c.run = false;
  c.output = std::move(output);
  return c;
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::string_view>& args,
                            std::span<const ValueOption> options) {
  CommandLine command;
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
    if (arg == "--help") return answered(helpText(options));
    if (arg == "--version") return answered(platform::versionNotice("doorrpt"));

    const size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const auto known = std::find_if(options.begin(), options.end(), [&](const ValueOption& o) {
      return name.size() > 2 && name.substr(0, 2) == "--" && name.substr(2) == o.name;
    });
    if (known == options.end()) {
      if (name == "--help" || name == "--version") {
        return refused("option '" + std::string(name) + "' takes no value", options);
      }
      return refused("unrecognized option '" + shown(arg) + "'", options);
    }
    if (equals != std::string_view::npos) {
      command.values[std::string(known->name)] = std::string(arg.substr(equals + 1));
    } else if (i + 1 < args.size()) {
      command.values[std::string(known->name)] = std::string(args[++i]);
    } else {
      return refused("option '" + std::string(name) + "' needs a value", options);
    }
  }
  if (!words.empty()) return refused("unexpected argument '" + shown(words[0]) + "'", options);
  return command;
}

int answerCommandLine(const CommandLine& command) {
  auto out = platform::OutputStream::standard(1);
  auto err = platform::OutputStream::standard(2);
  if (!command.output.empty() && out.write(command.output) != 0) {
    err.write("doorrpt: cannot write to standard output\n");
    return kRefused;
  }
  if (!command.error.empty()) err.write(command.error);
  return command.status;
}

}  // namespace doorrpt
