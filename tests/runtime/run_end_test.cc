#include "runtime/run_end.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fakes.h"

namespace {

using doorrpt::FailCode;
using doorrpt::RunError;

struct Rig {
  Rig() : console(25, 80, display), shell(console, {}, runner, clock, keys) {
    console.clearScreen();
  }
  doorrpt::Services services() { return {console, shell, channels}; }
  testing_support::RecordingDisplay display;
  doorrpt::Console console;
  testing_support::RecordingRunner runner;
  testing_support::ManualClock clock;
  testing_support::FakeKeys keys;
  doorrpt::Shell shell;
  doorrpt::ChannelTable channels;
};

TEST(FailRun, TheMessageStartsInTheNextRowAndNothingFollowsIt) {
  Rig rig;
  rig.console.placeCursor(13, 1);
  rig.display.cursorVisible = false;
  auto services = rig.services();
  EXPECT_EQ(doorrpt::failRun(services, RunError{FailCode::FileNotFound, 290}), 53);
  const std::string message = "Error 53 at pgm-ctr: 290";  // 24 characters
  EXPECT_EQ(rig.console.rowBytes(14), message + std::string(80 - message.size(), ' '));
  EXPECT_EQ(rig.console.cursorRow(), 14);
  EXPECT_EQ(rig.console.cursorColumn(), 25);
  EXPECT_EQ(rig.console.cell(14, 1).colour, 7);
  EXPECT_TRUE(rig.display.cursorVisible);
}

TEST(FailRun, InTheBottomRowTheScreenScrollsFirst) {
  Rig rig;
  rig.console.placeCursor(25, 30);
  rig.console.showText(doorrpt::Text("last row"));
  auto services = rig.services();
  EXPECT_EQ(doorrpt::failRun(services, RunError{FailCode::IllegalFunctionCall, 411}), 5);
  EXPECT_EQ(rig.console.rowBytes(24).substr(29, 8), "last row");
  EXPECT_EQ(rig.console.rowBytes(25).substr(0, 21), "Error 5 at pgm-ctr: 4");
  EXPECT_EQ(rig.console.cursorRow(), 25);
}

TEST(FailRun, TheExitStatusIsTheCodeForEveryCode) {
  for (int code : {5, 6, 7, 9, 11, 14, 15, 27, 51, 52, 53, 61, 62, 64, 75, 76, 241}) {
    Rig rig;
    auto services = rig.services();
    EXPECT_EQ(doorrpt::failRun(services, RunError{static_cast<FailCode>(code), 1}), code);
  }
}

// The failure's line stays one line whatever the folder, the subject and the fix hold, and
// leaves out what there is not.
TEST(FailureLine, OneLineWithWhatThereIs) {
  const RunError missing{FailCode::FileNotFound, 303};
  EXPECT_EQ(doorrpt::failureLine(missing, ""),
            "doorrpt: Error 53 at pgm-ctr: 303 (file not found)");
  EXPECT_EQ(doorrpt::failureLine({missing, "log.tmp", "a fix"}, "/home/bbs"),
            "doorrpt: /home/bbs: Error 53 at pgm-ctr: 303 (file not found: log.tmp); a fix");
  EXPECT_EQ(doorrpt::failureLine({missing, "a\nb", "c\rd"}, "/home/\x1b[2Jbbs"),
            "doorrpt: /home/?[2Jbbs: Error 53 at pgm-ctr: 303 (file not found: a?b); c?d");
}

TEST(EndRun, ExitStatusZeroAndTheCursorShown) {
  Rig rig;
  rig.console.startUp();
  auto services = rig.services();
  EXPECT_EQ(doorrpt::endRun(services), 0);
  EXPECT_TRUE(rig.display.cursorVisible);
  EXPECT_TRUE(rig.display.givenBack);
}

}  // namespace
