// Text channels: numbered open files, read line by line in 128-byte blocks or written
// unbuffered with CR LF line ends. An output channel writes into a fresh temporary file beside
// its target (a new target readable by everyone, 0644, whatever the umask); the files of the output
// channels are put in place together when the last of them closes, so readers never see a bulletin
// half written, nor one new bulletin beside an old one. The locks, the files waiting and their
// commit belong to the table's publication (host/publication.h); the table decides when a set
// is whole and turns failures into the run's codes.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/atomic_output.h"
#include "host/input_file.h"
#include "host/publication.h"
#include "runtime/text.h"

namespace doorrpt {

enum class Direction { Input, Output };

// How the run ends, for closeAllChannels: a failed run keeps the earlier files of the channels
// still open and removes what was written to them.
enum class Ending { Completed, Failed };

class TextChannel;

// A file beside the channels read in blocks from any offset, up to the size it had when it was
// opened (ChannelTable::openSizedFile).
class SizedInput {
 public:
  uint64_t size() const { return file_.size(); }
  // The bytes from `offset` on into `room`, at most its size: fewer only at the end of the
  // file, none past it. A failed read ends the run with its DOS error's code.
  std::string_view read(uint64_t offset, std::span<char> room);

 private:
  friend class ChannelTable;
  explicit SizedInput(host::SizedFile file) : file_(std::move(file)) {}
  host::SizedFile file_;
};

// A file a run writes, known before it writes anything: by the DOS name a channel opens it by,
// or (`dosName` empty) by the host path writeWholeFile takes.
struct RunOutput {
  Text dosName;
  std::string hostPath = {};
};

// The open channels, newest first, found by number. Numbers are labels, not slots.
class ChannelTable {
 public:
  ChannelTable();  // uses the real system calls
  explicit ChannelTable(host::Syscalls& sys);
  ~ChannelTable();  // removes the temporary files of channels still open, quietly
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  // 64 for an empty name or one with * or ?, 55 for a number already open, then the code of
  // the DOS error (53 for a missing input file, 75 for a read-only or directory target).
  void openChannel(int16_t number, const Text& name, Direction direction);
  // The next line without its line end; 52, 54, 62 and 15 as the channel rules say.
  Text readLine(int16_t number);
  // The next line as readLine reads it, with the same failures, but no text made of it: its
  // bytes stay valid until the channel's next read, test of its end or close.
  std::string_view readLineBytes(int16_t number);
  // -1 when no byte is left or the next byte is 26, 0 otherwise.
  int16_t atEndOfFile(int16_t number);
  // One write of the text's bytes (none for an empty text); 61 when fewer bytes are taken.
  void writeText(int16_t number, const Text& text);
  // One write of CR LF.
  void endLine(int16_t number);
  // Nothing for a number that is not open. An output channel's file is completed (synced and
  // closed); when no other output channel is open, every file completed since the last such
  // moment is put in place at once, all or none (a failure leaves every target as it was).
  void closeChannel(int16_t number);
  // Closes every open channel, newest first, and reports no failure. With Ending::Completed the
  // output files are then put in place together, unless one of them failed; with
  // Ending::Failed every target of an output channel not yet put in place stays as it was.
  // Either way it is the run's end: the outputs' locks are let go (the directory's stays).
  void closeAllChannels(Ending ending = Ending::Completed);

  // Claims the current directory for the run that writes `outputs`, before it writes anything.
  // An output that is not a regular file (a FIFO, a device, a socket, a directory) ends the
  // run with 75; two outputs that are one file (by links, chains of links or hard links) with
  // 55, naming both. Then the run's locks are taken (host/run_locks.h): the directory's, so
  // two runs never share its files, and each output's, so two runs never share a target,
  // waiting for them at most the bound of waitAtMost; a lock still held past it ends the run
  // with 70, naming the lock and its holder where known. While they are held, each output
  // loses the temporary files killed writers left for it. A directory that cannot be locked
  // ends the run with its DOS error's code. An output whose path cannot be walked is left to
  // its own open, which says why.
  void claimDirectory(const std::vector<RunOutput>& outputs = {});
  // The bound of each wait for a lock (host::kDefaultWaitSeconds unless set).
  void waitAtMost(int seconds) { waitSeconds_ = seconds; }

  // The files of the current directory that the run will write, by DOS name: when this user
  // may not make them there (a folder that takes no new file, where one of them is not an
  // existing file it may write in place), the run ends with the code of the refusal (75 for a
  // refused access), naming the folder and who may write it. Writes nothing.
  void requireWritable(std::initializer_list<std::string_view> dosNames);

  bool isOpen(int16_t number) const;

  // A whole file beside the channels, written as an output channel writes its file: `bytes`
  // into a temporary file that replaces host path `path` (no DOS name) only when complete; a
  // new file gets `newFileMode` (host/atomic_output.h). Failures end the run with the codes an
  // output channel gives, the target as it was.
  void writeWholeFile(const std::string& path, std::string_view bytes, int newFileMode);

  // The file of DOS name `name` (resolved as a channel's name is), opened to be read in
  // blocks up to the size it had now (host::SizedFile), or nothing when there is none. It is
  // opened without waiting for a FIFO or a device; anything but a regular file ends the run
  // with 75, and a failed open (run as root, a link root does not own) with its DOS error's
  // code.
  std::optional<SizedInput> openSizedFile(const Text& name);
  // A whole file that joins the output channels' files: `fill` writes it now, piece by piece
  // through the writer it is handed, into a temporary file for the target of DOS name `name`,
  // which is put in place with the next set (when the last open output channel closes, all or
  // none). It always replaces its target whole, by a rename: a target with other hard links
  // is cut off from them (they keep the old file), and one beside which no new file can be
  // made fails. A failed run drops it. Failures end the run with the codes an output channel
  // gives, the target as it was.
  using PieceWriter = std::function<void(std::string_view)>;
  void stageWholeFile(const Text& name, const std::function<void(const PieceWriter&)>& fill);
  // The same, of `pieces` one after the other.
  void stageWholeFile(const Text& name, std::initializer_list<std::string_view> pieces);
  // `bytes` to be added to the end of the existing file of DOS name `name`, which has
  // `expectedSize` bytes, with the next set (when the last open output channel closes, all or
  // none: the appends made, then the renames; a failure truncates the file back). Nothing is
  // written now. NotAppendable leaves nothing staged: the caller stages the file whole, which
  // fails where it always failed (also in a folder that the claim did not find taking new
  // files, so that the run needs what it needs when the file is written whole). SizeChanged:
  // the file is not as long as expected. The commit fails, the targets as they were, when the
  // file changed size meanwhile or the append fails.
  using Append = host::Publication::Append;
  Append stageAppend(const Text& name, uint64_t expectedSize, std::string_view bytes);

 private:
  bool outputOpen() const;
  // The host path of DOS name `dosName` (host/dos_directory.h), "" for an empty one; a name the
  // claim resolved keeps the path found then.
  std::string hostPathOf(const std::string& dosName);

  host::Syscalls& sys_;
  host::Publication publication_;
  // The DOS names of the claimed outputs and the host paths they were resolved to.
  std::vector<std::pair<std::string, std::string>> claimedPaths_;
  std::list<std::unique_ptr<TextChannel>> open_;  // newest first; declared last, so gone first
  int waitSeconds_ = host::kDefaultWaitSeconds;
};

}  // namespace doorrpt
