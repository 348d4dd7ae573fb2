#pragma once

namespace fif {

// Modal message with an OK button and no owner window. Texts are UTF-8 here; the
// Windows side hands them to the ANSI function as Windows-1251 bytes.
//
// A windowed front end installs its own handler so the message appears as a box in
// front of its window; without one, the caption and text go to standard error.

namespace platform {

using MessageHandler = void (*)(const char* caption, const char* text);

void ShowMessage(const char* caption, const char* text);
// Returns the previous handler; nullptr restores the default.
MessageHandler SetMessageHandler(MessageHandler handler);

}  // namespace platform

}  // namespace fif
