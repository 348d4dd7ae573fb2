#pragma once
// The viewer's main window: its class, its creation, and the window procedure that
// owns the current picture.
#include <windows.h>

namespace fif::vellisk {

// Registers the class "Vellisk" for `instance`; false when registration fails.
bool RegisterViewerClass(HINSTANCE instance);
// Creates the main window of that class (not yet shown); nullptr on failure.
HWND CreateMainWindow(HINSTANCE instance);
// Releases the current picture, if any; at the end of the program.
void ReleaseCurrentPicture();

}  // namespace fif::vellisk
