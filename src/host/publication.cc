#include "host/publication.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "host/fatal_signals.h"

namespace host {

TargetDone Publication::releaseLock() {
  return [&](const WriteTarget& target) { locks_.release(target); };
}

Publication::~Publication() {
  rollback();
}

FileFailure Publication::claim(const std::string& dirPath,
                               const std::vector<const WriteTarget*>& targets, int waitSeconds) {
  return locks_.claim(dirPath, targets, waitSeconds);
}

FileFailure Publication::open(const std::string& path, OutputFile& out, int newFileMode,
                              InPlace inPlace) {
  return openOutputFile(sys_, path, out, newFileMode, inPlace,
                        [&](const WriteTarget& target) { return locks_.hold(target); });
}

FileFailure Publication::stage(OutputFile&& out) {
  OutputFile file = std::move(out);
  if (FileFailure f = completeOutputFile(sys_, file)) {
    rollback();
    return f;
  }
  staged_.push_back(std::move(file));
  return {};
}

Publication::Append Publication::stageAppend(const std::string& path, uint64_t expectedSize,
                                             std::string_view bytes) {
  StagedAppend a;
  if (findWriteTarget(sys_, path, a.target) || !a.target.exists || !S_ISREG(a.target.st.st_mode))
    return Append::NotAppendable;
  if (locks_.hold(a.target)) return Append::NotAppendable;
  // Not blocking makes no difference to a regular file, and anything else is refused below.
  SysResult r = openWriteTarget(sys_, a.target, O_WRONLY | O_APPEND, 0, Blocking::Kept);
  if (!r.ok()) return Append::NotAppendable;
  a.fd = static_cast<int>(r.value);
  struct stat st;
  // Another name of the file keeps the old bytes when it is written whole: it does here too.
  const bool usable = sys_.fstat(a.fd, &st).ok() && S_ISREG(st.st_mode) &&
                      (st.st_mode & S_IWUSR) != 0 && st.st_nlink == 1;
  const Append outcome = !usable                                             ? Append::NotAppendable
                         : static_cast<uint64_t>(st.st_size) != expectedSize ? Append::SizeChanged
                                                                             : Append::Staged;
  if (outcome != Append::Staged) {
    sys_.close(a.fd);
    return outcome;
  }
  a.size = expectedSize;
  a.bytes = bytes;
  appends_.push_back(std::move(a));
  return Append::Staged;
}

FileFailure Publication::makeAppends() {
  FileFailure failure;
  for (StagedAppend& a : appends_) {
    struct stat st;
    SysResult r = sys_.fstat(a.fd, &st);
    if (!r.ok()) {
      failure = {r.err, pc::IoOp::Write, a.target.path};
    } else if (static_cast<uint64_t>(st.st_size) != a.size) {
      failure = {ESTALE, pc::IoOp::Write, a.target.path, "changed while the run read it"};
    } else {
      a.written = true;
      for (size_t done = 0; done < a.bytes.size() && !failure;) {
        r = sys_.write(a.fd, a.bytes.data() + done, a.bytes.size() - done);
        if (!r.ok() || r.value == 0)
          failure = {r.ok() ? ENOSPC : r.err, pc::IoOp::Write, a.target.path};
        else
          done += static_cast<size_t>(r.value);
      }
      if (!failure && !(r = sys_.fsync(a.fd)).ok())
        failure = {r.err, pc::IoOp::Write, a.target.path};
    }
    if (failure) break;
  }
  if (failure) takeBackAppends();
  return failure;
}

void Publication::takeBackAppends() {
  for (StagedAppend& a : appends_) {
    if (!a.written) continue;
    sys_.ftruncate(a.fd, static_cast<int64_t>(a.size));
    sys_.fsync(a.fd);
    a.written = false;
  }
}

void Publication::dropAppends(bool release) {
  for (StagedAppend& a : appends_) {
    sys_.close(a.fd);
    if (release) locks_.release(a.target);
  }
  appends_.clear();
}

FileFailure Publication::commit() {
  // One hold over the appends and the renames: publishOutputFiles' own changes nothing more.
  FatalSignalsHeld held;
  if (FileFailure f = makeAppends()) {
    dropAppends(true);
    rollback();
    return f;
  }
  FileFailure f = publishOutputFiles(sys_, staged_, releaseLock());
  staged_.clear();
  if (f) takeBackAppends();
  dropAppends(true);
  return f;
}

void Publication::rollback() {
  for (OutputFile& f : staged_) discardOutputFile(sys_, f);
  staged_.clear();
  dropAppends(false);
}

FileFailure Publication::publishAlone(OutputFile&& out) {
  std::vector<OutputFile> one;
  one.push_back(std::move(out));
  if (FileFailure f = completeOutputFile(sys_, one.front())) return f;
  return publishOutputFiles(sys_, one, releaseLock());
}

}  // namespace host
