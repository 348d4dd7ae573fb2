#pragma once
// Our texts are UTF-8; the ANSI functions of Windows (the names ending in A) take
// Windows-1251 bytes. AnsiText is the one place where that conversion happens, for the
// message boxes of every program and for the viewer's window texts.
#include <cstddef>

#include "platform/heap.h"

namespace fif::platform {

class AnsiText {
 public:
  explicit AnsiText(const char* utf8);
  // `length` bytes of UTF-8, NULs included: a dialog filter is several strings in one.
  AnsiText(const char* utf8, std::size_t length);

  // Windows-1251 bytes, always followed by one NUL beyond the converted length.
  const char* c_str() const { return bytes_.get(); }

 private:
  HeapBuffer<char> bytes_;
};

}  // namespace fif::platform
