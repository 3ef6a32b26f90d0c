#include "host/run_locks.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace host {

bool RunLocks::keyOf(const WriteTarget& target, Key& key) {
  dev_t dev;
  ino_t ino;
  if (!directoryIdOf(sys_, target, dev, ino)) return false;
  key = {dev, ino, TargetLock::nameFor(target.name)};
  return true;
}

bool RunLocks::holds(const Key& key) const {
  return std::any_of(held_.begin(), held_.end(), [&](const Held& h) { return h.key == key; });
}

std::string RunLocks::waitDetail(const std::string& holder) const {
  std::string detail = holder.empty() ? std::string() : "held by " + holder + ", ";
  detail += "not let go within " + std::to_string(waitSeconds_) +
            (waitSeconds_ == 1 ? " second" : " seconds");
  return detail;
}

FileFailure RunLocks::take(Key key, const WriteTarget& target, WaitBound& bound) {
  Held held{std::move(key), {}};
  std::string holder;
  // A lock in the claimed directory is released through the directory lock's descriptor,
  // which outlives it.
  const int keptDirFd = inDirectory(held.key) ? directory_.fd() : -1;
  if (held.lock.acquire(sys_, target.dirFd, target.name, bound, &holder, keptDirFd) ==
      TargetLock::Outcome::TimedOut) {
    const size_t slash = target.path.rfind('/');
    const std::string where = slash == std::string::npos ? "" : target.path.substr(0, slash + 1);
    return {EWOULDBLOCK, pc::IoOp::Open, where + held.key.name, waitDetail(holder)};
  }
  held_.push_back(std::move(held));
  return {};
}

FileFailure RunLocks::claim(const std::string& dirPath,
                            const std::vector<const WriteTarget*>& targets, int waitSeconds) {
  waitSeconds_ = waitSeconds;
  if (FileFailure f = directory_.open(dirPath)) return f;
  struct stat dir;
  if (SysResult r = sys_.fstat(directory_.fd(), &dir); !r.ok())
    return {r.err, pc::IoOp::Open, dirPath};
  struct Step {
    Key key;
    const WriteTarget* target;  // nullptr for the directory's own lock
  };
  directoryKey_ = {dir.st_dev, dir.st_ino, ""};
  std::vector<Step> steps{{directoryKey_, nullptr}};
  for (const WriteTarget* target : targets) {
    Key key;
    if (!keyOf(*target, key)) continue;  // its own open says why
    if (std::none_of(steps.begin(), steps.end(), [&](const Step& s) { return s.key == key; }))
      steps.push_back({std::move(key), target});
  }
  std::sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.key < b.key; });

  WaitBound bound(waitSeconds);
  for (Step& step : steps) {
    if (step.target) {
      if (FileFailure f = take(step.key, *step.target, bound)) return f;
      continue;
    }
    if (FileFailure f = directory_.lock(bound)) {
      if (f.err != EWOULDBLOCK) return {f.err, pc::IoOp::Open, dirPath};
      const std::string here = currentDirectory(sys_);
      return {f.err, pc::IoOp::Open, dirPath == "." && !here.empty() ? here : dirPath,
              waitDetail(lockHolder(sys_, directory_.fd()))};
    }
  }
  stale_ = StaleTempFiles(directory_.fd());
  // Nothing of a killed run can be there unless one of its lock files is (the folder of a
  // board of thousands of logs is then not read at all).
  if (std::none_of(held_.begin(), held_.end(), [](const Held& h) { return h.lock.leftBehind(); }))
    return {};
  for (const Step& step : steps) {
    if (!step.target) continue;
    auto held =
        std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.key == step.key; });
    if (held->lock.held()) stale_.removeFor(sys_, *step.target);
  }
  return {};
}

bool RunLocks::madeFileInDirectory() const {
  return std::any_of(held_.begin(), held_.end(),
                     [&](const Held& h) { return h.lock.made() && inDirectory(h.key); });
}

FileFailure RunLocks::hold(const WriteTarget& target) {
  Key key;
  if (!claimed() || !keyOf(target, key) || holds(key)) return {};
  WaitBound bound(waitSeconds_);
  if (FileFailure f = take(std::move(key), target, bound)) return f;
  if (held_.back().lock.leftBehind()) stale_.removeFor(sys_, target);
  return {};
}

void RunLocks::release(const WriteTarget& target) {
  Key key;
  if (!keyOf(target, key)) return;
  std::erase_if(held_, [&](const Held& h) { return h.key == key; });
}

}  // namespace host
