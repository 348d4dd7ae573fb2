#pragma once

namespace fif {

// Identifiers shared by the resource script and the window code. Plain macros, because
// the resource compiler reads this file through the C preprocessor.

// The main menu, and the one command in it ("&Открыть" under "&Файл").
#define IDR_MAIN_MENU 101
#define IDM_FILE_OPEN 101

// String table entry "Открыть файл " (with its trailing blank); it ships with the
// program, no code loads it.
#define IDS_OPEN_FILE 57601

}  // namespace fif
