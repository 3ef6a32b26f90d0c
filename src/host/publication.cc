#include "host/publication.h"

#include <utility>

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

FileFailure Publication::commit() {
  FileFailure f = publishOutputFiles(sys_, staged_, releaseLock());
  staged_.clear();
  return f;
}

void Publication::rollback() {
  for (OutputFile& f : staged_) discardOutputFile(sys_, f);
  staged_.clear();
}

FileFailure Publication::publishAlone(OutputFile&& out) {
  std::vector<OutputFile> one;
  one.push_back(std::move(out));
  if (FileFailure f = completeOutputFile(sys_, one.front())) return f;
  return publishOutputFiles(sys_, one, releaseLock());
}

}  // namespace host
