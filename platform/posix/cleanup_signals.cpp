/*
 * Keeps a fixed table of file paths that a caught signal unlinks before it is raised again under
 * its previous handling. The first Enter installs the handlers and the last Leave puts the old
 * ones back, both under a mutex. The handler takes no lock and relies on each slot's atomic flag
 * instead.
 */
#include "platform/posix/cleanup_signals.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace fif::platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr int kSlots = 16;

struct Slot {
  std::atomic<bool> used{false};
  char path[PATH_MAX];
};

Slot slots[kSlots];
struct sigaction previous[kSignalCount];
bool installed[kSignalCount];
int entered = 0;   // slots in use; guarded by `mutex`
std::mutex mutex;  // Enter and Leave, never the handler

sigset_t CleanupSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kSignals) sigaddset(&set, sig);
  return set;
}

void OnSignal(int sig) {
  const int savedErrno = errno;
  for (Slot& slot : slots) {
    if (slot.used.load()) ::unlink(slot.path);
  }
  for (int i = 0; i < kSignalCount; ++i) {
    // The previous course: the default ends the process once the handler returns,
    // with the signal still pending and no longer caught.
    if (kSignals[i] == sig) ::sigaction(sig, &previous[i], nullptr);
  }
  ::raise(sig);
  errno = savedErrno;
}

void Install() {
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    const sigset_t all = CleanupSet();
    // All four signals are blocked while the handler runs, so another of them cannot interrupt the
    // cleanup on this thread.
    action.sa_mask = all;
    ::sigaction(kSignals[i], nullptr, &previous[i]);
    installed[i] = previous[i].sa_handler != SIG_IGN;
    if (installed[i]) ::sigaction(kSignals[i], &action, nullptr);
  }
}

void Uninstall() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (installed[i]) ::sigaction(kSignals[i], &previous[i], nullptr);
    installed[i] = false;
  }
}

}  // namespace

HeldSignals::HeldSignals() {
  const sigset_t set = CleanupSet();
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

HeldSignals::~HeldSignals() {
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

namespace cleanup {

int Enter(const char* path) {
  // A length equal to PATH_MAX is refused too, as the slot also needs room for the terminating
  // zero.
  if (std::strlen(path) >= PATH_MAX) return -1;
  const std::lock_guard<std::mutex> lock(mutex);
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].used.load()) continue;
    std::strcpy(slots[i].path, path);
    // The flag is set only after the path is copied, since the handler may read the slot as soon
    // as it is true.
    slots[i].used.store(true);
    if (entered++ == 0) Install();
    return i;
  }
  return -1;
}

void Leave(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  const std::lock_guard<std::mutex> lock(mutex);
  // A second Leave of the same slot stops here, so `entered` is not lowered twice.
  if (!slots[slot].used.exchange(false)) return;
  if (--entered == 0) Uninstall();
}

}  // namespace cleanup
}  // namespace fif::platform
