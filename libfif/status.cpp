/*
 * Translates the decoder's own results into the status codes and faults of the C API. Header and
 * decoding refusals go through StatusOf and keep their text and bit position. File reading has a
 * separate result type, which the three file functions pass through one shared translation.
 */
#include "libfif/status.h"

#include "decoder/fif_file.h"
#include "libfif/api.h"

namespace fif::api {

fif_status StatusOf(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::Ok:
      return FIF_OK;
    case DecodeStatus::BadMagic:
      return FIF_BAD_MAGIC;
    case DecodeStatus::BadVersion:
      return FIF_BAD_VERSION;
    case DecodeStatus::BadFormat:
      return FIF_BAD_FORMAT;
    case DecodeStatus::NoMemory:
      return FIF_NO_MEMORY;
    // A scale the decoder refuses reaches the caller as a size problem.
    case DecodeStatus::BadScale:
      return FIF_TOO_LARGE;
    case DecodeStatus::CannotOpen:
      return FIF_CANNOT_OPEN;
  }
  // A value outside the cases above still becomes a refusal, not a success.
  return FIF_BAD_FORMAT;
}

fif_status Refuse(fif_fault* fault, DecodeStatus status, const Fault& why) {
  // A fault without text is passed on as an empty string, so Report gets no null pointer.
  return Report(fault, StatusOf(status), why.what != nullptr ? why.what : "", why.bit);
}

namespace {

// Ok leaves the fault untouched, since the caller goes on working after the read.
fif_status Read(ReadResult result, fif_fault* fault) {
  switch (result) {
    case ReadResult::Ok:
      return FIF_OK;
    case ReadResult::CannotOpen:
      return Report(fault, FIF_CANNOT_OPEN, "cannot open or read the file");
    case ReadResult::NoMemory:
      return Report(fault, FIF_NO_MEMORY, "out of memory");
  }
  return Report(fault, FIF_CANNOT_OPEN, "cannot open or read the file");
}

}  // namespace

fif_status ReadFile(const char* path, PodArray<std::uint8_t>* bytes, fif_fault* fault) {
  return Read(ReadFifFile(path, bytes), fault);
}

fif_status ReadFile(const char* path, FileImage* file, fif_fault* fault) {
  return Read(ReadFifFile(path, file), fault);
}

fif_status Measure(const char* path, FileImage* file, fif_fault* fault) {
  return Read(MeasureFifFile(path, file), fault);
}

}  // namespace fif::api
