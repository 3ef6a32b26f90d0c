// doorrpt: ranks the BBS's doors by the size of their logs, writes the bulletins blt and bltg
// in the current directory and shows both; with --html FILE also the web page of bltg, with
// --json FILE the ranking for programs; with --days N ranked by each log's growth over the last
// N days; with --log FILE each run's end told in FILE; with --wait SECS a bound other than
// five minutes on its waits.
// Arguments: see report/program_arguments.h.
#include <optional>

#include "host/bounded_wait.h"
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
  host::reserveStandardStreams(host::realSyscalls());
  const doorrpt::ProgramArguments command = doorrpt::readProgramArguments({argv + 1, argv + argc});
  if (!command.run) return doorrpt::answerProgramArguments(command);
  if (const doorrpt::ProgramArguments checked = doorrpt::refuseUnsafeOutputs(command); !checked.run)
    return doorrpt::answerProgramArguments(checked);
  const doorrpt::RunOptions& options = command.options;
  // The bound of every wait for a lock, and without a terminal for the interpreter.
  const int waitSeconds = options.waitSeconds.value_or(host::kDefaultWaitSeconds);

  // The log of --log, opened before the run: its time is the run's start.
  std::optional<doorrpt::RunLog> log;
  if (options.log)
    log.emplace(*options.log, host::wallClockIso8601(),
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
    shell.suggestInterpreter([] { return host::companionProgram("doscmd"); });
    doorrpt::ChannelTable channels;
    channels.waitAtMost(waitSeconds);
    doorrpt::Services services{console, shell, channels};
    const doorrpt::RunOutcome outcome = doorrpt::runReport(services, options);
    if (log) log->ended(outcome);
    status = outcome.status;
  }
  // Said once the terminal is as it was found, so that the screen does not hide it.
  if (log) log->reportProblem();
  return status;
}
