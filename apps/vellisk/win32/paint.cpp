#include "apps/vellisk/win32/paint.h"

namespace fif::vellisk {

static_assert(sizeof(BITMAPINFOHEADER) == 40, "the 40-byte header, no colour table follows");

void PaintImage(HDC dc, const DibImage& image) {
  // The decoder's rows are already what a bottom-up 24-bit DIB needs: blue, green, red,
  // padded to 4 bytes. A positive height says the first row is the bottom one.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = image.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, 0, 0, image.width, image.height, 0, 0, 0, image.height, image.pixels, &info,
                    DIB_RGB_COLORS);
}

}  // namespace fif::vellisk
