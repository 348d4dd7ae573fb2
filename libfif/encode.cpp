// fif_encode: the standard coder over the caller's pixels, giving the bytes the
// console encoder writes for the same picture.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "encoder/coding_run.h"
#include "encoder/encode_run.h"
#include "encoder/picture.h"
#include "libfif/api.h"
#include "libfif/output.h"
#include "libfif/picture_in.h"

namespace fif::api {
namespace {

bool IsPowerOfTwo(unsigned v) {
  // v & (v - 1) clears the lowest set bit: 16 & 15 is 0, while 12 & 11 leaves 8. Zero would pass
  // that test, so it is excluded first.
  return v != 0 && (v & (v - 1)) == 0;
}

// Returns the text of the first rule broken, or null when all hold. The texts are literals, so the
// pointer stays valid after the call.
const char* OptionsFault(const fif_encode_options& o) {
  if (!IsPowerOfTwo(o.range) || o.range > 128) return "range is a power of two from 1 to 128";
  if (o.step < 1 || o.step > 255) return "step is from 1 to 255";
  // Infinities are refused here as well as NaN.
  if (!std::isfinite(o.tolerance)) return "tolerance is not a number";
  if (o.threads > 4096) return "threads above 4096";
  return nullptr;
}

// The caller's progress after every block, in block order; a non-zero answer stops
// the run.
class CallerProgress : public ProgressSink {
 public:
  // Keeps a reference, so the options must outlive this object. Encode passes its local copy,
  // which lasts for the whole run.
  explicit CallerProgress(const fif_encode_options& o) : options_(o) {}
  void BlockDone(const std::string& coderText, const Progress& p) override {
    if (options_.progress == nullptr) return;
    fif_progress report{};
    report.size = sizeof report;
    // A run of no blocks reports 1.0 instead of dividing by zero. Otherwise 3 blocks of 12 give
    // 0.25.
    report.fraction = p.blocksTotal > 0 ? static_cast<double>(p.blocksDone) / p.blocksTotal : 1.0;
    report.blocks_done = static_cast<std::uint64_t>(p.blocksDone);
    report.blocks_total = static_cast<std::uint64_t>(p.blocksTotal);
    report.bits = p.bitPos;
    report.samples = p.samplesDone;
    // Borrowed from the coder's string, so the callback has to copy the text if it wants to keep
    // it.
    report.text = coderText.c_str();
    // The answer is only recorded here, and the coder learns of it through Cancelled. It is never
    // reset, so a later zero does not take the request back.
    if (options_.progress(&report, options_.user) != 0) cancelled_ = true;
  }
  bool Cancelled() const override { return cancelled_; }

 private:
  const fif_encode_options& options_;
  bool cancelled_ = false;
};

// Checks the options and then the picture before any coding, and gives out the result only when
// the whole run succeeded.
fif_status Encode(const fif_image* given, const fif_encode_options* givenOptions, void** outData,
                  std::size_t* outBytes, fif_fault* fault) {
  using fif::api::Report;
  fif_encode_options options;
  fif_encode_options_init(&options);
  // No shorter first version is passed, so a struct below the current size is refused, unlike the
  // decode options.
  if (!fif::api::ReadOptions(givenOptions, &options))
    return Report(fault, FIF_INVALID_ARGUMENT, "fif_encode_options of an unknown size");
  if (const char* bad = OptionsFault(options); bad != nullptr)
    return Report(fault, FIF_INVALID_ARGUMENT, bad);
  fif::api::PictureRows rows;
  if (const fif_status s = fif::api::ReadPicture(given, &rows, fault); s != FIF_OK) return s;

  // The console encoder's run (encoder/encode_run.h) over the caller's rows.
  class Run : public RunObserver {
   public:
    // Both references are borrowed, so the rows and the progress object must last until
    // EncodeLoaded returns.
    Run(const fif::api::PictureRows& rows, CallerProgress& progress)
        : rows_(rows), progress_(progress) {}
    void Sized(const Picture&, const Parameters&) override {}
    bool MakePlanes(Picture& p) override {
      // This is where the caller's pixels enter the run: the planes are made from the rows already
      // read, with no bitmap file involved.
      return p.MakePlanesFrom(rows_.bottom, rows_.up, rows_.order);
    }
    ProgressSink* Sink() override { return &progress_; }

   private:
    const fif::api::PictureRows& rows_;
    CallerProgress& progress_;
  };
  Picture picture;
  // The sides are narrowed to 16 bits, so they must be at most 65535 by this point.
  picture.bmpWidth = static_cast<std::uint16_t>(rows.width);
  picture.bmpHeight = static_cast<std::uint16_t>(rows.height);
  Parameters params;
  // OptionsFault has held these to 128 and 255, so the narrowing loses nothing.
  params.range = static_cast<std::uint16_t>(options.range);
  params.step = static_cast<std::uint16_t>(options.step);
  // The console encoder reads T in single precision.
  params.tolerance = static_cast<double>(static_cast<float>(options.tolerance));
  params.bestMatch = options.best != 0;
  CallerProgress progress(options);
  Run run(rows, progress);
  CodingOptions coding;
  coding.threads = options.threads;
  coding.reference = options.reference != 0;
  std::vector<std::uint8_t> file;
  // Both failures return from inside the switch, so HandOut sees `file` only after a complete run.
  switch (EncodeLoaded(picture, params, coding, run, &file)) {
    case RunStatus::Ok:
      break;
    case RunStatus::NoMemory:
      return Report(fault, FIF_NO_MEMORY, "out of memory");
    case RunStatus::Cancelled:
      return Report(fault, FIF_CANCELLED, "cancelled by the progress callback");
  }
  return fif::api::HandOut(file, outData, outBytes, fault);
}

}  // namespace
}  // namespace fif::api

extern "C" {

fif_status fif_encode(const fif_image* picture, const fif_encode_options* options, void** out_data,
                      size_t* out_bytes, fif_fault* fault) {
  return fif::api::Guarded(fault, [&] {
    // Checked before the two outputs are cleared through these pointers. After that, a failure on
    // the way to the result leaves null and 0, not the caller's old values.
    if (out_data == nullptr || out_bytes == nullptr)
      return fif::api::Report(fault, FIF_INVALID_ARGUMENT, "no place for the output");
    *out_data = nullptr;
    *out_bytes = 0;
    return fif::api::Encode(picture, options, out_data, out_bytes, fault);
  });
}

}  // extern "C"
