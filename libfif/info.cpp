// fif_info: the header and what follows from it, without decoding.
#include "decoder/fif_file.h"
#include "decoder/stream_image.h"
#include "libfif/api.h"
#include "libfif/status.h"

namespace fif::api {
namespace {

// bytes is the length of the whole file, but data may hold just its header, as when fif_info_file
// calls, so nothing past the header may be read here. The caller's struct is written only once the
// header has passed.
fif_status Describe(const std::uint8_t* data, std::size_t bytes, fif_info* info, fif_fault* fault) {
  fif::Header h;
  fif::Fault why;
  const DecodeStatus status = fif::CheckHeader(data, bytes, &h, &why);
  if (status != DecodeStatus::Ok) return fif::api::Refuse(fault, status, why);
  const fif::DomainGrid grid = fif::DeriveDomainGrid(h.width, h.height, h.range, h.domainStep);
  fif_info out{};
  out.size = sizeof out;
  out.version = h.version;
  out.width = h.width;
  out.height = h.height;
  out.range = h.range;
  out.reserved = h.reserved;
  out.domain_step = h.domainStep;
  out.stream_length = h.streamLength;
  out.file_size = bytes;
  // The subtraction is unsigned and would wrap for fewer bytes than a header, so it must stay
  // after CheckHeader.
  const std::uint64_t present = bytes - fif::kHeaderSize;
  // With a stream length of 100, a file holding 60 stream bytes gives 60, and one holding 130
  // gives 100.
  out.stream_present = present < h.streamLength ? present : h.streamLength;
  out.domain_cols = grid.domainCols;
  out.domain_rows = grid.domainRows;
  out.col_bits = grid.colBits;
  out.row_bits = grid.rowBits;
  out.blocks = fif::BlocksPerPlane(h);
  const double pixels = static_cast<double>(h.width) * h.height;
  // Counts the length the header states, not the bytes present. A picture of no pixels gives 0
  // instead of a division by zero.
  out.bits_per_pixel =
      pixels > 0.0 ? 8.0 * static_cast<double>(fif::kHeaderSize + h.streamLength) / pixels : 0.0;
  *info = out;
  return fif::api::Ok(fault);
}

}  // namespace
}  // namespace fif::api

extern "C" {

fif_status fif_info_memory(const void* data, size_t bytes, fif_info* info, fif_fault* fault) {
  return fif::api::Guarded(fault, [&] {
    // Null data is let through when bytes is 0, leaving the answer to CheckHeader.
    if ((data == nullptr && bytes != 0) || !fif::api::Sized(info))
      return fif::api::Report(fault, FIF_INVALID_ARGUMENT, "no data or no fif_info of this size");
    return fif::api::Describe(static_cast<const std::uint8_t*>(data), bytes, info, fault);
  });
}

fif_status fif_info_file(const char* path, fif_info* info, fif_fault* fault) {
  return fif::api::Guarded(fault, [&] {
    if (path == nullptr || !fif::api::Sized(info))
      return fif::api::Report(fault, FIF_INVALID_ARGUMENT, "no path or no fif_info of this size");
    // Only the header is held; the stream is measured, not kept.
    fif::FileImage file;
    if (const fif_status s = fif::api::Measure(path, &file, fault); s != FIF_OK) return s;
    return fif::api::Describe(file.head, static_cast<std::size_t>(file.FileBytes()), info, fault);
  });
}

}  // extern "C"
