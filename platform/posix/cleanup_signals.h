#pragma once
// Named temporary files that a signal must not leave behind. While a name is entered,
// SIGINT, SIGTERM, SIGHUP and SIGXFSZ remove every entered name and then take their
// previous course (a signal the process ignored stays ignored). The handler touches
// only the fixed table below: it is async-signal-safe.
#include <signal.h>

namespace fif::platform {

// Holds the cleanup signals back on this thread for its lifetime.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;
};

namespace cleanup {

// Enters `path` (a name just created); returns its slot, or -1 when the table is full
// or the path too long, where the name is still removed on every error path.
int Enter(const char* path);
// Removes the entry of `slot` (-1 is ignored); the file itself is the caller's.
void Leave(int slot);

}  // namespace cleanup
}  // namespace fif::platform
