#include "platform/win32/ansi.h"

#include <windows.h>

#include <cstring>

#include "platform/heap.h"

namespace fif::platform {
namespace {

constexpr UINT kCyrillicCodePage = 1251;

// UTF-8 to UTF-16 to Windows-1251. Every character of our texts exists in 1251; a
// character that does not becomes the code page's default character.
char* Convert(const char* utf8, std::size_t length) {
  int units = 0;
  wchar_t* wide = nullptr;
  if (length > 0 && length < 0x7fffffff) {
    int in = static_cast<int>(length);
    units = MultiByteToWideChar(CP_UTF8, 0, utf8, in, nullptr, 0);
    if (units > 0) {
      wide = static_cast<wchar_t*>(HeapAllocate(sizeof(wchar_t) * static_cast<std::size_t>(units)));
      units = MultiByteToWideChar(CP_UTF8, 0, utf8, in, wide, units);
    }
  }
  int bytes = units > 0 ? WideCharToMultiByte(kCyrillicCodePage, 0, wide, units, nullptr, 0,
                                              nullptr, nullptr)
                        : 0;
  char* out = static_cast<char*>(HeapAllocate(static_cast<std::size_t>(bytes > 0 ? bytes : 0) + 1));
  if (bytes > 0) {
    bytes = WideCharToMultiByte(kCyrillicCodePage, 0, wide, units, out, bytes, nullptr, nullptr);
  }
  out[bytes > 0 ? bytes : 0] = '\0';
  HeapRelease(wide);
  return out;
}

}  // namespace

AnsiText::AnsiText(const char* utf8) : bytes_(Convert(utf8, std::strlen(utf8))) {}

AnsiText::AnsiText(const char* utf8, std::size_t length) : bytes_(Convert(utf8, length)) {}

AnsiText::~AnsiText() {
  HeapRelease(bytes_);
}

}  // namespace fif::platform
