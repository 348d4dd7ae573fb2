// Vellisk for Windows: one main window with a File menu that opens a compressed picture.
#include <windows.h>

#include "apps/vellisk/win32/texts.h"
#include "apps/vellisk/win32/window.h"
#include "platform/message.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (!fif::vellisk::RegisterViewerClass(instance)) {
    fif::platform::ShowMessage(fif::vellisk::kErrorCaption, fif::vellisk::kRegistrationFailed);
    return 0;
  }
  HWND window = fif::vellisk::CreateMainWindow(instance);
  if (window == nullptr) {
    fif::platform::ShowMessage(fif::vellisk::kErrorCaption, fif::vellisk::kWindowCreationFailed);
    return 0;
  }
  // Maximized whatever the program was started with.
  ShowWindow(window, SW_SHOWMAXIMIZED);
  MSG message{};
  // GetMessageA gives -1 on failure; that ends the loop as the quit message does.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  fif::vellisk::ReleaseCurrentPicture();
  return static_cast<int>(message.wParam);
}
