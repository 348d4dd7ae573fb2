/*
 * Runs one decode of a file held in memory and copies status, fault text and bitmap into a plain
 * value that outlives the decoder.
 */
#include "testing/decoded.h"

namespace fif::testing {

Decoded DecodeWith(const std::vector<std::uint8_t>& file, DecodeMethod method, unsigned passes) {
  DecodeOptions options;
  options.method = method;
  options.passes = passes;
  return DecodeWith(file, options);
}

Decoded DecodeWith(const std::vector<std::uint8_t>& file, const DecodeOptions& options) {
  FifDecoder decoder;
  decoder.options = options;
  DibImage* image = nullptr;
  Decoded out;
  out.status = Decode(decoder, file.data(), file.size(), &image);
  // Stays in scope until the return, past the copies below, which still read through image.
  const OwnedImage owned(image);
  if (decoder.fault.what != nullptr) out.fault = decoder.fault.what;
  if (image != nullptr) {
    out.width = image->width;
    out.height = image->height;
    out.rowFill = image->rowFill;
    out.pixels.assign(image->pixels, image->pixels + image->Stride() * image->height);
  }
  return out;
}

}  // namespace fif::testing
