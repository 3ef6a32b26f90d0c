#include "runtime/channels.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "host/atomic_output.h"
#include "host/dos_directory.h"
#include "host/folder_access.h"
#include "host/input_file.h"
#include "host/syscalls.h"
#include "pc/dos_error.h"
#include "pc/dos_names.h"
#include "runtime/failure.h"

namespace doorrpt {

namespace {

// The places that end a run, one number each.
enum : Location {
  kOpenBadName = 301,
  kOpenAlreadyOpen = 302,
  kOpenInputFailed = 303,
  kOpenInputFirstRead = 304,
  kOpenOutputFailed = 305,
  kReadLineNotOpen = 310,
  kReadLineNotInput = 311,
  kReadLinePastEnd = 312,
  kReadLineTooLong = 313,
  kReadLineRefill = 314,
  kEndOfFileNotOpen = 320,
  kEndOfFileNotInput = 321,
  kEndOfFileRefill = 322,
  kWriteTextNotOpen = 330,
  kWriteTextNotOutput = 331,
  kWriteTextShort = 332,
  kWriteTextFailed = 333,
  kEndLineNotOpen = 340,
  kEndLineNotOutput = 341,
  kEndLineShort = 342,
  kEndLineFailed = 343,
  kCloseOutputFailed = 350,
  kCloseInputFailed = 351,
  kPublishFailed = 352,
  kWholeFileOpen = 360,
  kWholeFileShort = 361,
  kWholeFileFailed = 362,
  kWholeFileCommit = 363,
  kClaimDirectoryFailed = 370,
  kFolderNotWritable = 371,
  kClaimNotRegular = 372,
  kClaimSameFile = 373,
  kReadSizedFailed = 380,
  kReadSizedNotRegular = 381,
  kStagedOpen = 385,
  kStagedShort = 386,
  kStagedFailed = 387,
  kStagedCommit = 388,
};

// A new file of an output channel (a bulletin) is readable by everyone whatever the umask, as
// the page is: a BBS running as another user shows it to its callers. An existing one keeps
// its bits.
constexpr int kNewChannelFileMode = 0644;

constexpr size_t kBlockSize = 128;
constexpr size_t kMaxNameLength = 255;
constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;
constexpr unsigned char kEndOfData = 26;

[[noreturn]] void raiseHostFailure(host::Syscalls& sys, int err, pc::IoOp op,
                                   const std::string& path, Location location) {
  raise(codeForHostError(sys, err, op, path), location, path);
}

[[noreturn]] void raiseHostFailure(host::Syscalls& sys, const host::FileFailure& f,
                                   Location location) {
  if (f.detail.empty()) raiseHostFailure(sys, f.err, f.op, f.path, location);
  raise(codeForDosError(host::dosErrorOf(sys, f.err, f.op, f.path)), location,
        f.path + " (" + f.detail + ")");
}

}  // namespace

class TextChannel {
 public:
  TextChannel(host::Syscalls& sys, int16_t number, Direction direction)
      : sys_(sys), number_(number), direction_(direction) {}
  // A channel that goes without a release (a failure while opening, a table going away) drops
  // its output, by host::OutputFile's own end: a temporary file never outlives its channel.
  ~TextChannel() { closeInput(); }
  TextChannel(const TextChannel&) = delete;
  TextChannel& operator=(const TextChannel&) = delete;

  int16_t number() const { return number_; }
  Direction direction() const { return direction_; }

  // ---- Input ----

  void openInput(const std::string& path) {
    if (host::FileFailure f = host::openInputFile(sys_, path, fd_))
      raiseHostFailure(sys_, f.err, pc::IoOp::Open, path, kOpenInputFailed);
    path_ = path;
    // A failed first read leaves the handle to the destructor: the channel never opened.
    host::SysResult r = sys_.pread(fd_, block_.data(), kBlockSize, 0);
    if (!r.ok()) raiseHostFailure(sys_, r.err, pc::IoOp::Read, path, kOpenInputFirstRead);
    count_ = static_cast<size_t>(r.value);
    findStop();
  }

