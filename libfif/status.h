#pragma once
// The core's statuses as the C API's.
#include "decoder/decoder.h"
#include "decoder/pod_array.h"
#include "decoder/stream_image.h"
#include "fif/fif.h"

namespace fif::api {

fif_status StatusOf(DecodeStatus status);

// Reports a decoder refusal with its fault.
fif_status Refuse(fif_fault* fault, DecodeStatus status, const Fault& why);

// The header and stream of the file at `path`, as the decoder reads a file.
fif_status ReadFile(const char* path, PodArray<std::uint8_t>* bytes, fif_fault* fault);
// The same into the words the decoder keeps (no second copy of the stream).
fif_status ReadFile(const char* path, FileImage* file, fif_fault* fault);
// The header and the count of stream bytes present, the stream not held.
fif_status Measure(const char* path, FileImage* file, fif_fault* fault);

}  // namespace fif::api
