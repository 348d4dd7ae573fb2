/*
 * Judges LoadBmp by reading the same header bytes independently and comparing the results.
 * CheckBmpLoad writes the input to a file, loads it with Capture collecting the messages, and
 * branches on the result: 0 must be a justified refusal, 1 a picture that matches the bytes. The
 * messages live in one shared list, cleared before each load, so checks must run one at a time.
 */
#include "fuzz/bmp_oracle.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "encoder/bmp_loader.h"
#include "encoder/picture.h"
#include "format/format.h"
#include "fuzz/input_file.h"
#include "platform/message.h"

namespace fif::fuzz {
namespace {

std::vector<std::string> shown;
void Capture(const char* caption, const char* text) {
  shown.push_back(std::string(caption) + "|" + text);
}

std::uint32_t Le(const std::uint8_t* data, std::size_t size, std::size_t at, unsigned bytes) {
  std::uint32_t v = 0;
  // Little-endian, with bytes past the end read as zero: if only a first byte FF lies in range,
  // the field is 255.
  for (unsigned i = 0; i < bytes; ++i)
    if (at + i < size) v |= static_cast<std::uint32_t>(data[at + i]) << (8 * i);
  return v;
}

const char* const kRefusals[] = {
    "Загрузка файла|Это не BMP!!!",
    "Загрузка файла|Файл не являеться true color!!!",
    "Загрузка файла|Обнаружкено RLE-сжатие. Файл не может быть загружен.",
    "Загрузка файла|Нарушен формат файла.",
};
// This text appears among the refusals too; a loaded picture shows it when its pixel array is cut.
const char kShort[] = "Загрузка файла|Нарушен формат файла.";

std::string Refused(const Picture& picture) {
  if (shown.size() != 1) return "refused with " + std::to_string(shown.size()) + " messages";
  bool known = false;
  for (const char* r : kRefusals) known = known || shown[0] == r;
  if (!known) return "refused with an unexpected message: " + shown[0];
  if (picture.pixels != nullptr) return "refused but left pixels";
  return "";
}

std::string Loaded(const std::uint8_t* data, std::size_t size, const Picture& picture) {
  const std::uint32_t w = Le(data, size, 18, 4), h = Le(data, size, 22, 4);
  if (size < 50) return "loaded a file whose header ends at " + std::to_string(size);
  if (w > fif::kMaxWidth || h > fif::kMaxHeight ||
      static_cast<std::uint64_t>(w) * h > fif::kMaxSamples)
    return "loaded a picture beyond the limits";
  if (picture.bmpWidth != w || picture.bmpHeight != h) return "size fields differ from the header";
  // Padding brings a row to a multiple of 4 bytes: width 5 gives 15 + 1 = 16.
  if (picture.rowPadding != w % 4) return "wrong row padding";
  const std::uint64_t bytes = (3ull * w + w % 4) * h;
  if (picture.pixelBytes != bytes) return "wrong pixel array size";
  if (picture.pixels == nullptr) return "loaded without pixels";
  const std::uint64_t offset = Le(data, size, 10, 4);
  // An offset at or past the end supplies nothing, and testing that first keeps size - offset from
  // wrapping.
  const std::uint64_t present = offset >= size ? 0 : std::min<std::uint64_t>(bytes, size - offset);
  if (present > 0 && std::memcmp(picture.pixels, data + offset, present) != 0)
    return "pixel bytes differ from the file";
  for (std::uint64_t i = present; i < bytes; ++i)
    if (picture.pixels[i] != 0) return "a byte the file did not supply is not zero";
  // A 2 x 2 picture needs 16 bytes; a 60-byte file with offset 54 supplies 6, so 10 must be zero
  // and one message is due. An empty picture is never cut.
  const bool cut = present < bytes;
  if (shown.size() != (cut ? 1u : 0u) || (cut && shown[0] != kShort))
    return cut ? "a short pixel array was not reported" : "a complete file gave a message";
  return "";
}

// True when the header holds every field the loader reads and each is acceptable.
bool SoundHeader(const std::uint8_t* data, std::size_t size) {
  // The length test comes first so that the two magic bytes may be read.
  if (size < 50 || data[0] != 'B' || data[1] != 'M') return false;
  if (Le(data, size, 28, 2) != 24 || Le(data, size, 30, 4) != 0) return false;
  const std::uint32_t w = Le(data, size, 18, 4), h = Le(data, size, 22, 4);
  return w <= fif::kMaxWidth && h <= fif::kMaxHeight &&
         static_cast<std::uint64_t>(w) * h <= fif::kMaxSamples;
}

}  // namespace

std::string CheckBmpLoad(const std::uint8_t* data, std::size_t size, InputFile& file) {
  file.Write(data, size);
  shown.clear();
  const platform::MessageHandler previous = platform::SetMessageHandler(Capture);
  Picture picture;
  const int result = LoadBmp(file.Path(), picture);
  // Put back before any return below, so that Capture does not outlive the check.
  platform::SetMessageHandler(previous);
  if (result != 0 && result != 1) return "LoadBmp returned " + std::to_string(result);
  if (result == 0) {
    if (SoundHeader(data, size)) return "refused a file with a sound header";
    return Refused(picture);
  }
  return Loaded(data, size, picture);
}

}  // namespace fif::fuzz
