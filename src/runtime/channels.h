// Text channels: numbered open files, read line by line in 128-byte blocks or written
// unbuffered with CR LF line ends. An output channel writes into a fresh temporary file beside
// its target and puts it in place on close, so readers never see a bulletin half written.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/text.h"

namespace platform {
class Syscalls;
}

namespace doorrpt {

enum class Direction { Input, Output };

// How the run ends, for closeAllChannels: a failed run keeps the earlier files of the channels
// still open and removes what was written to them.
enum class Ending { Completed, Failed };

class TextChannel;

// The open channels, newest first, found by number. Numbers are labels, not slots.
class ChannelTable {
 public:
  ChannelTable();  // uses the real system calls
  explicit ChannelTable(platform::Syscalls& sys);
  ~ChannelTable();  // removes the temporary files of channels still open, quietly
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  // 64 for an empty name or one with * or ?, 55 for a number already open, then the code of
  // the DOS error (53 for a missing input file, 75 for a read-only or directory target).
  void openChannel(int16_t number, const Text& name, Direction direction);
  // The next line without its line end; 52, 54, 62 and 15 as the channel rules say.
  Text readLine(int16_t number);
  // -1 when no byte is left or the next byte is 26, 0 otherwise.
  int16_t atEndOfFile(int16_t number);
  // One write of the text's bytes (none for an empty text); 61 when fewer bytes are taken.
  void writeText(int16_t number, const Text& text);
  // One write of CR LF.
  void endLine(int16_t number);
  // Nothing for a number that is not open. An output channel's file is put in place here.
  void closeChannel(int16_t number);
  // Closes every open channel, newest first, and reports no failure. With Ending::Failed the
  // targets of output channels still open are left as they were.
  void closeAllChannels(Ending ending = Ending::Completed);

  bool isOpen(int16_t number) const;

  // A whole file beside the channels, written as an output channel writes its file: `bytes`
  // into a temporary file that replaces host path `path` (no DOS name) only when complete; a
  // new file gets `newFileMode` (platform/temp_files.h). Failures end the run with the codes
  // an output channel gives, the target as it was.
  void writeWholeFile(const std::string& path, std::string_view bytes, int newFileMode);

 private:
  platform::Syscalls& sys_;
  std::list<std::unique_ptr<TextChannel>> open_;  // newest first
};

}  // namespace doorrpt
