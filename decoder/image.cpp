/*
 * Makes and frees bitmaps on the platform heap, with the record and its pixels as two separate
 * blocks that ReleaseImage gives back together.
 */
#include "decoder/image.h"

#include <cstring>
#include <new>

#include "platform/heap.h"

namespace fif {

void ReleaseImage(DibImage* image) {
  if (image == nullptr) return;
  if (image->pixels != nullptr) platform::HeapRelease(image->pixels);
  // Placement new built the record, so its destructor is called by hand before the memory goes
  // back.
  image->~DibImage();
  platform::HeapRelease(image);
}

DibImage* BuildImage(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
                     std::uint16_t width, std::uint16_t height) {
  void* record = platform::TryHeapAllocate(sizeof(DibImage));
  if (record == nullptr) return nullptr;
  auto* image = new (record) DibImage;
  image->width = width;
  image->height = height;
  // 3 x width + width % 4 is a multiple of 4: width 5 gives 15 + 1 = 16.
  image->rowFill = static_cast<std::uint8_t>(width % 4);
  const std::size_t stride = image->Stride();
  image->pixels = static_cast<std::uint8_t*>(platform::TryHeapAllocate(stride * height));
  if (image->pixels == nullptr) {
    // The pixel pointer is null here, so this frees the record alone.
    ReleaseImage(image);
    return nullptr;
  }
  std::size_t sample = 0;
  for (unsigned y = 0; y < height; ++y) {
    std::uint8_t* out = image->pixels + stride * y;
    for (unsigned x = 0; x < width; ++x, ++sample) {
      *out++ = blue[sample];
      *out++ = green[sample];
      *out++ = red[sample];
    }
    std::memset(out, 0, image->rowFill);
  }
  return image;
}

}  // namespace fif
