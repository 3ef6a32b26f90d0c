#include "runtime/channels.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/fatal_signals.h"
#include "host/syscalls.h"
#include "support/fakes.h"
#include "support/fault_syscalls.h"
#include "support/run_failure.h"

namespace {

using doorrpt::ChannelTable;
using doorrpt::Direction;
using doorrpt::Ending;
using doorrpt::Text;
using host::SysResult;
using testing_support::failureCode;
using testing_support::failureOf;
using testing_support::FaultSyscalls;
using testing_support::inChild;
using testing_support::ScratchDir;

constexpr auto In = Direction::Input;
constexpr auto Out = Direction::Output;

unsigned modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::string bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s.push_back(static_cast<char>(c));
  return s;
}

// ---- Input ---------------------------------------------------------------------------------

// The lines read until the end-of-file test turns true; after that, one more read is 62.
TEST(ChannelInput, LineEnds) {
  const std::string block127(127, 'x');
  const std::string line300(300, 'y');
  const std::string longest(Text::kMaxLength, 'z');
  // Lines of 0 to 59 bytes, ended by CR LF or CR alone: their ends fall on every place of a
  // block, inside it and at its edges.
  std::string mixed;
  std::vector<std::string> mixedLines;
  for (size_t n = 0; n < 60; ++n) {
    mixedLines.emplace_back(n, static_cast<char>('a' + n % 26));
    mixed += mixedLines.back() + (n % 3 == 0 ? "\r" : "\r\n");
  }
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty file", "", {}},
      {"CR LF", "abc\r\n", {"abc"}},
      {"no line end at the end", "abc", {"abc"}},
      {"CR alone", "a\rb\r", {"a", "b"}},
      {"LF alone belongs to the line", "a\nb\n", {"a\nb\n"}},
      {"LF CR", "a\n\rb", {"a\n", "b"}},
      {"empty lines", "abc\r\n\r\nd", {"abc", "", "d"}},
      {"CR LF across the block boundary", block127 + "\r\nq", {block127, "q"}},
      {"CR ends a block, no LF follows", block127 + "\rq", {block127, "q"}},
      {"CR ends a block and the file", block127 + "\r", {block127}},
      {"26 ends the data", "ab" + bytes({26}) + "cd\r\n", {"ab"}},
      {"26 first", bytes({26}) + "cd", {}},
      {"26 after a line end", "ab\r\n" + bytes({26}), {"ab"}},
      {"other bytes pass", bytes({0, 9, 200, 27, 255}) + "\r\n", {bytes({0, 9, 200, 27, 255})}},
      {"300-byte line", line300 + "\r\n" + line300, {line300, line300}},
      {"longest line", longest + "\r\n", {longest}},
      {"line ends in every place of a block", mixed, mixedLines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("log.tmp", c.file);
    ChannelTable channels;
    channels.openChannel(1, "LOG.TMP", In);
    std::vector<std::string> lines;
    while (channels.atEndOfFile(1) == 0 && lines.size() <= c.lines.size())
      lines.emplace_back(channels.readLine(1).bytes());
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(channels.atEndOfFile(1), -1);  // and again: a 26 is never consumed
    EXPECT_EQ(channels.atEndOfFile(1), -1);
    EXPECT_EQ(failureCode([&] { channels.readLine(1); }), 62);
  }
}

TEST(ChannelInput, LineLongerThanATextIs15) {
  ScratchDir dir;
  dir.write("log.tmp", std::string(Text::kMaxLength + 1, 'z') + "\r\n");
  ChannelTable channels;
  channels.openChannel(1, "LOG.TMP", In);
  EXPECT_EQ(failureCode([&] { channels.readLine(1); }), 15);
}

