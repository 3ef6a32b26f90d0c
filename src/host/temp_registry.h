// The process-wide registry of the temporary files being written, which a fatal signal empties
// so that none is ever left behind (host/atomic_output.h registers its files here). Slots are
// few and fixed: nothing here allocates, so the removal can run inside a signal handler.
#pragma once

#include <cstddef>

namespace host {

// registerTempFile gives -1 when no slot is free or the name is kMaxTempName bytes or longer.
// The first registration adds removeRegisteredTempFiles to the fatal signal hooks. A file is
// named by its directory's descriptor and its name there. Register and unregister under
// FatalSignalsHeld, together with the creation and removal of the file itself.
constexpr int kTempFileSlots = 32;
constexpr size_t kMaxTempName = 256;
int registerTempFile(int dirFd, const char* name);
void unregisterTempFile(int slot);
// Unlinks every registered file. Async-signal-safe: it runs inside the fatal signal handler, so
// it calls unlinkat(2) itself rather than through the Syscalls seam, whose real instance a
// handler must not be the first to construct.
void removeRegisteredTempFiles();

}  // namespace host
