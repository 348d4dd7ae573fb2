#pragma once

namespace fif {

// The encoder's texts. Message-box texts are UTF-8 here; the platform layer hands
// them to the system in the form it needs.

namespace text {

inline constexpr char kLoadCaption[] = "Загрузка файла";
inline constexpr char kCannotOpen[] = "Не удалось открыть файл!";
inline constexpr char kCannotRead[] = "Не удалось прочитать файл!!!";
inline constexpr char kNotBmp[] = "Это не BMP!!!";
inline constexpr char kNotTrueColor[] = "Файл не являеться true color!!!";
inline constexpr char kCompressed[] = "Обнаружкено RLE-сжатие. Файл не может быть загружен.";
inline constexpr char kBrokenFile[] = "Нарушен формат файла.";

inline constexpr char kInvalidParameters[] = "Invalid parameters";
inline constexpr char kOriginSize[] = "Origin size: %dx%d\n";
inline constexpr char kNewSize[] = "New size: %dx%d\n";
inline constexpr char kProgress[] = "Complete %3.2f%%   compress: %3.2f%% \r";
inline constexpr char kCannotCreate[] = "Can't create %s";
inline constexpr char kTime[] = "\nCompress time:  %f s\n ";
inline constexpr char kOutputIsInput[] = "The output %s is the input file: nothing is written\n";
inline constexpr char kTooSmall[] =
    "Picture %dx%d is smaller than the range size %d: the file holds an empty picture\n";

}  // namespace text

}  // namespace fif