// End of file is found anew by each test: bytes added after it are read.
TEST(ChannelInput, EndOfFileIsNotRemembered) {
  ScratchDir dir;
  dir.write("log.tmp", "ab");
  ChannelTable channels;
  channels.openChannel(1, "LOG.TMP", In);
  EXPECT_EQ(channels.readLine(1).bytes(), "ab");
  EXPECT_EQ(channels.atEndOfFile(1), -1);
  dir.write("log.tmp", "abcd\r\n");
  EXPECT_EQ(channels.atEndOfFile(1), 0);
  EXPECT_EQ(channels.readLine(1).bytes(), "cd");
}

TEST(ChannelInput, ReadsSurviveInterruptionsAndReportFaults) {
  ScratchDir dir;
  dir.write("log.tmp", std::string(126, 'a') + "\r\nb");  // the line end fills the block
  FaultSyscalls sys;
  ChannelTable channels(sys);
  sys.readErr = EINTR;
  sys.readErrTimes = 3;
  channels.openChannel(1, "LOG.TMP", In);
  EXPECT_EQ(channels.readLine(1).bytes(), std::string(126, 'a'));
  sys.readErr = EIO;
  sys.readErrTimes = 1;
  EXPECT_EQ(failureCode([&] { channels.atEndOfFile(1); }), 72);  // a read fault
  EXPECT_EQ(channels.readLine(1).bytes(), "b");
}

// ---- Codes -----------------------------------------------------------------------------

TEST(ChannelCodes, MisuseOfNumbersAndModes) {
  ScratchDir dir;
  dir.write("log.tmp", "abc\r\n");
  ChannelTable channels;
  channels.openChannel(1, "LOG.TMP", In);
  channels.openChannel(4, "BLT.", Out);
  channels.openChannel(-32768, "OTHER", Out);  // numbers are labels: any one will do
  struct Case {
    const char* what;
    std::function<void()> call;
    int code;
  } cases[] = {
      {"readLine, not open", [&] { channels.readLine(2); }, 52},
      {"atEndOfFile, not open", [&] { channels.atEndOfFile(2); }, 52},
      {"writeText, not open", [&] { channels.writeText(2, "x"); }, 52},
      {"endLine, not open", [&] { channels.endLine(2); }, 52},
      {"readLine on output", [&] { channels.readLine(4); }, 54},
      {"atEndOfFile on output", [&] { channels.atEndOfFile(4); }, 54},
      {"writeText on input", [&] { channels.writeText(1, "x"); }, 54},
      {"empty writeText on input", [&] { channels.writeText(1, ""); }, 54},
      {"endLine on input", [&] { channels.endLine(1); }, 54},
      {"open an open number", [&] { channels.openChannel(4, "NEW", Out); }, 55},
      {"empty name", [&] { channels.openChannel(9, "", Out); }, 64},
      {"name with *", [&] { channels.openChannel(9, "*.LOG", In); }, 64},
      {"name with ?", [&] { channels.openChannel(9, "BL?", Out); }, 64},
      {"name before number", [&] { channels.openChannel(4, "A*", Out); }, 64},
      {"a * past 255 bytes is not seen",
       [&] { channels.openChannel(9, Text(std::string(255, 'q') + "*"), In); }, 53},
      {"closing a number not open", [&] { channels.closeChannel(77); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(failureCode(c.call), c.code);
  }
  EXPECT_EQ(channels.readLine(1).bytes(), "abc");  // the failures changed nothing
  EXPECT_FALSE(channels.isOpen(9));
}

TEST(ChannelCodes, EveryPlaceHasItsOwnLocation) {
  ScratchDir dir;
  dir.write("log.tmp", "");
  ChannelTable channels;
  channels.openChannel(1, "LOG.TMP", In);
  channels.openChannel(4, "BLT.", Out);
  std::vector<std::function<void()>> calls = {
      [&] { channels.readLine(2); },
      [&] { channels.atEndOfFile(2); },
      [&] { channels.writeText(2, "x"); },
      [&] { channels.endLine(2); },
      [&] { channels.readLine(4); },
      [&] { channels.atEndOfFile(4); },
      [&] { channels.writeText(1, "x"); },
      [&] { channels.endLine(1); },
      [&] { channels.readLine(1); },
      [&] { channels.openChannel(1, "X", In); },
      [&] { channels.openChannel(5, "", Out); },
      [&] { channels.openChannel(5, "NONE", In); },
  };
  std::vector<doorrpt::Location> seen;
  for (auto& call : calls) {
    doorrpt::Location at = failureOf(call).location;
    EXPECT_GE(at, 300u);
    EXPECT_LE(at, 399u);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), at), 0) << at;
    seen.push_back(at);
  }
}

