#pragma once
// The viewer's own window texts, UTF-8 like every text of ours; they reach the ANSI
// functions as Windows-1251 bytes through platform::AnsiText. The resource script
// (vellisk.rc) holds the menu and string table texts.
#include <cstddef>

namespace fif::vellisk {

inline constexpr char kClassName[] = "Vellisk";
inline constexpr char kWindowTitle[] = "Фрактальное сжатие графики.";
inline constexpr char kOpenDialogTitle[] = "Открыть графический файл.";
// One description and pattern pair, each NUL-terminated, and the NUL that ends the list
// (the literal's own terminator).
inline constexpr char kOpenDialogFilter[] = "Файл FIF (*.fif)\0*.fif\0";
inline constexpr std::size_t kOpenDialogFilterLength = sizeof kOpenDialogFilter;

inline constexpr char kErrorCaption[] = "Ошибка";
inline constexpr char kRegistrationFailed[] = "Ошибка регистрации.";
inline constexpr char kWindowCreationFailed[] = "Не удалось создать окно.";

}  // namespace fif::vellisk
