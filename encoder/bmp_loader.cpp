#include "encoder/bmp_loader.h"

#include <cstring>

#include "encoder/messages.h"
#include "encoder/picture.h"
#include "format/byte_order.h"
#include "format/format.h"
#include "platform/file.h"
#include "platform/heap.h"
#include "platform/message.h"

namespace fif {

namespace {

// Offsets of the bitmap header fields the loader reads; all little-endian.
constexpr std::uint32_t kPixelOffsetAt = 10;  // u32
constexpr std::uint32_t kWidthAt = 18;        // i32, low 16 bits used
constexpr std::uint32_t kHeightAt = 22;       // i32, low 16 bits used
constexpr std::uint32_t kBitCountAt = 28;     // u16, must be 24
constexpr std::uint32_t kPaletteUsedAt = 46;  // u32, read; the pixel array is read regardless

// Positions and reads exactly `size` bytes; false when the header ends first.
bool ReadAt(platform::File* file, std::uint32_t offset, std::uint8_t* out, std::uint32_t size) {
  std::uint32_t got = 0;
  return platform::SeekFromStart(file, offset) && platform::ReadBytes(file, out, size, &got) &&
         got == size;
}

bool Refuse(platform::File* file, const char* message) {
  platform::ShowMessage(text::kLoadCaption, message);
  platform::Close(file);
  return false;
}

}  // namespace

bool LoadBmp(const char* path, Picture& picture) {
  platform::File* file = platform::OpenForReading(path);
  if (file == nullptr) {
    platform::ShowMessage(text::kLoadCaption, text::kCannotOpen);
    return false;
  }
  std::uint8_t sig[2] = {0, 0};
  std::uint32_t got = 0;
  if (!platform::ReadBytes(file, sig, 2, &got)) return Refuse(file, text::kCannotRead);
  if (got < 2 || sig[0] != 'B' || sig[1] != 'M') return Refuse(file, text::kNotBmp);

  // Every header read must arrive whole: a header that ends before offset 50 is refused
  // rather than read from whatever the buffers held.
  std::uint8_t field[8];
  if (!ReadAt(file, kPixelOffsetAt, field, 4)) return Refuse(file, text::kBrokenFile);
  const std::uint32_t pixelOffset = LoadLe32(field);
  if (!ReadAt(file, kWidthAt, field, 8)) return Refuse(file, text::kBrokenFile);
  const std::uint32_t widthField = LoadLe32(field);
  const std::uint32_t heightField = LoadLe32(field + 4);
  if (!ReadAt(file, kBitCountAt, field, 2)) return Refuse(file, text::kBrokenFile);
  if ((field[0] | (field[1] << 8)) != 24) return Refuse(file, text::kNotTrueColor);
  if (!ReadAt(file, kBitCountAt + 2, field, 4)) return Refuse(file, text::kBrokenFile);
  if (LoadLe32(field) != 0) return Refuse(file, text::kCompressed);
  if (!ReadAt(file, kPaletteUsedAt, field, 4)) return Refuse(file, text::kBrokenFile);

  // The 16-bit size fields cannot describe a negative (top-down) height or a size of
  // 65536 or more; planes need a width that fits a signed 16-bit stride; and the
  // picture must stay within the codec's sample cap.
  const auto width = static_cast<std::int32_t>(widthField);
  const auto height = static_cast<std::int32_t>(heightField);
  if (width < 0 || height < 0 || width > static_cast<std::int32_t>(fif::kMaxWidth) ||
      height > static_cast<std::int32_t>(fif::kMaxHeight) ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > fif::kMaxSamples)
    return Refuse(file, text::kBrokenFile);

  picture.bmpWidth = static_cast<std::uint16_t>(width);
  picture.bmpHeight = static_cast<std::uint16_t>(height);
  picture.rowPadding = static_cast<std::uint8_t>((4 - (3 * picture.bmpWidth) % 4) % 4);
  const std::uint32_t bytes =
      (3u * picture.bmpWidth + picture.rowPadding) * static_cast<std::uint32_t>(picture.bmpHeight);

  auto* pixels = static_cast<std::uint8_t*>(platform::TryHeapAllocate(bytes));
  if (pixels == nullptr) return Refuse(file, text::kBrokenFile);
  got = 0;
  bool complete = platform::SeekFromStart(file, pixelOffset) &&
                  platform::ReadBytes(file, pixels, bytes, &got) && got == bytes;
  if (!complete) {
    std::memset(pixels + got, 0, bytes - got);
    platform::ShowMessage(text::kLoadCaption, text::kBrokenFile);
  }
  platform::Close(file);
  picture.pixels = pixels;
  picture.pixelBytes = bytes;
  return true;
}

}  // namespace fif
