// Notice of key presses without taking any key: a press is new bytes in the terminal's input
// queue. Keys stay queued for whatever program reads next.
#pragma once

namespace host {

class KeyWatch {
 public:
  virtual ~KeyWatch() = default;
  // Forgets earlier presses: only presses after this call count.
  virtual void reset() = 0;
  virtual bool pressed() = 0;
  // True for a watch that can never notice a press (there is no terminal to watch).
  virtual bool watchesNothing() const { return false; }
};

// Watches the input queue of terminal `fd` with FIONREAD; fd -1 watches nothing, and neither
// does a watch once the run has let its terminal go (terminalReleased).
class TtyKeyWatch final : public KeyWatch {
 public:
  explicit TtyKeyWatch(int fd) : fd_(fd) {}
  void reset() override;
  bool pressed() override;
  bool watchesNothing() const override { return fd_ < 0; }

 private:
  int queued() const;
  int fd_;
  int baseline_ = 0;
};

}  // namespace host
