// Version, status texts, faults, option defaults and the library's memory.
#include "libfif/api.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "dsp/kernels.h"
#include "rd/options.h"

namespace fif::api {

// The lambda runs once per process: threads that arrive together wait until the first has
// finished. Guarded calls this before its body, so work started through it finds the kernel table
// ready. If the setup throws, the flag stays unset and the next call tries again.
void Prepare() {
  static std::once_flag once;
  std::call_once(once, [] { GetKernels(); });
}

// Hands `status` back unchanged, so a caller can fill the fault and return in one statement. A
// fault that is null or whose size is below the struct's is left untouched.
fif_status Report(fif_fault* fault, fif_status status, const char* what, std::uint64_t bit,
                  std::uint64_t minBytes) {
  if (fault != nullptr && fault->size >= sizeof(fif_fault)) {
    fault->status = status;
    // The copy is cut to the array and still terminated, and it is made at once, so `what` may
    // point into a temporary string.
    std::snprintf(fault->what, sizeof fault->what, "%s", what != nullptr ? what : "");
    fault->bit = bit;
    fault->min_bytes = minBytes;
  }
  return status;
}

}  // namespace fif::api

extern "C" {

int fif_version(void) {
  return FIF_VERSION_NUMBER;
}

const char* fif_version_string(void) {
  return FIF_VERSION_STRING;
}

const char* fif_status_string(fif_status status) {
  // There is no default label: a value outside the enumerators leaves the switch and gets the last
  // text, so the result is never null.
  switch (status) {
    case FIF_OK:
      return "success";
    case FIF_INVALID_ARGUMENT:
      return "invalid argument";
    case FIF_UNSUPPORTED:
      return "not supported by this build";
    case FIF_BAD_MAGIC:
      return "not a fif file";
    case FIF_BAD_VERSION:
      return "unsupported fif version";
    case FIF_BAD_FORMAT:
      return "malformed fif file";
    case FIF_NO_MEMORY:
      return "out of memory";
    case FIF_CANNOT_OPEN:
      return "cannot open the file";
    case FIF_BUFFER_TOO_SMALL:
      return "the pixel buffer is too small";
    case FIF_TOO_SMALL:
      return "the picture holds no whole block";
    case FIF_TOO_LARGE:
      return "the picture is too large";
    case FIF_BUDGET_TOO_SMALL:
      return "no file of this picture is that small";
    case FIF_CANCELLED:
      return "cancelled";
  }
  return "unknown status";
}

void fif_fault_init(fif_fault* fault) {
  if (fault == nullptr) return;
  *fault = fif_fault{};
  // Set after the zeroing, which clears it. Report skips a fault whose size is too small.
  fault->size = sizeof *fault;
  fault->bit = FIF_NO_BIT;
}

// Pixels that Deliver allocates come from malloc, so they must be released here and not with
// delete. Null is allowed.
void fif_free(void* memory) {
  std::free(memory);
}

void fif_image_init(fif_image* image) {
  if (image == nullptr) return;
  *image = fif_image{};
  image->size = sizeof *image;
}

void fif_decode_options_init(fif_decode_options* options) {
  if (options == nullptr) return;
  *options = fif_decode_options{};
  options->size = sizeof *options;
  options->passes = 10;
  options->scale = 1;
}

void fif_encode_options_init(fif_encode_options* options) {
  if (options == nullptr) return;
  *options = fif_encode_options{};
  options->size = sizeof *options;
  options->range = 16;
  options->step = 4;
  options->tolerance = 0.001;
  options->best = 1;
}

void fif_rd_options_init(fif_rd_options* options) {
  if (options == nullptr) return;
  *options = fif_rd_options{};
  options->size = sizeof *options;
  // The numeric defaults are read from the coder's own Options, so a change there reaches the C
  // API without an edit here. Only the target is chosen in this function.
  const fif::rd::Options coder;
  options->target = FIF_RD_LAMBDA;
  options->lambda = coder.lambda;
  options->iterations = coder.iterations;
  options->candidates = coder.candidates;
  options->max_scale = coder.maxScaleQ;
  options->blend = coder.blend;
  options->polish = coder.polish;
}

void fif_rd_result_init(fif_rd_result* result) {
  if (result == nullptr) return;
  *result = fif_rd_result{};
  result->size = sizeof *result;
}

}  // extern "C"