TEST(ChannelCodes, HostFailuresAsDosErrors) {
  ScratchDir dir;
  dir.write("blt", "old");
  ASSERT_EQ(::chmod("blt", 0444), 0);
  ASSERT_EQ(::mkdir("bltg", 0755), 0);
  struct Case {
    const char* what;
    const char* name;
    Direction direction;
    int code;
  } cases[] = {
      {"read-only file, even for root", "BLT.", Out, 75},
      {"missing file", "LOG.TMP", In, 53},
      {"missing directory, input", "NODIR\\LOG.TMP", In, 76},
      {"missing directory, output", "NODIR\\BLT.", Out, 76},
      {"a file where a directory should be", "BLT\\X", Out, 76},
      {"directory where a file should be, output", "BLTG.", Out, 75},
      {"directory where a file should be, input", "BLTG.", In, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChannelTable channels;
    EXPECT_EQ(failureCode([&] { channels.openChannel(3, c.name, c.direction); }), c.code);
    EXPECT_FALSE(channels.isOpen(3));
  }
  EXPECT_EQ(dir.read("blt"), "old");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"blt", "bltg"}));
}

// ---- Output -------------------------------------------------------------------------------

TEST(ChannelOutput, EachWriteIsOneCallAndNothingIsAdded) {
  ScratchDir dir;
  FaultSyscalls sys;
  ChannelTable channels(sys);
  channels.openChannel(4, "BLT.", Out);
  channels.writeText(4, "");
  EXPECT_TRUE(sys.written.empty());
  channels.endLine(4);
  const std::string band = bytes({27, '[', '0', 'm', 220, 26, 0}) + std::string(300, 'b');
  channels.writeText(4, Text(band));
  channels.writeText(4, "end");
  EXPECT_EQ(sys.written, (std::vector<std::string>{"\r\n", band, "end"}));
  channels.closeChannel(4);
  EXPECT_FALSE(channels.isOpen(4));
  EXPECT_EQ(dir.read("blt"), "\r\n" + band + "end");  // no 26, no line end appended
}

