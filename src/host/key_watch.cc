#include "host/key_watch.h"

#include <sys/ioctl.h>

#include "host/terminal.h"

namespace host {

int TtyKeyWatch::queued() const {
  if (fd_ < 0 || terminalReleased()) return 0;
  int n = 0;
  if (ioctl(fd_, FIONREAD, &n) != 0) return 0;
  return n;
}

void TtyKeyWatch::reset() {
  baseline_ = queued();
}

bool TtyKeyWatch::pressed() {
  int now = queued();
  // Another reader may have taken bytes meanwhile: presses count from the lowest level seen.
  if (now < baseline_) baseline_ = now;
  return now > baseline_;
}

}  // namespace host
