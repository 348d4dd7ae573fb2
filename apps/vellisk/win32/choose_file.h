#pragma once
#include <windows.h>

namespace fif::vellisk {

// Capacity of the file-name buffer handed to ChooseFile, terminator included.
inline constexpr DWORD kFileNameCapacity = 256;

// The common open dialog. `title`, `initialFolder` (may be nullptr) and `filter` (pairs
// of NUL-terminated strings, ended by an empty one) are Windows-1251 text; `fileName`
// holds kFileNameCapacity bytes and receives the chosen path. True when a file was
// chosen, false when the dialog was cancelled.
bool ChooseFile(HWND owner, const char* title, const char* initialFolder, const char* filter,
                char* fileName, DWORD flags);

}  // namespace fif::vellisk