TEST(ChannelOutput, InjectedWriteFaults) {
  struct Case {
    const char* what;
    int err;
    int times;
    bool half;
    int code;
  } cases[] = {
      {"EINTR survived", EINTR, 3, false, 0},  {"short write", 0, 0, true, 61},
      {"no space", ENOSPC, 1, false, 61},      {"quota", EDQUOT, 1, false, 61},
      {"file too large", EFBIG, 1, false, 61}, {"I/O error", EIO, 1, false, 72},
      {"unknown error", EPROTO, 1, false, 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    FaultSyscalls sys;
    ChannelTable channels(sys);
    channels.openChannel(4, "BLT.", Out);
    sys.writeErr = c.err;
    sys.writeErrTimes = c.times;
    sys.halfWrites = c.half;
    EXPECT_EQ(failureCode([&] { channels.writeText(4, "abcd"); }), c.code);
    sys.halfWrites = false;
    EXPECT_EQ(failureCode([&] { channels.endLine(4); }), 0);
    channels.closeChannel(4);
    EXPECT_EQ(dir.read("blt"), c.code == 0 ? "abcd\r\n" : c.half ? "ab\r\n" : "\r\n");
  }
}

// A real file-size limit: the write that crosses it is short, the one at it fails with EFBIG.
TEST(ChannelOutput, FullDiskIs61) {
  struct Case {
    const char* what;
    std::vector<std::string> writes;
    int code;
  } cases[] = {
      {"write crosses the limit", {"0123456789", "0123456789"}, 61},
      {"write at the limit", {"0123456789abcdef", "x"}, 61},
      {"up to the limit", {"0123456789abcdef"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    int status = inChild([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {16, 16};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 98;
      ChannelTable channels;
      channels.openChannel(4, "BLT.", Out);
      int code = failureCode([&] {
        for (const std::string& w : c.writes) channels.writeText(4, Text(w));
      });
      channels.closeAllChannels(code == 0 ? Ending::Completed : Ending::Failed);
      return code;
    });
    EXPECT_EQ(status, c.code);
    EXPECT_EQ(dir.entries(),
              c.code == 0 ? std::vector<std::string>{"blt"} : std::vector<std::string>{});
  }
}

// ---- Replacing the target --------------------------------------------------------------------

TEST(ChannelReplace, TargetChangesOnlyWhenClosed) {
  ScratchDir dir;
  mode_t umaskBefore = ::umask(022);
  dir.write("blt", "old bulletin\r\n");
  ASSERT_EQ(::chmod("blt", 0640), 0);
  ChannelTable channels;
  channels.openChannel(4, "BLT.", Out);
  channels.openChannel(5, "BLTG.", Out);  // new
  channels.writeText(4, "new");
  channels.writeText(5, "colour");
  // Readers still see the old file; the new bytes wait in hidden files beside it.
  EXPECT_EQ(dir.read("blt"), "old bulletin\r\n");
  std::vector<std::string> entries = dir.entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].rfind(".blt.", 0), 0u) << entries[0];
  EXPECT_EQ(entries[1].rfind(".bltg.", 0), 0u) << entries[1];
  EXPECT_EQ(entries[2], "blt");

  channels.closeAllChannels(Ending::Completed);
  EXPECT_EQ(dir.read("blt"), "new");
  EXPECT_EQ(dir.read("bltg"), "colour");
  EXPECT_EQ(modeOf("blt"), 0640u);   // the old file's bits
  EXPECT_EQ(modeOf("bltg"), 0644u);  // the default for a new file
  ::umask(umaskBefore);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"blt", "bltg"}));
}

// However the run stops, the earlier bulletins stay whole and no temporary file remains.
TEST(ChannelReplace, AFailedRunLeavesTheEarlierBulletins) {
  struct Case {
    const char* what;
    std::function<void(ChannelTable&)> end;
  } cases[] = {
      {"failed run", [](ChannelTable& t) { t.closeAllChannels(Ending::Failed); }},
      {"table goes away", [](ChannelTable&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("blt", "old\r\n");
    {
      ChannelTable channels;
      channels.openChannel(4, "BLT.", Out);
      channels.openChannel(5, "BLTG.", Out);
      channels.writeText(4, "half a bulle");
      c.end(channels);
    }
    EXPECT_EQ(dir.read("blt"), "old\r\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"blt"});
  }
}

// A close that fails keeps every target as it was; the channels after it are still closed.
TEST(ChannelReplace, FailedCloses) {
  ScratchDir dir;
  dir.write("blt", "old plain");
  dir.write("bltg", "old colour");
  FaultSyscalls sys;
  {
    ChannelTable channels(sys);
    channels.openChannel(4, "BLT.", Out);
    channels.openChannel(5, "BLTG.", Out);
    channels.writeText(4, "new plain");
    channels.writeText(5, "new colour");
    sys.fsyncErr = EIO;
    sys.fsyncErrTimes = 1;
    channels.closeAllChannels(Ending::Completed);  // newest first: bltg's sync fails
    EXPECT_FALSE(channels.isOpen(4));
  }
  EXPECT_TRUE(sys.renamedTo.empty());
  EXPECT_EQ(dir.read("blt"), "old plain");
  EXPECT_EQ(dir.read("bltg"), "old colour");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"blt", "bltg"}));

  ChannelTable channels(sys);
  channels.openChannel(4, "BLT.", Out);
  channels.writeText(4, "newer");
  sys.fsyncErr = ENOSPC;
  sys.fsyncErrTimes = 1;
  EXPECT_EQ(failureCode([&] { channels.closeChannel(4); }), 61);
  EXPECT_FALSE(channels.isOpen(4));  // gone even so
  EXPECT_EQ(dir.read("blt"), "old plain");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"blt", "bltg"}));
}

