#include "platform/system_message.h"

#include <windows.h>

#include <cstdio>

#include "platform/win32/ansi.h"

namespace fif::platform {

// No owner window and an OK button; the box is modal to the thread.
void ShowSystemMessage(const char* caption, const char* text) {
  std::fflush(stdout);
  AnsiText ansiText(text);
  AnsiText ansiCaption(caption);
  MessageBoxA(nullptr, ansiText.c_str(), ansiCaption.c_str(), MB_OK);
}

}  // namespace fif::platform
