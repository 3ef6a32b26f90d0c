#include "host/temp_registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "host/fatal_signals.h"

namespace host {

namespace {

enum SlotState : int { kFree = 0, kFilling = 1, kLive = 2 };

// All zero until used: the table costs the program's start nothing (no constructor, no page
// touched before a file is registered).
struct Slot {
  std::atomic<int> state{kFree};
  int dirFd = 0;  // read only while the slot is live
  char name[kMaxTempName] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal hook reads the slot states");

Slot slots[kTempFileSlots];
std::atomic<bool> hookAdded{false};

}  // namespace

int registerTempFile(int dirFd, const char* name) {
  size_t length = std::strlen(name);
  if (length >= kMaxTempName) return -1;
  if (!hookAdded.exchange(true)) addFatalSignalHook(removeRegisteredTempFiles);
  for (int i = 0; i < kTempFileSlots; ++i) {
    int expected = kFree;
    if (slots[i].state.compare_exchange_strong(expected, kFilling)) {
      slots[i].dirFd = dirFd;
      std::memcpy(slots[i].name, name, length + 1);
      slots[i].state.store(kLive);
      return i;
    }
  }
  return -1;
}

void unregisterTempFile(int slot) {
  if (slot >= 0 && slot < kTempFileSlots) slots[slot].state.store(kFree);
}

void removeRegisteredTempFiles() {
  // Lock files last: a temporary file is looked for only where its lock file was left.
  auto isLock = [](const char* name) {
    const size_t n = std::strlen(name);
    return n >= 5 && std::memcmp(name + n - 5, ".lock", 5) == 0;
  };
  for (bool locks : {false, true})
    for (Slot& slot : slots)
      if (slot.state.load() == kLive && isLock(slot.name) == locks)
        ::unlinkat(slot.dirFd, slot.name, 0);
}

}  // namespace host
