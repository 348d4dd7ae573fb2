// fif_decode_*: the decoder's bitmap, at a chosen size where one is asked for, delivered
// in the layout the caller asks for.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "decoder/stream_image.h"
#include "libfif/api.h"
#include "libfif/resample.h"
#include "libfif/status.h"

namespace fif::api {
namespace {

// The refusal texts in DecodeInto spell out this limit and the next as numbers, so both places
// must change together.
constexpr unsigned kMaxPasses = 1000;
constexpr unsigned kMaxScale = 16;

// The two fields come from the caller's memory and can hold values outside the enumerators. Copy
// treats whatever is not RGB8 as BGR and whatever is not bottom-up as top-down, so unknown values
// have to be refused before it.
bool Layout(const fif_image& image) {
  return (image.format == FIF_RGB8 || image.format == FIF_BGR8) &&
         (image.orientation == FIF_TOP_DOWN || image.orientation == FIF_BOTTOM_UP);
}

// Copies bottom-up BGR rows into `out`, whose pixels and stride are set.
void Copy(const PixelRows& from, const fif_image& out) {
  const bool swap = out.format == FIF_RGB8;
  for (std::size_t row = 0; row < from.height; ++row) {
    // The source starts with the bottom row. For a top-down output of height 3, rows 0, 1, 2 are
    // read from 2, 1, 0.
    const std::size_t at = out.orientation == FIF_BOTTOM_UP ? row : from.height - 1 - row;
    const std::uint8_t* src = from.rows + at * from.stride;
    // Only three bytes per pixel are written, so padding between the caller's rows keeps its
    // content.
    std::uint8_t* dst = out.pixels + row * out.stride;
    for (std::size_t x = 0; x < from.width; ++x, src += 3, dst += 3) {
      dst[0] = swap ? src[2] : src[0];
      dst[1] = src[1];
      dst[2] = swap ? src[0] : src[2];
    }
  }
}

// Works on a copy of the caller's struct and stores it back only after the pixels are written, so
// a failed call never leaves a new pointer in it. With null pixels the memory is allocated here
// and then belongs to the caller, who releases it with fif_free.
fif_status Deliver(const PixelRows& picture, fif_image* image, fif_fault* fault) {
  fif_image out = *image;
  out.width = picture.width;
  out.height = picture.height;
  const std::size_t packed = std::size_t{3} * picture.width;
  // The last row needs no padding: width 5, height 4 and stride 16 take 16 * 3 + 15 = 63 bytes,
  // not 64.
  auto span = [&](std::size_t stride) {
    return picture.height == 0 ? 0 : stride * (picture.height - 1u) + packed;
  };
  if (out.pixels == nullptr) {
    // When allocating, a stride that is too short, zero included, is raised to the packed one, and
    // a longer one is kept.
    if (out.stride < packed) out.stride = packed;
    const std::size_t bytes = span(out.stride);
    // malloc(0) may return null, which would look like a lack of memory, so an empty picture asks
    // for one byte.
    out.pixels = static_cast<std::uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes));
    if (out.pixels == nullptr) return fif::api::Report(fault, FIF_NO_MEMORY, "out of memory");
    out.capacity = bytes;
  } else {
    // In a caller's buffer only zero stands for packed rows. Another stride that is too short is
    // refused, because the caller has laid out its memory by it.
    if (out.stride == 0) out.stride = packed;
    if (out.stride < packed || out.capacity < span(out.stride)) {
      // The needed size is given back even on this refusal, so the caller can allocate enough and
      // call again.
      image->width = picture.width;
      image->height = picture.height;
      return fif::api::Report(fault, FIF_BUFFER_TOO_SMALL,
                              "the pixel buffer cannot hold the picture at this stride");
    }
  }
  Copy(picture, out);
  *image = out;
  return fif::api::Ok(fault);
}

