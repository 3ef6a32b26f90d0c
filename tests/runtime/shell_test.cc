#include "runtime/shell.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/extended_values.h"
#include "support/fakes.h"
#include "support/run_failure.h"

namespace {

using doorrpt::Console;
using doorrpt::findInterpreter;
using doorrpt::interpreterArguments;
using doorrpt::Shell;
using doorrpt::Text;
using testing_support::above;
using testing_support::binary;
using testing_support::failureCode;
using Env = std::vector<std::string>;

TEST(FindInterpreter, TheFirstEntryNamedExactlyComspec) {
  struct Case {
    Env env;
    bool found;
    std::string path;
  } cases[] = {
      {{"COMSPEC=/bin/doscmd"}, true, "/bin/doscmd"},
      {{"PATH=/bin", "COMSPEC=/a", "COMSPEC=/b"}, true, "/a"},
      {{"COMSPECX=/a", "COMSPEC=/b"}, true, "/b"},
      {{"comspec=/a"}, false, ""},
      {{"XCOMSPEC=/a"}, false, ""},
      {{"COMSPEC=   /a b"}, true, "/a b"},  // leading blanks skipped, the rest unchanged
      {{"COMSPEC =/a"}, true, "=/a"},       // a blank ends the name; "=" is then the path's
      {{"COMSPEC"}, true, ""},
      {{"COMSPEC="}, true, ""},
      {{}, false, ""},
  };
  for (const Case& c : cases) {
    auto got = findInterpreter(c.env);
    EXPECT_EQ(got.found, c.found) << (c.env.empty() ? "(empty)" : c.env.back());
    EXPECT_EQ(got.path, c.path) << (c.env.empty() ? "(empty)" : c.env.back());
  }
}

TEST(InterpreterArguments, SlashCAndAtMost124BytesOfTheCommand) {
  using V = std::vector<std::string>;
  EXPECT_EQ(interpreterArguments("/x", Text("dir *.log > log.tmp")),
            (V{"/x", "/C", "dir *.log > log.tmp"}));
  EXPECT_EQ(interpreterArguments("/x", Text("")), (V{"/x"}));
  std::string c124(124, 'c');
  EXPECT_EQ(interpreterArguments("/x", Text(c124)), (V{"/x", "/C", c124}));
  EXPECT_EQ(interpreterArguments("/x", Text(c124 + "dropped")), (V{"/x", "/C", c124}));
}

struct Rig {
  explicit Rig(Env env = {"COMSPEC=/usr/bin/doscmd"})
      : console(25, 80, display), shell(console, std::move(env), runner, clock, keys) {}
  testing_support::RecordingDisplay display;
  Console console;
  testing_support::RecordingRunner runner;
  testing_support::ManualClock clock;
  testing_support::FakeKeys keys;
  Shell shell;
};

TEST(RunCommand, RunsTheInterpreterWithTheTerminalHandedOver) {
  Rig rig;
  bool handedOverDuringRun = false;
  rig.runner.play = [&](const std::vector<std::string>&) {
    handedOverDuringRun = rig.display.handedOver;
  };
  rig.shell.runCommand(Text("TYPE BLT."));
  ASSERT_EQ(rig.runner.calls.size(), 1u);
  EXPECT_EQ(rig.runner.calls[0], (std::vector<std::string>{"/usr/bin/doscmd", "/C", "TYPE BLT."}));
  EXPECT_TRUE(handedOverDuringRun);
  EXPECT_FALSE(rig.display.handedOver);
}

TEST(RunCommand, NoComspecIsCode5BeforeAnythingRuns) {
  Rig rig(Env{"PATH=/bin"});
  EXPECT_EQ(failureCode([&] { rig.shell.runCommand(Text("dir")); }), 5);
  EXPECT_TRUE(rig.runner.calls.empty());
  EXPECT_EQ(rig.display.handOvers, 0);
}

TEST(RunCommand, AnInterpreterThatCannotBeLoadedGivesTheCodeOfItsReason) {
  struct Case {
    int err;
    const char* path;
    int code;
  } cases[] = {
      {ENOENT, "/bin/no-such-interpreter", 53},
      {ENOENT, "/no/such/dir/doscmd", 76},
      {ENOTDIR, "/bin/sh/doscmd", 76},
      {EACCES, "/etc/passwd", 75},
      {ENOMEM, "/bin/sh", 7},
      {ENOEXEC, "/etc/passwd", 51},  // not a program: invalid format
      {E2BIG, "/bin/sh", 57},
  };
  for (const Case& c : cases) {
    Rig rig(Env{std::string("COMSPEC=") + c.path});
    rig.runner.loadError = c.err;
    EXPECT_EQ(failureCode([&] { rig.shell.runCommand(Text("dir")); }), c.code) << c.path;
    EXPECT_FALSE(rig.display.handedOver) << "the terminal comes back after a failed load";
  }
}

TEST(PauseOrKey, CountsTicksRoundedToNearest) {
  struct Case {
    doorrpt::Extended seconds;
    uint64_t ticks;
  } cases[] = {
      {1, 18},                 // 18.206...
      {binary(1, -1), 9},      // 9.103...
      {2, 36},                 // 36.41...
      {3, 55},                 // 54.62...
      {binary(1, -5), 1},      // 0.569...
      {binary(1, -6), 0},      // 0.284...: no ticks means waiting for a key, tested below
      {10, 182},               // 182.06...
      {binary(1, -16445), 0},  // the smallest denormal
  };
  for (const Case& c : cases) {
    if (c.ticks == 0) continue;
    Rig rig;
    rig.shell.pauseOrKey(c.seconds);
    EXPECT_EQ(rig.clock.waits, c.ticks) << testing::PrintToString(c.seconds);
  }
}

TEST(PauseOrKey, SecondsOutsideZeroTo86400AreCode5) {
  for (doorrpt::Extended s : {binary(-1, -10), doorrpt::Extended(-1), above(86400),
                              doorrpt::Extended(1000000000), doorrpt::Extended::indefinite()}) {
    Rig rig;
    EXPECT_EQ(failureCode([&] { rig.shell.pauseOrKey(s); }), 5) << testing::PrintToString(s);
    EXPECT_EQ(rig.clock.waits, 0u);
  }
}

TEST(PauseOrKey, AKeyEndsThePauseAtTheNextTick) {
  Rig rig;
  rig.clock.onTick = [&](uint64_t) {
    if (rig.clock.waits == 5) rig.keys.press();
  };
  rig.shell.pauseOrKey(1);
  EXPECT_EQ(rig.clock.waits, 5u);
}

TEST(PauseOrKey, KeysPressedBeforeThePauseDoNotCount) {
  Rig rig;
  rig.keys.press();
  rig.shell.pauseOrKey(1);
  EXPECT_EQ(rig.clock.waits, 18u);
  EXPECT_EQ(rig.keys.resets, 1);
}

TEST(PauseOrKey, ZeroSecondsWaitsForAKeyWithoutLimit) {
  Rig rig;
  rig.clock.onTick = [&](uint64_t) {
    if (rig.clock.waits == 5000) rig.keys.press();
  };
  rig.shell.pauseOrKey(0);
  EXPECT_EQ(rig.clock.waits, 5000u);
}

// Without a terminal no key can end a pause: it is its ticks in one sleep.
TEST(PauseOrKey, WithNothingToWatchSleepsThroughAtOnce) {
  Rig rig;
  rig.keys.nothing = true;
  rig.clock.sleepsThrough = true;
  rig.shell.pauseOrKey(1);
  EXPECT_EQ(rig.clock.now, 1000u + 18u);
  EXPECT_EQ(rig.clock.sleeps, 1u);
  EXPECT_EQ(rig.clock.waits, 0u);
}

TEST(StartUp, WaitsForTheNextTick) {
  Rig rig;
  rig.shell.waitForNextTick();
  EXPECT_EQ(rig.clock.waits, 1u);
}

}  // namespace