TEST(ChannelReplace, ASymbolicLinkKeepsItsLink) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir("store", 0755), 0);
  dir.write("store/bulletin", "old");
  ASSERT_EQ(::symlink("store/bulletin", "blt"), 0);
  ASSERT_EQ(::symlink("nowhere", "bltg"), 0);  // dangling: the file it names is made
  ChannelTable channels;
  channels.openChannel(4, "BLT.", Out);
  channels.openChannel(5, "BLTG.", Out);
  channels.writeText(4, "new");
  channels.writeText(5, "colour");
  // Each temporary file is beside the file its link ends at.
  std::vector<std::string> here = dir.entries();
  ASSERT_EQ(here.size(), 4u);
  EXPECT_EQ(here[0].rfind(".nowhere.", 0), 0u) << here[0];
  std::vector<std::string> stored;
  for (const auto& e : std::filesystem::directory_iterator("store"))
    stored.push_back(e.path().filename().string());
  std::sort(stored.begin(), stored.end());
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].rfind(".bulletin.", 0), 0u) << stored[0];
  channels.closeAllChannels();
  struct stat st;
  ASSERT_EQ(::lstat("blt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir.read("store/bulletin"), "new");
  EXPECT_EQ(dir.read("nowhere"), "colour");
  ASSERT_EQ(::lstat("bltg", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"blt", "bltg", "nowhere", "store"}));
}

// Nothing but a regular file (or a link to one) is written: a FIFO, a device, a socket or a
// directory of that name is refused with 75 before anything is written, so that no write can
// wait for a reader, reader or not. Through a link it is the same.
TEST(ChannelReplace, OnlyARegularFileIsWritten) {
  struct Case {
    const char* what;
    std::function<void()> make;  // makes "target"
  } cases[] = {
      {"a FIFO", [] { ASSERT_EQ(::mkfifo("target", 0644), 0); }},
      {"a device", [] { ASSERT_EQ(::symlink("/dev/null", "target"), 0); }},
      {"a directory", [] { ASSERT_EQ(::mkdir("target", 0755), 0); }},
  };
  for (const Case& c : cases) {
    for (bool claimed : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (claimed ? ", claimed" : ""));
      ScratchDir dir;
      c.make();
      ASSERT_EQ(::symlink("target", "blt"), 0);
      // A reader that would take the bytes changes nothing.
      const int reader = ::open("target", O_RDONLY | O_NONBLOCK);
      ChannelTable channels;
      const doorrpt::RunFailure failure = testing_support::raisedBy([&] {
        if (claimed) channels.claimDirectory({{Text("BLT.")}});
        channels.openChannel(4, "BLT.", Out);
      });
      EXPECT_EQ(static_cast<int>(failure.error().code), 75);
      EXPECT_EQ(failure.error().location, claimed ? 372u : 305u);
      EXPECT_TRUE(failure.subject().ends_with(" (not a regular file)")) << failure.subject();
      if (reader >= 0) {
        char byte;
        EXPECT_LE(::read(reader, &byte, 1), 0);
        ::close(reader);
      }
      EXPECT_EQ(dir.entries(), (std::vector<std::string>{"blt", "target"}));
    }
  }
}