  // The next byte without consuming it, or -1 when none is left. Refills the block when it is
  // used up; end of file is not remembered, so each call past it reads again.
  int peek(Location location) {
    if (index_ < count_) return block_[index_];
    // The offset moves only with a read that succeeded: a failed one is tried again as it was.
    uint64_t next = offset_ + count_;
    host::SysResult r = sys_.pread(fd_, block_.data(), kBlockSize, static_cast<int64_t>(next));
    if (!r.ok()) raiseHostFailure(sys_, r.err, pc::IoOp::Read, path_, location);
    offset_ = next;
    index_ = 0;
    count_ = static_cast<size_t>(r.value);
    findStop();
    return count_ == 0 ? -1 : block_[0];
  }

  // Where the block's data stops: its first 26, which is never consumed, or its end.
  void findStop() {
    const void* stop = std::memchr(block_.data(), kEndOfData, count_);
    stop_ = stop ? static_cast<size_t>(static_cast<const unsigned char*>(stop) - block_.data())
                 : count_;
  }

  // A line that lies whole in the block, its line end too, is given where it lies; any other
  // is gathered in line_.
  std::string_view readLine() {
    {
      const unsigned char* from = block_.data() + index_;
      const auto* cr = static_cast<const unsigned char*>(std::memchr(from, kCr, stop_ - index_));
      // The byte after the CR must be in the block too, to see whether an LF follows.
      if (cr && cr + 1 < block_.data() + count_) {
        index_ = static_cast<size_t>(cr + 1 - block_.data());
        if (block_[index_] == kLf) ++index_;
        return {reinterpret_cast<const char*>(from), static_cast<size_t>(cr - from)};
      }
    }
    return gatherLine();
  }

  // A line that reaches past the block, gathered in line_ (its room kept from line to line).
  [[gnu::noinline]] std::string_view gatherLine() {
    std::string& line = line_;
    line.clear();
    for (;;) {
      int byte = peek(kReadLineRefill);
      if (byte < 0 || byte == kEndOfData) {
        // A line that reached its end without a line end; a 26 stays for the next request.
        if (line.empty()) raise(FailCode::InputPastEnd, kReadLinePastEnd, path_);
        break;
      }
      if (byte == kCr) {
        ++index_;
        if (peek(kReadLineRefill) == kLf) ++index_;
        break;
      }
      // The rest of the block up to the next line end or 26 at once.
      const unsigned char* from = block_.data() + index_;
      const unsigned char* end = block_.data() + stop_;
      if (const void* cr = std::memchr(from, kCr, static_cast<size_t>(end - from)))
        end = static_cast<const unsigned char*>(cr);
      line.append(reinterpret_cast<const char*>(from), static_cast<size_t>(end - from));
      index_ = static_cast<size_t>(end - block_.data());
      if (line.size() > Text::kMaxLength) raise(FailCode::TextTooLong, kReadLineTooLong, path_);
    }
    return line;
  }

  bool atEnd() {
    int byte = peek(kEndOfFileRefill);
    return byte < 0 || byte == kEndOfData;
  }

  // ---- Output ----

  void openOutput(host::Publication& publication, const std::string& path,
                  Location failed = kOpenOutputFailed, int newFileMode = host::kUmaskedMode,
                  host::InPlace inPlace = host::InPlace::Allowed) {
    if (host::FileFailure f = publication.open(path, out_, newFileMode, inPlace))
      raiseHostFailure(sys_, f, failed);
  }

  // One write of exactly these bytes.
  void write(const void* bytes, size_t count, Location shortWrite, Location failed) {
    host::SysResult r = sys_.write(out_.fd, bytes, count);
    if (!r.ok()) raiseHostFailure(sys_, r.err, pc::IoOp::Write, out_.target.path, failed);
    if (static_cast<size_t>(r.value) < count)
      raise(FailCode::DiskFull, shortWrite, out_.target.path);
  }

  // ---- Closing ----

