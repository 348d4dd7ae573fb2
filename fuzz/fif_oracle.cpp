/*
 * Runs one input through both decoding methods and cross-checks them, judging the result against
 * what ReadHeader says of the same bytes. Equal statuses come first; then Accepted or Refused
 * examines the record-list result alone, and a pixel comparison carries that verdict over to the
 * reference. The file route, if asked for, is compared with the record-list result last. Captured
 * messages sit in one shared list, so checks that use a file must run one at a time.
 */
#include "fuzz/fif_oracle.h"

#include <cstring>
#include <vector>

#include "decoder/decoder.h"
#include "format/header.h"
#include "fuzz/input_file.h"
#include "platform/message.h"

namespace fif::fuzz {
namespace {

// Where the pixel reads go, so that they are not optimised away.
volatile unsigned pixelSum = 0;

// Owns its image and releases it on every return path; a copy would release the same image twice,
// so it is passed by pointer or reference.
struct Decoded {
  DecodeStatus status;
  DibImage* image = nullptr;
  ~Decoded() { ReleaseImage(image); }
};

void Decode(const std::uint8_t* data, std::size_t size, DecodeMethod method, unsigned passes,
            Decoded* d) {
  DecodeOptions options;
  options.method = method;
  options.passes = passes;
  d->status = DecodeBytes(data, size, options, &d->image);
}

std::string Refused(const std::uint8_t* data, std::size_t size, const Decoded& d) {
  if (d.image != nullptr) return "refused but gave an image";
  const char* message = DecodeMessage(d.status);
  if (message == nullptr || *message == '\0') return "refused without a message";
  // Fewer than two bytes count as a missing magic. The comparison works both ways: BadMagic with a
  // good magic fails, and so does another refusal without one.
  const bool magic = size >= 2 && data[0] == fif::kMagic[0] && data[1] == fif::kMagic[1];
  if ((d.status == DecodeStatus::BadMagic) != !magic) return "magic judged wrongly";
  fif::Header header;
  const bool versionRefused = fif::ReadHeader(data, size, &header) == fif::HeaderStatus::BadVersion;
  if ((d.status == DecodeStatus::BadVersion) != versionRefused) return "version judged wrongly";
  // Fails whatever size the header gives, so inputs must not ask for pictures too large to
  // allocate.
  if (d.status == DecodeStatus::NoMemory) return "out of memory on a small picture";
  return "";
}

std::string Accepted(const std::uint8_t* data, std::size_t size, const Decoded& d) {
  fif::Header header;
  if (fif::ReadHeader(data, size, &header) != fif::HeaderStatus::Ok)
    return "decoded a file whose header is refused";
  const DibImage& image = *d.image;
  if (image.width != header.width || image.height != header.height) return "image size differs";
  // Width 5 gives 15 colour bytes and 1 of fill, a row of 16.
  if (image.rowFill != header.width % 4) return "wrong row fill";
  const std::size_t bytes = image.Stride() * image.height;
  // An empty image may have no pixel array.
  if (bytes > 0 && image.pixels == nullptr) return "image without pixels";
  // Reading every byte lets the sanitizer catch a buffer shorter than the image.
  unsigned sum = 0;
  for (std::size_t i = 0; i < bytes; ++i) sum += image.pixels[i];
  pixelSum = sum;
  return "";
}

bool SamePixels(const DibImage& a, const DibImage& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (std::size_t row = 0; row < a.height; ++row) {
    const std::size_t at = row * a.Stride();
    // Compares the colour bytes only, so the fill at the end of a row may differ.
    if (std::memcmp(a.pixels + at, b.pixels + at, 3u * a.width) != 0) return false;
  }
  return true;
}

std::vector<std::string> shown;
void Capture(const char* caption, const char* text) {
  shown.push_back(std::string(caption) + "|" + text);
}

std::string ThroughFile(const std::uint8_t* data, std::size_t size, unsigned passes,
                        InputFile& file, const Decoded& bytes) {
  file.Write(data, size);
  shown.clear();
  const platform::MessageHandler previous = platform::SetMessageHandler(Capture);
  FifDecoder decoder;
  decoder.options.passes = passes;
  Decoded read{DecodeStatus::Ok, DecodeFile(decoder, file.Path())};
  // Restored before the checks, since each of them may return.
  platform::SetMessageHandler(previous);
  if (bytes.status == DecodeStatus::Ok) {
    if (read.image == nullptr) return "DecodeFile refused what DecodeBytes decoded";
    if (!shown.empty()) return "DecodeFile decoded with a message";
    return SamePixels(*read.image, *bytes.image) ? "" : "DecodeFile gave other pixels";
  }
  if (read.image != nullptr) return "DecodeFile decoded what DecodeBytes refused";
  // The status of the in-memory decode decides the text expected from the file route.
  const std::string expected = std::string("Загрузка файла|") + DecodeMessage(bytes.status);
  if (shown.size() != 1 || shown[0] != expected) return "DecodeFile's message differs";
  return "";
}

}  // namespace

std::string CheckFifDecode(const std::uint8_t* data, std::size_t size, unsigned passes,
                           InputFile* file) {
  Decoded list, reference;
  Decode(data, size, DecodeMethod::RecordList, passes, &list);
  Decode(data, size, DecodeMethod::Reparse, passes, &reference);
  if (list.status != reference.status) return "the two methods disagree on the status";
  const std::string verdict =
      list.status == DecodeStatus::Ok ? Accepted(data, size, list) : Refused(data, size, list);
  if (!verdict.empty()) return verdict;
  if (list.status == DecodeStatus::Ok && !SamePixels(*list.image, *reference.image))
    return "the two methods disagree on the pixels";
  return file == nullptr ? "" : ThroughFile(data, size, passes, *file, list);
}

}  // namespace fif::fuzz
