#pragma once
#include <windows.h>

#include "decoder/decoder.h"

namespace fif::vellisk {

// Draws the picture at its own size with its top-left corner at the top-left of the
// device context; what does not fit is cut off, nothing is scaled.
void PaintImage(HDC dc, const DibImage& image);

}  // namespace fif::vellisk