  // Closes an input channel's file. A failure is given back, not raised.
  host::FileFailure closeInput() {
    if (fd_ < 0) return {};
    host::SysResult r = sys_.close(fd_);
    fd_ = -1;
    if (!r.ok()) return {r.err, pc::IoOp::Close, path_};
    return {};
  }

  // The output channel's file, to be staged or published; one never taken goes with the
  // channel, dropped.
  host::OutputFile takeOutput() { return std::move(out_); }

 private:
  host::Syscalls& sys_;
  int16_t number_;
  Direction direction_;
  std::string path_;
  // Input: the block, its valid bytes, the next unread one, and the file offset of its first.
  int fd_ = -1;
  std::array<unsigned char, kBlockSize> block_{};
  size_t count_ = 0;
  size_t index_ = 0;
  size_t stop_ = 0;  // the block's first 26, or count_: index_ never passes it
  uint64_t offset_ = 0;
  std::string line_;  // the line being read
  // Output: the file being written. No bytes are held: each write goes out at once.
  host::OutputFile out_;
};

ChannelTable::ChannelTable() : ChannelTable(host::realSyscalls()) {}

ChannelTable::ChannelTable(host::Syscalls& sys) : sys_(sys), publication_(sys) {}

ChannelTable::~ChannelTable() {
  closeAllChannels(Ending::Failed);
}

void ChannelTable::requireWritable(std::initializer_list<std::string_view> dosNames) {
  // The claim made a file here already.
  if (publication_.directoryTakesFiles()) return;
  const host::FolderRefusal refusal = host::folderRefusesFiles(sys_, dosNames);
  if (!refusal) return;
  // The failure's line names the folder itself.
  const bool denied = refusal.err == EACCES || refusal.err == EPERM;
  raise(codeForDosError(pc::dosErrorFromErrno(refusal.err, pc::IoOp::Open)), kFolderNotWritable,
        denied ? "user " + refusal.user + " may not create files in this folder"
               : std::string("no file can be created in this folder"),
        denied ? "give " + refusal.user + " write permission on it, or run doorrpt as " +
                     (refusal.owner.empty() ? std::string("its owner") : refusal.owner)
               : std::string());
}

bool ChannelTable::outputOpen() const {
  for (const auto& channel : open_)
    if (channel->direction() == Direction::Output) return true;
  return false;
}

namespace {

// The channel of `number`, or nullptr.
template <typename List>
auto findChannel(List& open, int16_t number) -> decltype(open.front().get()) {
  for (auto& channel : open)
    if (channel->number() == number) return channel.get();
  return nullptr;
}

}  // namespace

namespace {

// The DOS name a channel's name hands DOS: at most 255 characters, upper-cased (the resolver
// ignores case anyway), read up to the zero byte that ends them ("" when that is the first). An
// empty name or one with a wildcard is 64; `beforeResolving` runs once the name is known to be
// good.
template <typename Check>
std::string dosNameOf(const Text& name, Check&& beforeResolving) {
  std::string dosName = pc::toUpper(name.bytes().substr(0, kMaxNameLength));
  if (dosName.empty() || dosName.find_first_of("*?") != std::string::npos)
    raise(FailCode::BadFileName, kOpenBadName);
  beforeResolving();
  dosName.resize(std::min(dosName.size(), dosName.find('\0')));
  return dosName;
}

}  // namespace

std::string ChannelTable::hostPathOf(const std::string& dosName) {
  if (dosName.empty()) return {};
  for (const auto& [claimedName, path] : claimedPaths_)
    if (claimedName == dosName) return path;
  return host::resolveDosName(sys_, dosName);
}

void ChannelTable::claimDirectory(const std::vector<RunOutput>& outputs) {
  struct Found {
    std::string path;
    host::WriteTarget target;
  };
  std::vector<Found> found;
  for (const RunOutput& output : outputs) {
    Found f{output.hostPath, {}};
    if (!output.dosName.empty()) {
      // Resolved once: the run opens the file it claimed by the name it claimed.
      const std::string dosName = dosNameOf(output.dosName, [] {});
      f.path = hostPathOf(dosName);
      claimedPaths_.emplace_back(dosName, f.path);
    }
    if (host::findWriteTarget(sys_, f.path, f.target)) continue;
    if (f.target.exists && !S_ISREG(f.target.st.st_mode))
      raise(FailCode::PathFileAccessError, kClaimNotRegular,
            f.target.path + " (not a regular file)");
    // Each as the run names it, and where its links lead.
    const auto named = [](const Found& f) {
      return f.target.path == f.path ? f.path : f.path + " (" + f.target.path + ")";
    };
    for (const Found& other : found)
      if (host::sameTarget(sys_, other.target, f.target))
        raise(FailCode::ChannelAlreadyOpen, kClaimSameFile,
              named(other) + " and " + named(f) + " are one file");
    found.push_back(std::move(f));
  }
  std::vector<const host::WriteTarget*> targets;
  for (const Found& f : found) targets.push_back(&f.target);
  if (host::FileFailure f = publication_.claim(".", targets, waitSeconds_))
    raiseHostFailure(sys_, f, kClaimDirectoryFailed);
}

void ChannelTable::openChannel(int16_t number, const Text& name, Direction direction) {
  const std::string path = hostPathOf(dosNameOf(name, [&] {
    if (isOpen(number)) raise(FailCode::ChannelAlreadyOpen, kOpenAlreadyOpen);
  }));

  auto channel = std::make_unique<TextChannel>(sys_, number, direction);
  if (direction == Direction::Input)
    channel->openInput(path);
  else
    channel->openOutput(publication_, path, kOpenOutputFailed, kNewChannelFileMode);
  open_.push_front(std::move(channel));
}

Text ChannelTable::readLine(int16_t number) {
  return Text(readLineBytes(number));
}

std::string_view ChannelTable::readLineBytes(int16_t number) {
  TextChannel* channel = findChannel(open_, number);
  if (!channel) raise(FailCode::BadChannelNumber, kReadLineNotOpen);
  if (channel->direction() != Direction::Input) raise(FailCode::BadChannelMode, kReadLineNotInput);
  return channel->readLine();
}

int16_t ChannelTable::atEndOfFile(int16_t number) {
  TextChannel* channel = findChannel(open_, number);
  if (!channel) raise(FailCode::BadChannelNumber, kEndOfFileNotOpen);
  if (channel->direction() != Direction::Input) raise(FailCode::BadChannelMode, kEndOfFileNotInput);
  return channel->atEnd() ? -1 : 0;
}

void ChannelTable::writeText(int16_t number, const Text& text) {
  TextChannel* channel = findChannel(open_, number);
  if (!channel) raise(FailCode::BadChannelNumber, kWriteTextNotOpen);
  if (channel->direction() != Direction::Output)
    raise(FailCode::BadChannelMode, kWriteTextNotOutput);
  if (text.empty()) return;
  channel->write(text.bytes().data(), text.size(), kWriteTextShort, kWriteTextFailed);
}

void ChannelTable::endLine(int16_t number) {
  TextChannel* channel = findChannel(open_, number);
  if (!channel) raise(FailCode::BadChannelNumber, kEndLineNotOpen);
  if (channel->direction() != Direction::Output) raise(FailCode::BadChannelMode, kEndLineNotOutput);
  static constexpr char kLineEnd[] = {static_cast<char>(kCr), static_cast<char>(kLf)};
  channel->write(kLineEnd, sizeof kLineEnd, kEndLineShort, kEndLineFailed);
}

void ChannelTable::closeChannel(int16_t number) {
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if ((*it)->number() != number) continue;
    // The channel leaves the table before its file is released: gone even when that fails.
    std::unique_ptr<TextChannel> channel = std::move(*it);
    open_.erase(it);
    if (channel->direction() == Direction::Input) {
      if (host::FileFailure f = channel->closeInput()) raiseHostFailure(sys_, f, kCloseInputFailed);
      return;
    }
    // A file that fails to complete drops the set, which cannot be published whole.
    if (host::FileFailure f = publication_.stage(channel->takeOutput()))
      raiseHostFailure(sys_, f, kCloseOutputFailed);
    if (outputOpen()) return;
    if (host::FileFailure f = publication_.commit()) raiseHostFailure(sys_, f, kPublishFailed);
    return;
  }
}

