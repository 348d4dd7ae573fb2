/*
 * Passes a message's caption and text to the installed handler, or to ShowSystemMessage while the
 * shared handler pointer is null.
 */
#include "platform/message.h"

#include "platform/system_message.h"

namespace fif::platform {
namespace {

MessageHandler handler = nullptr;

}  // namespace

void ShowMessage(const char* caption, const char* text) {
  (handler != nullptr ? handler : ShowSystemMessage)(caption, text);
}

MessageHandler SetMessageHandler(MessageHandler next) {
  MessageHandler previous = handler;
  handler = next;
  return previous;
}

}  // namespace fif::platform
