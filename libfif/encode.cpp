// fif_encode: the standard coder over the caller's pixels.
#include "libfif/api.h"

extern "C" {

fif_status fif_encode(const fif_image* picture, const fif_encode_options* options, void** out_data,
                      size_t* out_bytes, fif_fault* fault) {
  (void)picture;
  (void)options;
  (void)out_data;
  (void)out_bytes;
  return fif::api::Report(fault, FIF_UNSUPPORTED, "not built yet");
}

fif_status fif_encode_rd(const fif_image* picture, const fif_rd_options* options, void** out_data,
                         size_t* out_bytes, fif_rd_result* result, fif_fault* fault) {
  (void)picture;
  (void)options;
  (void)out_data;
  (void)out_bytes;
  (void)result;
  return fif::api::Report(fault, FIF_UNSUPPORTED, "not built yet");
}

}  // extern "C"