void ChannelTable::closeAllChannels(Ending ending) {
  // Every channel is released even when one fails, so that no temporary file stays behind; a
  // failure of one output drops the others too, as the set is published whole or not at all.
  bool failed = ending == Ending::Failed;
  while (!open_.empty()) {
    std::unique_ptr<TextChannel> channel = std::move(open_.front());
    open_.pop_front();
    // The output channel of a failed run goes with its file, dropped.
    if (channel->direction() == Direction::Input)
      channel->closeInput();
    else if (!failed && publication_.stage(channel->takeOutput()))
      failed = true;
  }
  if (failed)
    publication_.rollback();
  else
    publication_.commit();
  publication_.releaseTargets();
}

void ChannelTable::writeWholeFile(const std::string& path, std::string_view bytes,
                                  int newFileMode) {
  TextChannel file(sys_, 0, Direction::Output);  // dropped unless published
  file.openOutput(publication_, path, kWholeFileOpen, newFileMode);
  file.write(bytes.data(), bytes.size(), kWholeFileShort, kWholeFileFailed);
  if (host::FileFailure f = publication_.publishAlone(file.takeOutput()))
    raiseHostFailure(sys_, f, kWholeFileCommit);
}

std::string_view SizedInput::read(uint64_t offset, std::span<char> room) {
  size_t got = 0;
  if (host::FileFailure f = file_.readAt(offset, room.data(), room.size(), got))
    raiseHostFailure(file_.syscalls(), f.err, pc::IoOp::Read, file_.path(), kReadSizedFailed);
  return {room.data(), got};
}

