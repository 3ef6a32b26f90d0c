// Fakes of the host layer's seams for unit tests: a recording display, a manual tick clock, a
// key watch the test presses, a process runner that records and plays the interpreter; and,
// through support/files.h, a scratch directory to run in.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/display.h"
#include "host/key_watch.h"
#include "host/process.h"
#include "host/tick_clock.h"
#include "support/files.h"

namespace testing_support {

// Remembers what the console asked of the terminal side.
class RecordingDisplay final : public host::Display {
 public:
  void drawCell(int, int, pc::Cell) override { ++cellsDrawn; }
  void scrollUp(uint8_t) override { ++scrolls; }
  void clear(uint8_t) override { ++clears; }
  void placeCursor(int row, int column) override {
    cursorRow = row;
    cursorColumn = column;
  }
  void setCursorVisible(bool visible) override { cursorVisible = visible; }
  void handOver() override {
    ++handOvers;
    handedOver = true;
  }
  void takeBack() override { handedOver = false; }
  void giveBack() override {
    cursorVisible = true;
    givenBack = true;
  }
  void flush() override {}
  bool visible() const override { return true; }

  int cellsDrawn = 0;
  int scrolls = 0;
  int clears = 0;
  int cursorRow = 0;
  int cursorColumn = 0;
  bool cursorVisible = true;
  int handOvers = 0;
  bool handedOver = false;
  bool givenBack = false;
};

// A tick clock that moves only when the code under test waits on it. `onTick` runs after each
// change, with the new tick count, so a test can press a key at a chosen tick.
class ManualClock final : public host::TickClock {
 public:
  uint64_t ticks() override { return now; }
  void waitForTickChange() override {
    ++now;
    ++waits;
    if (onTick) onTick(now);
  }
  void waitForTicks(uint64_t n) override {
    if (!sleepsThrough) return TickClock::waitForTicks(n);
    now += n;
    ++sleeps;
  }
  uint64_t now = 1000;
  uint64_t waits = 0;
  bool sleepsThrough = false;  // waitForTicks is one sleep (counted in `sleeps`)
  uint64_t sleeps = 0;
  std::function<void(uint64_t)> onTick;
};

class FakeKeys final : public host::KeyWatch {
 public:
  void reset() override {
    down = false;
    ++resets;
  }
  bool pressed() override { return down; }
  bool watchesNothing() const override { return nothing; }
  void press() { down = true; }
  bool down = false;
  bool nothing = false;
  int resets = 0;
};

// Records every argv; `play` (when set) acts the interpreter's part for each call, in the
// current directory. `loadError` is the errno returned instead of running.
class RecordingRunner final : public host::ProcessRunner {
 public:
  host::FileFailure run(const std::vector<std::string>& argv) override {
    calls.push_back(argv);
    if (loadError != 0) return {loadError, pc::IoOp::Open, argv.empty() ? "" : argv[0]};
    if (play) play(argv);
    lastEnd_ = end;
    return {};
  }
  std::vector<std::vector<std::string>> calls;
  std::function<void(const std::vector<std::string>&)> play;
  int loadError = 0;
  host::ChildEnd end;  // how each call's interpreter ends
};

}  // namespace testing_support
