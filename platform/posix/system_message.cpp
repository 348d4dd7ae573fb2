#include "platform/system_message.h"

#include <cstdio>

namespace fif::platform {

// Without a window, the caption and text go to standard error, after what the
// program has printed so far.
void ShowSystemMessage(const char* caption, const char* text) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", caption, text);
  std::fflush(stderr);
}

}  // namespace fif::platform
