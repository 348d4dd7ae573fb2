#pragma once
// Reading and decoding a file on a thread of its own while the window's thread keeps
// painting: the window stays drawn and answers the window manager, but takes no input,
// so nothing can start a second load before the first one ends.
#include <QByteArray>

#include "decoder/decoder.h"

namespace fif::vellisk {

// Runs LoadFile for `path` (in the file system's encoding) on a worker thread and
// waits for it in an event loop that handles everything but user input (key presses,
// clicks and the window manager's close request stay queued until it returns), with
// the busy cursor shown. On Ok, *out receives the image.
DecodeStatus LoadOffThread(const QByteArray& path, DibImage** out);

}  // namespace fif::vellisk