// A SIGPIPE sent from outside is fatal as ever, under the fatal-signal handlers, and leaves no
// temporary file.
TEST(ChannelReplace, ASigpipeFromOutsideIsFatal) {
  ScratchDir dir;
  dir.write("bltg", "old");
  int status = inChild([&] {
    host::installFatalSignalHandlers();
    ChannelTable channels;
    channels.openChannel(5, "BLTG.", Out);
    channels.writeText(5, "half");
    ::kill(::getpid(), SIGPIPE);
    return 0;
  });
  EXPECT_EQ(status, 128 + SIGPIPE);
  EXPECT_EQ(dir.read("bltg"), "old");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"bltg"});
}

// A fatal signal while a bulletin is written leaves the earlier one and no temporary file.
TEST(ChannelReplace, FatalSignalsLeaveNoTemporaryFile) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    ScratchDir dir;
    dir.write("blt", "old");
    int status = inChild([&] {
      host::installFatalSignalHandlers();
      ChannelTable channels;
      channels.openChannel(4, "BLT.", Out);
      channels.openChannel(5, "BLTG.", Out);
      channels.writeText(4, "half");
      ::kill(::getpid(), sig);
      return 0;
    });
    EXPECT_EQ(status, 128 + sig);
    EXPECT_EQ(dir.read("blt"), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"blt"});
  }
}

// ---- Publishing both bulletins together -----------------------------------------------------

using Fault = FaultSyscalls::Fault;

// The report's order: both opened, a line each, 4 closed, 5 closed; a failure ends the run as
// failRun does. With `history`, a history is staged first, as the ranking by growth does. How
// the run ends (code 0 when it completes).
doorrpt::RunError writeBothBulletins(FaultSyscalls& sys, bool history = false) {
  ChannelTable channels(sys);
  doorrpt::RunError e = failureOf([&] {
    if (history) channels.stageWholeFile("DOORRPT.HIS", {"new ", "history"});
    channels.openChannel(4, "BLT.", Out);
    channels.openChannel(5, "BLTG.", Out);
    channels.writeText(4, "new plain");
    channels.writeText(5, "new colour");
    channels.closeChannel(4);
    channels.closeChannel(5);
  });
  channels.closeAllChannels(e.code == doorrpt::FailCode{} ? Ending::Completed : Ending::Failed);
  return e;
}

// Each step of publishing both bulletins that fails ends the run with its DOS error's code, at
// the place of the step, the earlier bulletins kept (every step, and signals, are tested with
// host::Publication, whose guarantee this is).
TEST(ChannelPublish, AFailedStepEndsTheRunAtItsPlace) {
  const struct Case {
    const char* what;
    Fault fault;
    int code;
    doorrpt::Location location;
  } cases[] = {
      {"completes", {}, 0, 0},
      {"the colour bulletin's temporary file, disk full", {"create", 2, ENOSPC}, 61, 305},
      {"the plain bulletin's write", {"write", 1, EIO}, 72, 333},
      {"the colour bulletin's close", {"close", 4, EIO}, 72, 350},
      {"the second rename", {"renameat", 2, EIO}, 72, 352},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("blt", "old plain");
    dir.write("bltg", "old colour");
    FaultSyscalls sys;
    sys.fault = c.fault;
    const doorrpt::RunError e = writeBothBulletins(sys);
    EXPECT_EQ(static_cast<int>(e.code), c.code);
    EXPECT_EQ(e.location, c.location);
    EXPECT_EQ(dir.read("blt"), c.code == 0 ? "new plain" : "old plain");
    EXPECT_EQ(dir.read("bltg"), c.code == 0 ? "new colour" : "old colour");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"blt", "bltg"}));
  }
}

// ---- A whole file staged with the bulletins ---------------------------------------------------

