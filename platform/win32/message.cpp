#include "platform/message.h"

#include <windows.h>

#include <cstdio>

#include "platform/win32/ansi.h"

namespace platform {
namespace {

// No owner window and an OK button; the box is modal to the thread.
void ShowMessageBox(const char* caption, const char* text) {
  std::fflush(stdout);
  AnsiText ansiText(text);
  AnsiText ansiCaption(caption);
  MessageBoxA(nullptr, ansiText.c_str(), ansiCaption.c_str(), MB_OK);
}

MessageHandler handler = nullptr;

}  // namespace

void ShowMessage(const char* caption, const char* text) {
  (handler != nullptr ? handler : ShowMessageBox)(caption, text);
}

MessageHandler SetMessageHandler(MessageHandler next) {
  MessageHandler previous = handler;
  handler = next;
  return previous;
}

}  // namespace platform
