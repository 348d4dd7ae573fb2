/*
 * Converts UTF-8 text to Windows-1251 by way of UTF-16, as the Windows calls convert only to or
 * from UTF-16. Both constructors go through Convert, whose result ends in a NUL even when nothing
 * could be converted.
 */
#include "platform/win32/ansi.h"

#include <windows.h>

#include <cstring>

#include "platform/heap.h"

namespace fif::platform {
namespace {

constexpr UINT kCyrillicCodePage = 1251;

// UTF-8 to UTF-16 to Windows-1251. Every character of our texts exists in 1251; a
// character that does not becomes the code page's default character.
HeapBuffer<char> Convert(const char* utf8, std::size_t length) {
  int units = 0;
  HeapBuffer<wchar_t> wide;
  // The length is passed as an int, and MultiByteToWideChar treats 0 as an error; outside this
  // range the result is an empty string.
  if (length > 0 && length < 0x7fffffff) {
    int in = static_cast<int>(length);
    units = MultiByteToWideChar(CP_UTF8, 0, utf8, in, nullptr, 0);
    if (units > 0) {
      wide.reset(
          static_cast<wchar_t*>(HeapAllocate(sizeof(wchar_t) * static_cast<std::size_t>(units))));
      units = MultiByteToWideChar(CP_UTF8, 0, utf8, in, wide.get(), units);
    }
  }
  // Measured before converting: a two-byte Cyrillic letter gives units = 1 and bytes = 1, so 2
  // bytes are allocated with the NUL.
  int bytes = units > 0 ? WideCharToMultiByte(kCyrillicCodePage, 0, wide.get(), units, nullptr, 0,
                                              nullptr, nullptr)
                        : 0;
  HeapBuffer<char> out(
      static_cast<char*>(HeapAllocate(static_cast<std::size_t>(bytes > 0 ? bytes : 0) + 1)));
  if (bytes > 0) {
    bytes = WideCharToMultiByte(kCyrillicCodePage, 0, wide.get(), units, out.get(), bytes, nullptr,
                                nullptr);
  }
  out[bytes > 0 ? bytes : 0] = '\0';
  return out;
}

}  // namespace

AnsiText::AnsiText(const char* utf8) : bytes_(Convert(utf8, std::strlen(utf8))) {}

AnsiText::AnsiText(const char* utf8, std::size_t length) : bytes_(Convert(utf8, length)) {}

}  // namespace fif::platform