// A staged file is found by its DOS name as a channel's is, and is put in place with the
// bulletins: an earlier one of another spelling is replaced, a missing one made.
TEST(ChannelStaged, TheHistoryJoinsTheBulletins) {
  for (bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "an earlier DOORRPT.HIS" : "none before");
    ScratchDir dir;
    if (earlier) dir.write("DOORRPT.HIS", "old history");
    FaultSyscalls sys;
    EXPECT_EQ(static_cast<int>(writeBothBulletins(sys, true).code), 0);
    EXPECT_EQ(dir.read(earlier ? "DOORRPT.HIS" : "doorrpt.his"), "new history");
    EXPECT_EQ(dir.entries().size(), 3u);
  }
}

// A staged file waits for the bulletins; a run that fails before they are published drops it.
TEST(ChannelStaged, AFailedRunDropsTheStagedFile) {
  ScratchDir dir;
  dir.write("doorrpt.his", "old history");
  {
    ChannelTable channels;
    channels.stageWholeFile("DOORRPT.HIS", {"new ", "history"});
    channels.openChannel(4, "BLT.", Out);
    EXPECT_EQ(dir.read("doorrpt.his"), "old history");
    channels.closeAllChannels(Ending::Failed);
  }
  EXPECT_EQ(dir.read("doorrpt.his"), "old history");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"doorrpt.his"});
}

// The bytes of the file of DOS name `name`, read in blocks of `block` bytes, or nothing when
// there is none.
std::optional<std::string> readSized(ChannelTable& channels, const char* name, size_t block) {
  std::optional<doorrpt::SizedInput> file = channels.openSizedFile(name);
  if (!file) return std::nullopt;
  std::string bytes;
  std::vector<char> room(block);
  for (std::string_view got; !(got = file->read(bytes.size(), room)).empty();) bytes += got;
  return bytes;
}

// Real calls, but every regular file says it is empty, as procfs's /proc/kmsg does, whose
// reads then block; and a count of the reads.
class EmptySayingSyscalls : public host::Syscalls {
 public:
  int preads = 0;

 protected:
  SysResult sysFstat(int fd, struct stat* st) override {
    SysResult r = Syscalls::sysFstat(fd, st);
    if (r.ok() && S_ISREG(st->st_mode)) st->st_size = 0;
    return r;
  }
  SysResult sysPread(int fd, void* buf, size_t count, int64_t offset) override {
    ++preads;
    return Syscalls::sysPread(fd, buf, count, offset);
  }
};

// A file read in blocks: by its DOS name, never waiting for a FIFO, nothing but a regular
// file, and never past the size it had when it was opened.
TEST(ChannelSizedFile, ReadsARegularFileUpToItsSizeAtTheOpenOrEndsTheRun) {
  {
    ScratchDir dir;
    ChannelTable channels;
    EXPECT_EQ(readSized(channels, "DOORRPT.HIS", 4096), std::nullopt);
    const std::string big(300000, 'x');
    dir.write("Doorrpt.His", big);
    EXPECT_EQ(readSized(channels, "DOORRPT.HIS", 4096), big);
    EXPECT_EQ(readSized(channels, "DOORRPT.HIS", 7), big);
    ASSERT_EQ(::symlink("Doorrpt.His", "link.his"), 0);
    EXPECT_EQ(readSized(channels, "LINK.HIS", 65536), big);
    // What the file gains after the open is not read.
    std::optional<doorrpt::SizedInput> file = channels.openSizedFile("DOORRPT.HIS");
    ASSERT_TRUE(file);
    dir.write("Doorrpt.His", big + "more");
    std::vector<char> room(big.size() + 100);
    EXPECT_EQ(file->read(0, room).size(), big.size());
    EXPECT_EQ(file->read(big.size(), room).size(), 0u);

    EmptySayingSyscalls empty;
    ChannelTable saysEmpty(empty);
    EXPECT_EQ(readSized(saysEmpty, "DOORRPT.HIS", 4096), "");
    EXPECT_EQ(empty.preads, 0);
  }
  const struct Case {
    const char* what;
    std::function<void()> make;
    Fault fault;
    int code;
  } cases[] = {
      {"a directory", [] { ::mkdir("doorrpt.his", 0755); }, {}, 75},
      {"a FIFO without a writer", [] { ::mkfifo("doorrpt.his", 0644); }, {}, 75},
      {"a file that may not be read",
       [] { ::close(::creat("doorrpt.his", 0644)); },
       {"open", 1, EACCES},
       75},
      {"a read that fails",
       [] {
         const int fd = ::creat("doorrpt.his", 0644);
         ASSERT_EQ(::write(fd, "x", 1), 1);
         ::close(fd);
       },
       {},
       72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    c.make();
    FaultSyscalls sys;
    sys.fault = c.fault;
    if (c.code == 72) {
      sys.readErr = EIO;
      sys.readErrTimes = 1;
    }
    ChannelTable channels(sys);
    EXPECT_EQ(failureCode([&] { readSized(channels, "DOORRPT.HIS", 4096); }), c.code);
  }
}

}  // namespace

