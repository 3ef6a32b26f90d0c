// Fakes of the outside world for unit tests: a recording display, a manual tick clock, a key
// watch the test presses, a process runner that records and plays the interpreter, and a
// scratch directory to run in.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/display.h"
#include "host/key_watch.h"
#include "host/process.h"
#include "host/tick_clock.h"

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
  int run(const std::vector<std::string>& argv) override {
    calls.push_back(argv);
    if (loadError != 0) return loadError;
    if (play) play(argv);
    lastEnd_ = end;
    return 0;
  }
  std::vector<std::vector<std::string>> calls;
  std::function<void(const std::vector<std::string>&)> play;
  int loadError = 0;
  host::ChildEnd end;  // how each call's interpreter ends
};

// Runs `body` in a child process: its exit status, or 128 plus the signal that ended it. For
// code that changes the process for good (signal handlers, a controlling terminal) or ends it.
// A failure in the child is reported only by the status: the body returns a code for it.
int inChild(const std::function<int()>& body);

// The whole of a file's bytes; empty when it cannot be read.
std::string readFile(const std::string& path);

// The stand-in interpreter the end-to-end tests name in COMSPEC.
inline const std::string kFakeInterpreter = std::string(TEST_HELPER_DIR) + "/fake_interpreter";

// A fresh directory that is the current directory while the object lives.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // Whole-file helpers relative to the scratch directory.
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Names in the directory, sorted, hidden ones included.
  std::vector<std::string> entries() const;

 private:
  std::string path_;
  std::string previous_;
};

// The board of the three-log golden bulletins (data/golden/three_logs) as real logs in `dir`.
inline void writeThreeLogBoard(const ScratchDir& dir) {
  dir.write("ARENA.LOG", std::string(950, 'a'));
  dir.write("bre.log", std::string(80, 'b'));
  dir.write("Lord.Log", std::string(1200, 'c'));
}

}  // namespace testing_support
