#pragma once

namespace fif::vellisk {

// Qt's own texts (the buttons, labels and columns of the open dialog, the message
// box's button) in Russian, like the window's own texts, whatever the user's locale.

// Installs Qt's Russian translations into the running application. False when they
// are not installed; the dialogs then keep Qt's English texts.
bool LoadQtTranslations();

}  // namespace fif::vellisk