namespace {

// A whole file beside the channels: complete or not at all, a new one readable by all whatever
// the umask, an old one's bits kept, failures with an output channel's codes and the target as
// it was.
TEST(WholeFile, ReplacedCompleteOrNotAtAll) {
  struct Case {
    const char* what;
    std::function<void(FaultSyscalls&)> set;  // in the scratch directory
    std::string path;
    int code;
    doorrpt::Location location;
    std::string after;  // the target's bytes after the write ("" : no such file)
    unsigned mode;
  };
  const auto oldPage = [](unsigned mode) {
    return [mode](FaultSyscalls&) {
      std::FILE* f = std::fopen("page.html", "w");  // in the scratch directory, the current one
      std::fputs("old", f);
      std::fclose(f);
      ::chmod("page.html", mode);
    };
  };
  const Case cases[] = {
      {"a new file", [](FaultSyscalls&) {}, "page.html", 0, 0, "new page", 0644},
      {"an old file's bits", oldPage(0600), "page.html", 0, 0, "new page", 0600},
      {"a short write", [](FaultSyscalls& s) { s.halfWrites = true; }, "page.html", 61, 361, "", 0},
      {"a write fault",
       [](FaultSyscalls& s) {
         s.writeErr = EIO;
         s.writeErrTimes = 1;
       },
       "page.html", 72, 362, "", 0},
      {"a sync fault on an old file",
       [&](FaultSyscalls& s) {
         oldPage(0644)(s);
         s.fsyncErr = EIO;
         s.fsyncErrTimes = 1;
       },
       "page.html", 72, 363, "old", 0644},
      {"a missing directory", [](FaultSyscalls&) {}, "www/page.html", 76, 360, "", 0},
      {"a read-only file", oldPage(0444), "page.html", 75, 360, "old", 0444},
      {"a directory of that name", [](FaultSyscalls&) { ::mkdir("page.html", 0755); }, "page.html",
       75, 360, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const mode_t umaskBefore = ::umask(077);
    FaultSyscalls sys;
    c.set(sys);
    ChannelTable channels(sys);
    doorrpt::RunError e = failureOf([&] { channels.writeWholeFile(c.path, "new page", 0644); });
    ::umask(umaskBefore);
    EXPECT_EQ(static_cast<int>(e.code), c.code);
    EXPECT_EQ(e.location, c.location);
    struct stat st {};
    if (c.after.empty()) {
      EXPECT_TRUE(::stat("page.html", &st) != 0 || S_ISDIR(st.st_mode));
    } else {
      EXPECT_EQ(dir.read("page.html"), c.after);
      EXPECT_EQ(modeOf("page.html"), c.mode);
    }
    for (const std::string& name : dir.entries()) EXPECT_NE(name[0], '.') << name;
  }
}

}  // namespace
