#include "apps/vellisk/win32/window.h"

#include "apps/vellisk/win32/choose_file.h"
#include "apps/vellisk/win32/paint.h"
#include "apps/vellisk/win32/resource.h"
#include "apps/vellisk/win32/texts.h"
#include "decoder/decoder.h"
#include "platform/win32/ansi.h"

namespace fif::vellisk {
namespace {

// Process-wide state of the window procedure. The window owns the current picture
// from the moment DecodeFile returns it until the next file or the end of the program.
HINSTANCE viewerInstance = nullptr;
HWND mainWindow = nullptr;
OwnedImage currentPicture;

void ReplacePicture(DibImage* next) {
  currentPicture.reset(next);
}

void OpenFile(HWND window) {
  char fileName[kFileNameCapacity] = {};
  platform::AnsiText title(kOpenDialogTitle);
  platform::AnsiText filter(kOpenDialogFilter, kOpenDialogFilterLength);
  if (!ChooseFile(window, title.c_str(), nullptr, filter.c_str(), fileName, 0)) return;
  // The old picture goes first: after a refused file the window is white, and the
  // decoder has already shown why.
  ReplacePicture(nullptr);
  FifDecoder decoder;
  decoder.bitPos = 0;
  ReplacePicture(DecodeFile(decoder, fileName));
  InvalidateRect(window, nullptr, TRUE);
}

void Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (currentPicture != nullptr) PaintImage(dc, *currentPicture);
  EndPaint(window, &paint);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // Only the menu item itself: a notification code in the high word, or any other
      // identifier, is not our command.
      if (wParam != IDM_FILE_OPEN) break;
      OpenFile(window);
      return 0;
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

bool RegisterViewerClass(HINSTANCE instance) {
  viewerInstance = instance;
  WNDCLASSA windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszMenuName = MAKEINTRESOURCEA(IDR_MAIN_MENU);
  windowClass.lpszClassName = kClassName;
  return RegisterClassA(&windowClass) != 0;
}

HWND CreateMainWindow(HINSTANCE instance) {
  platform::AnsiText title(kWindowTitle);
  mainWindow = CreateWindowExA(
      0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL, CW_USEDEFAULT,
      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  return mainWindow;
}

void ReleaseCurrentPicture() {
  ReplacePicture(nullptr);
}

}  // namespace fif::vellisk
