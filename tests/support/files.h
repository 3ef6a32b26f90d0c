// Files and processes for tests of any floor, standing on nothing of the source tree: a
// scratch directory to run in, whole-file reads, a body run in a child process.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Runs `body` in a child process: its exit status, or 128 plus the signal that ended it. For
// code that changes the process for good (signal handlers, a controlling terminal) or ends it.
// A failure in the child is reported only by the status: the body returns a code for it.
int inChild(const std::function<int()>& body);

// The whole of a file's bytes; empty when it cannot be read.
std::string readFile(const std::string& path);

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

// The name of user `uid` as the system knows it, else its number.
std::string userName(unsigned uid);

// doorrpt's failure line `line` ("doorrpt: Error ...") as a run in folder `folder` writes it.
std::string inFolder(const std::string& folder, const std::string& line);

// DOS message lines ("X\r\n" each) as doscmd writes them where no terminal shows them: each
// after its name and the folder `folder` it ran in, ended by LF. Text after the last CR LF is
// kept as it is.
std::string offTerminal(const std::string& folder, const std::string& dosLines);

// The board of the three-log golden bulletins (data/golden/three_logs) as real logs in `dir`.
inline void writeThreeLogBoard(const ScratchDir& dir) {
  dir.write("ARENA.LOG", std::string(950, 'a'));
  dir.write("bre.log", std::string(80, 'b'));
  dir.write("Lord.Log", std::string(1200, 'c'));
}

}  // namespace testing_support
