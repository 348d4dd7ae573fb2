// The decoding of a file image held in memory: header and stream checked, the records
// of all planes parsed and validated once, and only then the planes allocated and
// rebuilt, by the record list or by the re-parsing reference.

#include "decoder/decode_block.h"
#include "decoder/decoder.h"
#include "decoder/image.h"
#include "decoder/list_decoder.h"
#include "decoder/records.h"
#include "decoder/smooth_edges.h"
#include "decoder/stream_image.h"
#include "format/format.h"
#include "platform/heap.h"

namespace fif {

namespace {

// The three planes (red, green, blue) and the work image, released together.
struct PlaneBuffers {
  std::uint8_t* at[4] = {};

  ~PlaneBuffers() {
    for (std::uint8_t* b : at)
      if (b != nullptr) platform::HeapRelease(b);
  }
  bool Allocate(std::size_t samples) {
    for (std::uint8_t*& b : at)
      if ((b = static_cast<std::uint8_t*>(platform::TryHeapAllocate(samples))) == nullptr)
        return false;
    return true;
  }
};

// The decoder's views of the stream and the images end with the decoding.
struct ViewsEnd {
  FifDecoder& d;
  ~ViewsEnd() {
    d.stream = nullptr;
    d.streamWords = 0;
    d.source = nullptr;
  }
};

DecodeStatus Fail(FifDecoder& d, DecodeStatus status, const fif::Fault& fault) {
  d.fault = fault;
  return status;
}

void Describe(FifDecoder& d, const fif::StreamImage& s) {
  d.width = s.header.width;
  d.height = s.header.height;
  d.range = s.header.range;
  d.reserved = s.header.reserved;
  d.domainStep = s.header.domainStep;
  d.streamLength = s.header.streamLength;
  d.domainCols = s.grid.domainCols;
  d.domainRows = s.grid.domainRows;
  d.colBits = s.grid.colBits;
  d.rowBits = s.grid.rowBits;
  d.stream = s.words.data();
  d.streamWords = s.words.size();
  d.streamBits = s.streamBits;
}

// The picture at the scale within the reader's limits: the planes' samples as for a
// coded picture, and the bitmap's 16-bit sides.
const char* ScaleFault(const DecodeOptions& options, const fif::Header& h) {
  const std::uint64_t k = options.scale;
  if (k < 1 || k > kMaxDecodeScale) return "scale outside 1 to 16";
  if ((k != 1 || options.smoothEdges) && options.method != DecodeMethod::RecordList)
    return "the re-parsing reference decodes at scale 1 only, without smoothing";
  const std::uint64_t width = k * h.width, height = k * h.height;
  if (width * height > fif::kMaxSamples)
    return "picture at this scale larger than 2^26 samples per plane";
  if (width > 0xFFFF || height > 0xFFFF)
    return "picture at this scale wider or taller than 65535 pixels";
  return nullptr;
}

// The rest of a decoding once the stream is loaded (`status` is how that went).
DecodeStatus DecodeLoaded(FifDecoder& d, DecodeStatus status, const fif::StreamImage& stream,
                          fif::Fault fault, DibImage** out) {
  ViewsEnd viewsEnd{d};
  if (status != DecodeStatus::Ok) return Fail(d, status, fault);
  Describe(d, stream);
  if (const char* what = ScaleFault(d.options, stream.header))
    return Fail(d, DecodeStatus::BadScale, {what, kNoFaultBit});

  const bool byList = d.options.method == DecodeMethod::RecordList;
  fif::RecordList records;
  status = fif::ParseRecords(stream, byList ? &records : nullptr, &fault);
  if (status != DecodeStatus::Ok) return Fail(d, status, fault);

  const unsigned k = d.options.scale;
  const auto width = static_cast<std::uint16_t>(k * d.width);
  const auto height = static_cast<std::uint16_t>(k * d.height);
  PlaneBuffers planes;
  if (!planes.Allocate(std::size_t{width} * height))
    return Fail(d, DecodeStatus::NoMemory, {"out of memory", kNoFaultBit});
  for (int p = 0; p < 3; ++p) {
    if (byList) {
      fif::DecodePlaneFromList(records.planes[p], planes.at[p], planes.at[3], width, height,
                               d.options.passes, k);
      if (d.options.smoothEdges)
        fif::SmoothLeafEdges(records.planes[p], planes.at[p], planes.at[3], width, height, k);
    } else if (!fif::DecodePlaneReparse(d, planes.at[p], planes.at[3])) {
      return Fail(d, DecodeStatus::BadFormat, {"faulty record met while decoding", d.bitPos});
    }
  }
  *out = fif::BuildImage(planes.at[0], planes.at[1], planes.at[2], width, height);
  if (*out == nullptr) return Fail(d, DecodeStatus::NoMemory, {"out of memory", kNoFaultBit});
  return DecodeStatus::Ok;
}

void Start(FifDecoder& d, DibImage** out) {
  *out = nullptr;
  d.bitPos = 0;
  d.fault = Fault{};
}

}  // namespace

DecodeStatus Decode(FifDecoder& d, const std::uint8_t* file, std::size_t size, DibImage** out) {
  Start(d, out);
  fif::Fault fault;
  fif::StreamImage stream;
  const DecodeStatus status = fif::LoadStream(file, size, &stream, &fault);
  return DecodeLoaded(d, status, stream, fault, out);
}

DecodeStatus Decode(FifDecoder& d, FileImage* file, DibImage** out) {
  Start(d, out);
  fif::Fault fault;
  fif::StreamImage stream;
  const DecodeStatus status = fif::LoadStream(file, &stream, &fault);
  return DecodeLoaded(d, status, stream, fault, out);
}

DecodeStatus DecodeBytes(const std::uint8_t* file, std::size_t size, const DecodeOptions& options,
                         DibImage** out) {
  FifDecoder decoder;
  decoder.options = options;
  return Decode(decoder, file, size, out);
}

const char* DecodeMessage(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::Ok:
      return "";
    case DecodeStatus::BadVersion:
      return "Формат не поддерживаеться ";
    case DecodeStatus::BadMagic:
    case DecodeStatus::BadFormat:
      return "Формат не поддерживаеться";
    case DecodeStatus::NoMemory:
      return "Недостаточно памяти";
    case DecodeStatus::CannotOpen:
      return "Не удалось открыть файл";
    case DecodeStatus::BadScale:
      return "the picture cannot be decoded at this scale";
  }
  return "Формат не поддерживаеться";
}

}  // namespace fif