std::optional<SizedInput> ChannelTable::openSizedFile(const Text& name) {
  const std::string path = hostPathOf(dosNameOf(name, [] {}));
  host::SizedFile file(sys_);
  host::FileFailure failure;
  switch (file.open(path, failure)) {
    case host::SizedFile::Opened:
      return SizedInput(std::move(file));
    case host::SizedFile::Missing:
      return std::nullopt;
    case host::SizedFile::NotRegular:
      raise(FailCode::PathFileAccessError, kReadSizedNotRegular, path + " (not a regular file)");
    case host::SizedFile::Failed:
      break;
  }
  raiseHostFailure(sys_, failure, kReadSizedFailed);
}

void ChannelTable::stageWholeFile(const Text& name,
                                  const std::function<void(const PieceWriter&)>& fill) {
  const std::string path = hostPathOf(dosNameOf(name, [] {}));
  TextChannel file(sys_, 0, Direction::Output);  // dropped unless staged
  file.openOutput(publication_, path, kStagedOpen, host::kUmaskedMode, host::InPlace::Never);
  fill([&](std::string_view piece) {
    if (!piece.empty()) file.write(piece.data(), piece.size(), kStagedShort, kStagedFailed);
  });
  if (host::FileFailure f = publication_.stage(file.takeOutput()))
    raiseHostFailure(sys_, f, kStagedCommit);
}

void ChannelTable::stageWholeFile(const Text& name,
                                  std::initializer_list<std::string_view> pieces) {
  stageWholeFile(name, [&](const PieceWriter& write) {
    for (std::string_view piece : pieces) write(piece);
  });
}

ChannelTable::Append ChannelTable::stageAppend(const Text& name, uint64_t expectedSize,
                                               std::string_view bytes) {
  const std::string path = hostPathOf(dosNameOf(name, [] {}));
  if (!publication_.directoryTakesFiles()) return Append::NotAppendable;
  return publication_.stageAppend(path, expectedSize, bytes);
}

bool ChannelTable::isOpen(int16_t number) const {
  for (const auto& channel : open_)
    if (channel->number() == number) return true;
  return false;
}

}  // namespace doorrpt
