#pragma once

namespace fif::vellisk {

// The platform's message handler for the windowed viewer: a modal box without an
// owner window, with the caption, the text and an OK button.

void ShowMessageBox(const char* caption, const char* text);

}  // namespace fif::vellisk
