/*
 * Passes a message to the installed handler, or to standard error while none is set.
 */
#include <cstdio>

#include "platform/message.h"

namespace platform {
namespace {

void WriteToStandardError(const char* caption, const char* text) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", caption, text);
  std::fflush(stderr);
}

MessageHandler handler = nullptr;

}  // namespace

void ShowMessage(const char* caption, const char* text) {
  (handler != nullptr ? handler : WriteToStandardError)(caption, text);
}

// Returns the handler it replaces so that a caller can put it back; nullptr restores standard
// error.
MessageHandler SetMessageHandler(MessageHandler next) {
  MessageHandler previous = handler;
  handler = next;
  return previous;
}

}  // namespace platform
