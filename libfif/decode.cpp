// fif_decode_*: the decoder's bitmap delivered in the layout the caller asks for.
#include <cstddef>
#include <cstdlib>

#include "libfif/api.h"
#include "libfif/status.h"

namespace fif::api {
namespace {

constexpr unsigned kMaxPasses = 1000;

struct ImageEnd {
  DibImage* image = nullptr;
  ~ImageEnd() { ReleaseImage(image); }
};

bool Layout(const fif_image& image) {
  return (image.format == FIF_RGB8 || image.format == FIF_BGR8) &&
         (image.orientation == FIF_TOP_DOWN || image.orientation == FIF_BOTTOM_UP);
}

// Copies the bottom-up BGR bitmap into `out`, whose pixels and stride are set.
void Copy(const DibImage& dib, const fif_image& out) {
  const bool swap = out.format == FIF_RGB8;
  for (std::size_t row = 0; row < dib.height; ++row) {
    const std::size_t from = out.orientation == FIF_BOTTOM_UP ? row : dib.height - 1 - row;
    const std::uint8_t* src = dib.pixels + from * dib.Stride();
    std::uint8_t* dst = out.pixels + row * out.stride;
    for (std::size_t x = 0; x < dib.width; ++x, src += 3, dst += 3) {
      dst[0] = swap ? src[2] : src[0];
      dst[1] = src[1];
      dst[2] = swap ? src[0] : src[2];
    }
  }
}

fif_status Deliver(const DibImage& dib, fif_image* image, fif_fault* fault) {
  fif_image out = *image;
  out.width = dib.width;
  out.height = dib.height;
  const std::size_t packed = std::size_t{3} * dib.width;
  auto span = [&](std::size_t stride) {
    return dib.height == 0 ? 0 : stride * (dib.height - 1u) + packed;
  };
  if (out.pixels == nullptr) {
    if (out.stride < packed) out.stride = packed;
    const std::size_t bytes = span(out.stride);
    out.pixels = static_cast<std::uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes));
    if (out.pixels == nullptr) return fif::api::Report(fault, FIF_NO_MEMORY, "out of memory");
    out.capacity = bytes;
  } else {
    if (out.stride == 0) out.stride = packed;
    if (out.stride < packed || out.capacity < span(out.stride)) {
      image->width = dib.width;
      image->height = dib.height;
      return fif::api::Report(fault, FIF_BUFFER_TOO_SMALL,
                              "the pixel buffer cannot hold the picture at this stride");
    }
  }
  Copy(dib, out);
  *image = out;
  return fif::api::Ok(fault);
}

// `decode(decoder, &bitmap)` runs the decoder on the file, from memory or as read.
template <typename Run>
fif_status DecodeInto(Run decode, const fif_decode_options* given, fif_image* image,
                      fif_fault* fault) {
  fif_decode_options options;
  fif_decode_options_init(&options);
  if (!fif::api::ReadOptions(given, &options, offsetof(fif_decode_options, smooth_edges)) ||
      !fif::api::Sized(image))
    return fif::api::Report(fault, FIF_INVALID_ARGUMENT,
                            "fif_decode_options or fif_image of an unknown size");
  if (!Layout(*image))
    return fif::api::Report(fault, FIF_INVALID_ARGUMENT, "unknown pixel format or orientation");
  if (options.passes > kMaxPasses)
    return fif::api::Report(fault, FIF_INVALID_ARGUMENT, "passes above 1000");
  if (options.scale < 1 || options.scale > 16)
    return fif::api::Report(fault, FIF_INVALID_ARGUMENT, "scale outside 1..16");
  if (options.width != 0 || options.height != 0)
    return fif::api::Report(fault, FIF_UNSUPPORTED, "decoding to a chosen size is not built yet");
  fif_progress progress{sizeof(fif_progress), 0.0, 0, 0, 0, 0, ""};
  if (options.progress != nullptr && options.progress(&progress, options.user) != 0)
    return fif::api::Report(fault, FIF_CANCELLED, "cancelled");

  FifDecoder decoder;
  decoder.options.passes = options.passes;
  decoder.options.scale = options.scale;
  decoder.options.smoothEdges = options.smooth_edges != 0;
  ImageEnd dib;
  const DecodeStatus status = decode(decoder, &dib.image);
  if (status != DecodeStatus::Ok)
    return fif::api::Refuse(fault, status, {decoder.fault, decoder.faultBit});
  progress.fraction = 1.0;
  if (options.progress != nullptr && options.progress(&progress, options.user) != 0)
    return fif::api::Report(fault, FIF_CANCELLED, "cancelled");
  return Deliver(*dib.image, image, fault);
}

}  // namespace
}  // namespace fif::api

extern "C" {

fif_status fif_decode_memory(const void* data, size_t bytes, const fif_decode_options* options,
                             fif_image* image, fif_fault* fault) {
  return fif::api::Guarded(fault, [&] {
    if (data == nullptr && bytes != 0)
      return fif::api::Report(fault, FIF_INVALID_ARGUMENT, "no data");
    auto decode = [&](fif::FifDecoder& decoder, fif::DibImage** out) {
      return fif::Decode(decoder, static_cast<const std::uint8_t*>(data), bytes, out);
    };
    return fif::api::DecodeInto(decode, options, image, fault);
  });
}

fif_status fif_decode_file(const char* path, const fif_decode_options* options, fif_image* image,
                           fif_fault* fault) {
  return fif::api::Guarded(fault, [&] {
    if (path == nullptr) return fif::api::Report(fault, FIF_INVALID_ARGUMENT, "no path");
    // The stream is read straight into the decoder's words: the file is held once.
    fif::FileImage file;
    if (const fif_status s = fif::api::ReadFile(path, &file, fault); s != FIF_OK) return s;
    auto decode = [&](fif::FifDecoder& decoder, fif::DibImage** out) {
      return fif::Decode(decoder, &file, out);
    };
    return fif::api::DecodeInto(decode, options, image, fault);
  });
}

}  // extern "C"