std::string SizeText(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// A chosen output size: what was not given follows the coded picture's proportions, and
// the maps run at the smallest whole scale whose picture is at least that large both
// ways; the reduction is then made from that picture.
struct Target {
  std::uint32_t width = 0, height = 0;
  unsigned scale = 1;
};

// Expects at least one asked side and both coded sides to be non-zero, since the coded sides are
// divisors. DecodeInto checks this first.
Target TargetFor(std::uint32_t width, std::uint32_t height, const Header& h) {
  auto other = [](std::uint32_t side, std::uint32_t from, std::uint32_t to) {
    // Adding half the divisor rounds to nearest: width 100 of a coded 64x48 gives (100 * 48 + 32)
    // / 64 = 75. The clamp keeps a very thin picture from getting a side of 0.
    const std::uint64_t v = (std::uint64_t{side} * to + from / 2) / from;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(v, 1, 0xFFFF));
  };
  Target t{width, height, 1};
  if (t.height == 0) t.height = other(t.width, h.width, h.height);
  if (t.width == 0) t.width = other(t.height, h.height, h.width);
  // Both divisions round up and the larger wins. For 100x75 from 64x48 they give 2 and 2, so the
  // maps run at 128x96. A target smaller than the coded picture gives 1.
  t.scale = std::max((t.width + h.width - 1u) / h.width, (t.height + h.height - 1u) / h.height);
  return t;
}

// A file to decode: its header bytes (for a chosen size) and the decoding itself.
struct Source {
  const std::uint8_t* head;
  std::size_t headSize;
  // `decode(decoder, &bitmap)` runs the decoder on the file, from memory or as read.
  DecodeStatus (*decode)(void* file, FifDecoder& decoder, DibImage** out);
  // Untyped, so it must match `decode`: FromMemory casts it to a pointer and size pair, FromFile
  // to a FileImage.
  void* file;
};

fif_status DecodeInto(const Source& source, const fif_decode_options* given, fif_image* image,
                      fif_fault* fault) {
  fif_decode_options options;
  fif_decode_options_init(&options);
  // The third argument is the shortest struct accepted: one that ends before smooth_edges is valid
  // and leaves that option at its default of zero.
  if (!fif::api::ReadOptions(given, &options, offsetof(fif_decode_options, smooth_edges)) ||
      !fif::api::Sized(image))
    return fif::api::Report(fault, FIF_INVALID_ARGUMENT,
                            "fif_decode_options or fif_image of an unknown size");
  if (!Layout(*image))
    return fif::api::Report(fault, FIF_INVALID_ARGUMENT, "unknown pixel format or orientation");
  if (options.passes > kMaxPasses)
    return fif::api::Report(fault, FIF_INVALID_ARGUMENT, "passes above 1000");
  if (options.scale < 1 || options.scale > kMaxScale)
    return fif::api::Report(fault, FIF_INVALID_ARGUMENT, "scale outside 1..16");
  const bool sized = options.width != 0 || options.height != 0;
  if (sized && options.scale != 1)
    return fif::api::Report(fault, FIF_INVALID_ARGUMENT,
                            "a scale goes with the natural size only (width and height 0)");
  if (options.width > 0xFFFF || options.height > 0xFFFF)
    return fif::api::Report(fault, FIF_INVALID_ARGUMENT, "width or height above 65535");
  // The callback is asked twice, at fraction 0 before the decoding and at 1 after it. Cancelling
  // at either point leaves the caller's image as it was.
  fif_progress progress{sizeof(fif_progress), 0.0, 0, 0, 0, 0, ""};
  if (options.progress != nullptr && options.progress(&progress, options.user) != 0)
    return fif::api::Report(fault, FIF_CANCELLED, "cancelled");

  Target target;
  Header h;
  Fault why;
  // A header the decoder refuses is decoded as it is, for the decoder's own fault.
  const bool known = CheckHeader(source.head, source.headSize, &h, &why) == DecodeStatus::Ok;
  if (sized && known) {
    if (h.width == 0 || h.height == 0)
      return fif::api::Report(fault, FIF_INVALID_ARGUMENT,
                              "an empty picture cannot be brought to a size");
    // Checked again after the derivation, because a size within 65535 can still need too large a
    // scale: width 1100 from a coded 64 needs (1100 + 63) / 64 = 18.
    target = TargetFor(options.width, options.height, h);
    if (target.scale > kMaxScale)
      return fif::api::Report(fault, FIF_TOO_LARGE,
                              (SizeText(target.width, target.height) +
                               " is more than 16 times the coded " + SizeText(h.width, h.height))
                                  .c_str());
  }
  FifDecoder decoder;
  decoder.options.passes = options.passes;
  // A sized request with an unreadable header falls back to options.scale, which the checks above
  // have already held to 1.
  decoder.options.scale = sized && known ? target.scale : options.scale;
  decoder.options.smoothEdges = options.smooth_edges != 0;
  DibImage* decoded = nullptr;
  const DecodeStatus status = source.decode(source.file, decoder, &decoded);
  // Takes over the bitmap at once, so each return below releases it.
  OwnedImage dib(decoded);
  // The message needs the coded size, so this branch requires a header that was read. Without one
  // the decoder's own fault is passed on.
  if (status == DecodeStatus::BadScale && known) {
    const unsigned k = decoder.options.scale;
    const std::string text = "scale " + std::to_string(k) + " would give a " +
                             SizeText(std::uint64_t{k} * h.width, std::uint64_t{k} * h.height) +
                             " picture: " + decoder.fault.what;
    return fif::api::Report(fault, FIF_TOO_LARGE, text.c_str());
  }
  if (status != DecodeStatus::Ok) return fif::api::Refuse(fault, status, decoder.fault);
  progress.fraction = 1.0;
  if (options.progress != nullptr && options.progress(&progress, options.user) != 0)
    return fif::api::Report(fault, FIF_CANCELLED, "cancelled");
  // Only a view into the bitmap, so `dib` must stay alive until Resample has built its own rows.
  PixelRows picture{dib->width, dib->height, dib->pixels, dib->Stride()};
  if (!sized || (target.width == picture.width && target.height == picture.height))
    return Deliver(picture, image, fault);
  // The size of a whole scale is that scale's picture untouched; any other is reduced.
  const std::vector<std::uint8_t> reduced = Resample(picture, target.width, target.height);
  dib.reset();  // before the delivered copy: the two are never held at once
  // The reduced rows are packed, and Deliver reads them as bottom-up BGR like the decoder's
  // bitmap.
  return Deliver({target.width, target.height, reduced.data(), std::size_t{3} * target.width},
                 image, fault);
}

