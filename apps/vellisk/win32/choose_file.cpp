#include "apps/vellisk/win32/choose_file.h"

#include <commdlg.h>

namespace fif::vellisk {

bool ChooseFile(HWND owner, const char* title, const char* initialFolder, const char* filter,
                char* fileName, DWORD flags) {
  OPENFILENAMEA dialog{};
  // The structure's own size for this target: 76 bytes is its 32-bit layout (no
  // trailing reserved fields), a 64-bit program passes its 64-bit size.
  dialog.lStructSize = sizeof(OPENFILENAMEA);
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter;
  dialog.lpstrCustomFilter = nullptr;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = fileName;
  dialog.nMaxFile = kFileNameCapacity;
  dialog.lpstrFileTitle = nullptr;
  dialog.nMaxFileTitle = kFileNameCapacity;
  dialog.lpstrInitialDir = initialFolder;
  dialog.lpstrTitle = title;
  dialog.Flags = flags;
  dialog.lpstrDefExt = nullptr;
  dialog.lCustData = 0;
  dialog.lpfnHook = nullptr;
  dialog.lpTemplateName = nullptr;
  return GetOpenFileNameA(&dialog) != FALSE;
}

}  // namespace fif::vellisk
