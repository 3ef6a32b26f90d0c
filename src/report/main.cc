// doorrpt: ranks the BBS's doors by the size of their logs, writes the bulletins blt and bltg
// in the current directory and shows both; with --html FILE also the web page of bltg, with
// --json FILE the ranking for programs; with --days N ranked by each log's growth over the last
// N days; with --log FILE each run's end told in FILE; with --wait SECS a bound other than
// five minutes on its waits.
// Arguments: see report/program_arguments.h.
#include <optional>

#include "host/fatal_signals.h"
#include "host/key_watch.h"
#include "host/locale.h"
#include "host/process.h"
#include "host/standard_streams.h"
#include "host/terminal.h"
#include "host/tick_clock.h"
#include "report/program_arguments.h"
#include "report/report_run.h"
#include "report/run_log.h"
#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/shell.h"

int main(int argc, char** argv) {
  host::reserveStandardStreams();
  const doorrpt::ProgramArguments command = doorrpt::readProgramArguments({argv + 1, argv + argc});
  if (!command.run) return doorrpt::answerProgramArguments(command);
  if (const doorrpt::ProgramArguments checked = doorrpt::refuseUnsafeOutputs(command); !checked.run)
    return doorrpt::answerProgramArguments(checked);
  // The host paths of the web page and the feed, when the options name them.
  const auto pathOf = [&](std::string_view name) -> const std::string* {
    const auto given = command.values.find(name);
    return given != command.values.end() ? &given->second : nullptr;
  };
  const std::string* pagePath = pathOf("html");
  const std::string* feedPath = pathOf("json");
  // The ranking by growth, when --days asks for it (the parser took only a good N).
  std::optional<doorrpt::Period> period;
  if (const auto days = command.values.find("days"); days != command.values.end())
    period =
        doorrpt::Period{*doorrpt::readDays(days->second), command.values.contains("forget-future")};
  // The bound of every wait for a lock, and without a terminal for the interpreter.
  int waitSeconds = host::kDefaultWaitSeconds;
  if (const auto wait = command.values.find("wait"); wait != command.values.end())
    waitSeconds = *doorrpt::readWaitSeconds(wait->second);

  // The bulletins' names, blt and bltg unless --bulletin names others (the parser took only a
  // good NAME).
  const std::string* bulletin = pathOf("bulletin");
  const doorrpt::BulletinNames names =
      doorrpt::bulletinNames(bulletin ? *bulletin : doorrpt::kDefaultBulletin);

  // The log of --log, opened before the run: its time is the run's start.
  std::optional<doorrpt::RunLog> log;
  if (const std::string* logPath = pathOf("log"))
    log.emplace(*logPath, host::wallClockIso8601(),
                doorrpt::findInterpreter(host::currentEnvironment()).path);

  host::useEnvironmentCharacterType();
  host::installFatalSignalHandlers();
  int status = 0;
  {
    // The terminal, when there is one we may use; otherwise an in-memory 80 x 25 screen.
    host::Terminal terminal;
    host::NullDisplay nowhere;
    host::Display& display = terminal.active() ? static_cast<host::Display&>(terminal)
                                               : static_cast<host::Display&>(nowhere);

    doorrpt::Console console(terminal.rows(), terminal.columns(), display);
    host::SpawnProcessRunner runner(terminal, log ? log->interpreterErrors() : nullptr,
                                    waitSeconds);
    host::MonotonicTickClock clock;
    host::TtyKeyWatch keys(terminal.inputFd());
    doorrpt::Shell shell(console, host::currentEnvironment(), runner, clock, keys);
    shell.suggestInterpreter(host::companionProgram("doscmd"));
    doorrpt::ChannelTable channels;
    channels.waitAtMost(waitSeconds);
    doorrpt::Services services{console, shell, channels};
    status = doorrpt::runReport(services, {pagePath, feedPath}, period ? &*period : nullptr,
                                log ? &*log : nullptr, {host::wallClockSeconds, host::utcOffsetAt},
                                names);
  }
  // Said once the terminal is as it was found, so that the screen does not hide it.
  if (log) log->reportProblem();
  return status;
}