DecodeStatus FromMemory(void* file, FifDecoder& decoder, DibImage** out) {
  const auto* span = static_cast<const std::pair<const std::uint8_t*, std::size_t>*>(file);
  return Decode(decoder, span->first, span->second, out);
}

DecodeStatus FromFile(void* file, FifDecoder& decoder, DibImage** out) {
  return Decode(decoder, static_cast<FileImage*>(file), out);
}

}  // namespace
}  // namespace fif::api

extern "C" {

fif_status fif_decode_memory(const void* data, size_t bytes, const fif_decode_options* options,
                             fif_image* image, fif_fault* fault) {
  return fif::api::Guarded(fault, [&] {
    // Null with zero bytes is let through, so empty input is refused by the decoder for its
    // content and not as a bad argument.
    if (data == nullptr && bytes != 0)
      return fif::api::Report(fault, FIF_INVALID_ARGUMENT, "no data");
    // Lives in this lambda because Source keeps a bare pointer to it while DecodeInto runs.
    std::pair<const std::uint8_t*, std::size_t> span{static_cast<const std::uint8_t*>(data), bytes};
    return fif::api::DecodeInto({span.first, bytes, fif::api::FromMemory, &span}, options, image,
                                fault);
  });
}

fif_status fif_decode_file(const char* path, const fif_decode_options* options, fif_image* image,
                           fif_fault* fault) {
  return fif::api::Guarded(fault, [&] {
    if (path == nullptr) return fif::api::Report(fault, FIF_INVALID_ARGUMENT, "no path");
    // The stream is read straight into the decoder's words: the file is held once.
    fif::FileImage file;
    // ReadFile is given the fault, so its status is returned without another report.
    if (const fif_status s = fif::api::ReadFile(path, &file, fault); s != FIF_OK) return s;
    return fif::api::DecodeInto({file.head, file.headSize, fif::api::FromFile, &file}, options,
                                image, fault);
  });
}

}  // extern "C"
