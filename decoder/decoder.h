#pragma once
// The decoder: a compressed file in, a bottom-up 24-bit bitmap out. Every plane starts
// white and the plane's records are applied ten times, each pass reading its domains
// from the image the previous pass made.
//
// The core (DecodeBytes) does no I/O and reports through its result. DecodeFile is
// the front ends' entry: it reads the file and shows the failure messages through the
// platform's message box.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "format/status.h"

namespace fif {

// Bottom-up device-independent bitmap: row k of `pixels` is plane row k, which is the
// bottom row on screen for k = 0. Each pixel is blue, green, red; every row is padded
// with `rowFill` = width % 4 bytes to a multiple of 4 bytes. Owned by whoever holds it
// once returned; release with ReleaseImage.
struct DibImage {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t rowFill = 0;
  std::uint8_t* pixels = nullptr;

  std::size_t Stride() const { return 3u * width + rowFill; }
};

void ReleaseImage(DibImage* image);

// A decoded image that releases itself.
struct ImageRelease {
  void operator()(DibImage* image) const { ReleaseImage(image); }
};
using OwnedImage = std::unique_ptr<DibImage, ImageRelease>;

enum class DecodeStatus {
  Ok,
  BadMagic,    // "Формат не поддерживаеться"
  BadVersion,  // "Формат не поддерживаеться " (with the blank)
  BadFormat,   // any other malformed file; refused with the message without the blank
  NoMemory,    // "Недостаточно памяти"
  BadScale,    // a scale outside 1..kMaxDecodeScale, or a picture too large at it
  CannotOpen,  // "Не удалось открыть файл" (DecodeFile only)
};

enum class DecodeMethod {
  RecordList,  // parse each plane once into a compact list, apply it every pass
  Reparse,     // the reference: parse the stream again on every pass
};

// Decoding at a scale ("fractal zoom"): the maps of a file run at K times the coded
// size. K = 1 is the coded picture.
inline constexpr unsigned kMaxDecodeScale = 16;

struct DecodeOptions {
  unsigned passes = 10;
  DecodeMethod method = DecodeMethod::RecordList;
  // 1 to kMaxDecodeScale; above 1 only with the record list. The picture at the scale
  // must stay within the reader's limits: 2^26 samples per plane and 65535 pixels a
  // side (the bitmap's sides are 16-bit), else the file is refused with BadScale.
  unsigned scale = 1;
  // Softens the seams between blocks after the last pass (decoder/smooth_edges.h), for
  // pictures decoded at a scale; record list only. Off: the picture the maps make.
  bool smoothEdges = false;
};

// The state of one decoding; a fresh one per file, bit position 0.
struct FifDecoder {
  std::uint32_t bitPos = 0;
  DecodeOptions options;

  // Header and derived values of the file being decoded, and views of the buffers the
  // decoding owns while it runs; the reference path (DecodeBlock) reads them.
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t range = 0;
  std::uint16_t reserved = 0;
  std::uint8_t domainStep = 0;
  std::uint32_t streamLength = 0;
  std::int32_t domainCols = 0;
  std::int32_t domainRows = 0;
  std::uint8_t colBits = 0;
  std::uint8_t rowBits = 0;
  const std::uint16_t* stream = nullptr;  // the stream's words, zero tail included
  std::size_t streamWords = 0;
  std::uint64_t streamBits = 0;          // 16 x ceil(N / 2): where records must end
  const std::uint8_t* source = nullptr;  // the previous pass's image of the current plane

  // Why the last decoding failed, in English for tools and logs (what is null after
  // success), and the bit position where the faulty record starts (kNoFaultBit when the
  // fault is not in a record).
  Fault fault;
};

// Decodes a whole file image. On Ok, *out receives a new image owned by the caller.
DecodeStatus DecodeBytes(const std::uint8_t* file, std::size_t size, const DecodeOptions& options,
                         DibImage** out);

// The same with the caller's decoder, which keeps the header values and the fault.
DecodeStatus Decode(FifDecoder& decoder, const std::uint8_t* file, std::size_t size,
                    DibImage** out);

// The same for a file read by ReadFifFile into a FileImage, whose words the decoding
// takes over.
struct FileImage;
DecodeStatus Decode(FifDecoder& decoder, FileImage* file, DibImage** out);

// Reads and decodes the file at `path`. Returns nullptr after a failure, which has been
// reported with the caption "Загрузка файла". Only a regular file is read: a FIFO or a
// device, which could keep the reader waiting for ever, is refused at once as a file
// that cannot be opened.
DibImage* DecodeFile(FifDecoder& decoder, const char* path);

// DecodeFile in two halves, for a window that decodes off its own thread and shows the
// message on it: LoadFile reads and decodes without reporting (on Ok, *out receives the
// image), ReportLoadFailure shows the message DecodeFile would show for `status`.
DecodeStatus LoadFile(FifDecoder& decoder, const char* path, DibImage** out);
void ReportLoadFailure(DecodeStatus status);

// The message text for a failed status (UTF-8), as DecodeFile shows it.
const char* DecodeMessage(DecodeStatus status);

}  // namespace fif
