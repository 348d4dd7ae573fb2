// fif_encode_rd: the rate-distortion coder over the caller's pixels, with the options
// and limits of fiftool encode --rd.
#include <cmath>
#include <string>

#include "libfif/api.h"
#include "libfif/output.h"
#include "libfif/picture_in.h"
#include "rd/coder.h"
#include "rd/geometry.h"

namespace fif::api {
namespace {

// v & (v - 1) clears the lowest set bit, so a power of two leaves 0: 8 & 7 is 0, while 6 & 5 is 4.
// Zero would pass that test as well, hence the check before it.
bool IsPowerOfTwo(unsigned v) {
  return v != 0 && (v & (v - 1)) == 0;
}

// Both ends are allowed. NaN and the infinities are refused, so the bpp product in CoderOptions
// starts from a finite number.
bool Within(double v, double low, double high) {
  return std::isfinite(v) && v >= low && v <= high;
}

// Gives the text of the first rule broken, or null when all hold. Only the value that belongs to
// the chosen target is looked at: with FIF_RD_BPP a bytes of 0 does no harm. CoderOptions has no
// default case and relies on the target having passed here.
const char* OptionsFault(const fif_rd_options& o) {
  switch (o.target) {
    case FIF_RD_LAMBDA:
      if (!Within(o.lambda, 0.0, 1e12)) return "lambda is from 0 to 1e12";
      break;
    case FIF_RD_SIZE:
      if (o.bytes < 1 || o.bytes > 4000000000u) return "size is from 1 to 4e9 bytes";
      break;
    case FIF_RD_BPP:
      if (!Within(o.bpp, 1e-6, 1000.0)) return "bpp is from 1e-6 to 1000";
      break;
    case FIF_RD_PSNR:
      if (!Within(o.psnr, 1.0, 200.0)) return "psnr is from 1 to 200 dB";
      break;
    default:
      return "unknown target";
  }
  // 0 leaves the choice open: it goes to the coder as it is, and a bpp target works with
  // rd::DefaultRange instead.
  if (o.range != 0 && (!IsPowerOfTwo(o.range) || o.range > 128))
    return "range is 0 or a power of two from 1 to 128";
  if (o.step > 255) return "step is from 0 to 255";
  if (o.threads > 1024) return "threads above 1024";
  if (o.iterations < 1 || o.iterations > 100) return "iterations are from 1 to 100";
  if (o.candidates < 1 || o.candidates > 128) return "candidates are from 1 to 128";
  if (o.max_scale < 1 || o.max_scale > 127) return "max_scale is from 1 to 127";
  if (!Within(o.blend, 0.0, 1.0)) return "blend is from 0 to 1";
  if (o.polish > 100) return "polish is from 0 to 100";
  return nullptr;
}

// Pixels left once both sides are cut to whole blocks: 45 x 29 at range 8 is 40 x 24, so 960. The
// range must not be 0, since it divides. The first factor is widened so that the product is formed
// in 64 bits.
std::uint64_t CodedPixels(unsigned width, unsigned height, unsigned range) {
  return std::uint64_t{width - width % range} * (height - height % range);
}

// The caller's progress: fractions from the coder, and its trace lines as text.
struct CallerProgress {
  // A reference to the caller of rd::Encode's own copy of the options, which must outlive this
  // object.
  const fif_rd_options& o;
  // Kept between calls, so that a trace line goes out with the fraction last reported.
  double fraction = 0.0;
  bool cancelled = false;

  // A nonzero answer from the callback only sets the flag, and nothing here clears it again. The
  // coder learns of it by asking through the cancelled hook that CoderOptions installs.
  void Tell(const char* text) {
    if (o.progress == nullptr) return;
    fif_progress report{};
    report.size = sizeof report;
    report.fraction = fraction;
    report.text = text;
    if (o.progress(&report, o.user) != 0) cancelled = true;
  }
};

// The hooks keep the progress pointer, so the object behind it has to live until rd::Encode
// returns.
rd::Options CoderOptions(const fif_rd_options& o, unsigned width, unsigned height,
                         CallerProgress* progress) {
  rd::Options c;
  switch (o.target) {
    case FIF_RD_LAMBDA:
      c.target = rd::Target::Lambda;
      c.lambda = o.lambda;
      break;
    case FIF_RD_SIZE:
      c.target = rd::Target::Size;
      c.bytes = o.bytes;
      break;
    case FIF_RD_BPP: {
      c.target = rd::Target::Size;
      // The range has to be settled here, because CodedPixels divides by it; c.range below still
      // receives the 0.
      const unsigned range = o.range != 0 ? o.range : rd::DefaultRange(width, height);
      // The rate counts bits per coded pixel, not per pixel of the whole picture. 0.25 bpp over
      // 256 x 256 is 65536 x 0.25 / 8 = 2048 bytes; the cast drops a fraction, so rounding does
      // not raise the budget.
      c.bytes = static_cast<std::uint64_t>(
          o.bpp * static_cast<double>(CodedPixels(width, height, range)) / 8.0);
      break;
    }
    case FIF_RD_PSNR:
      c.target = rd::Target::Psnr;
      c.psnr = o.psnr;
      break;
  }
  c.range = o.range;
  c.step = o.step;
  c.threads = o.threads;
  c.iterations = o.iterations;
  c.candidates = o.candidates;
  c.maxScaleQ = o.max_scale;
  c.blend = o.blend;
  c.polish = o.polish;
  if (o.progress != nullptr) {
    c.progress = [progress](double f) {
      progress->fraction = f;
      // Empty text rather than null marks a report that carries only a fraction, so a callback can
      // append the text unchecked.
      progress->Tell("");
    };
    c.trace = [progress](const char* line) { progress->Tell(line); };
    c.cancelled = [progress] { return progress->cancelled; };
  }
  return c;
}

// Ok leaves the fault alone, since HandOut still has to report the final outcome. The messages
// built from numbers are temporaries that last until the Report call is over.
fif_status Refusal(const rd::Result& r, fif_fault* fault) {
  using fif::api::Report;
  switch (r.status) {
    case rd::Status::Ok:
      return FIF_OK;
    case rd::Status::TooSmall:
      return Report(fault, FIF_TOO_SMALL,
                    ("the picture holds no whole " + std::to_string(r.range) + "x" +
                     std::to_string(r.range) + " block")
                        .c_str());
    case rd::Status::TooLarge:
      return Report(fault, FIF_TOO_LARGE,
                    "too large for the rate-distortion coder: at most 32767 x 65535 and "
                    "2^26 pixels");
    case rd::Status::BadGeometry:
      return Report(fault, FIF_INVALID_ARGUMENT, "range and step do not fit the format");
    case rd::Status::BudgetTooSmall:
      // The smallest possible size goes out twice, in the text and as a number, so a caller can
      // retry without parsing the message.
      return Report(fault, FIF_BUDGET_TOO_SMALL,
                    ("no file of this picture is that small: the smallest is " +
                     std::to_string(r.minBytes) + " bytes")
                        .c_str(),
                    FIF_NO_BIT, r.minBytes);
    case rd::Status::Cancelled:
      return Report(fault, FIF_CANCELLED, "cancelled by the progress callback");
  }
  // Reached by a status outside the cases above, so that it still counts as a refusal.
  return Report(fault, FIF_INVALID_ARGUMENT, "refused by the coder");
}

// Options, result struct and picture are all checked before the planes are allocated and the coder
// runs. The result is written only after the coder has succeeded.
fif_status EncodeRd(const fif_image* given, const fif_rd_options* givenOptions, void** outData,
                    std::size_t* outBytes, fif_rd_result* result, fif_fault* fault) {
  using fif::api::Report;
  fif_rd_options options;
  fif_rd_options_init(&options);
  if (!fif::api::ReadOptions(givenOptions, &options))
    return Report(fault, FIF_INVALID_ARGUMENT, "fif_rd_options of an unknown size");
  if (result != nullptr && !fif::api::Sized(result))
    return Report(fault, FIF_INVALID_ARGUMENT, "fif_rd_result of an unknown size");
  if (const char* bad = OptionsFault(options); bad != nullptr)
    return Report(fault, FIF_INVALID_ARGUMENT, bad);
  fif::api::PictureRows rows;
  if (const fif_status s = fif::api::ReadPicture(given, &rows, fault); s != FIF_OK) return s;

  rd::Planes planes;
  planes.width = rows.width;
  planes.height = rows.height;
  // SplitPlanes writes through bare pointers, so the planes need their full size first. The
  // product is formed in std::size_t.
  for (auto& p : planes.data) p.resize(std::size_t{rows.width} * rows.height);
  std::uint8_t* const to[3] = {planes.data[0].data(), planes.data[1].data(), planes.data[2].data()};
  fif::SplitPlanes(rows.bottom, rows.up, rows.width, rows.height, rows.order, to);

  // Both this and options are locals of this function, so they outlast the hooks used during
  // rd::Encode.
  CallerProgress progress{options};
  const rd::Result r =
      rd::Encode(planes, CoderOptions(options, rows.width, rows.height, &progress));
  if (const fif_status s = Refusal(r, fault); s != FIF_OK) return s;
  if (result != nullptr) {
    fif_rd_result out{};
    out.size = sizeof out;
    out.range = r.range;
    out.step = r.step;
    out.lambda = r.lambda;
    out.psnr = r.psnr;
    out.bits = r.bits;
    out.iteration = r.iteration;
    // Takes the range the coder settled on: options.range may be 0, which would divide by zero.
    out.coded_pixels = CodedPixels(rows.width, rows.height, r.range);
    *result = out;
  }
  return fif::api::HandOut(r.file, outData, outBytes, fault);
}

}  // namespace
}  // namespace fif::api

extern "C" {

fif_status fif_encode_rd(const fif_image* picture, const fif_rd_options* options, void** out_data,
                         size_t* out_bytes, fif_rd_result* result, fif_fault* fault) {
  return fif::api::Guarded(fault, [&] {
    // Checked before anything is written through the pointers. Once they are set to null and 0, a
    // later refusal leaves the caller nothing to free.
    if (out_data == nullptr || out_bytes == nullptr)
      return fif::api::Report(fault, FIF_INVALID_ARGUMENT, "no place for the output");
    *out_data = nullptr;
    *out_bytes = 0;
    return fif::api::EncodeRd(picture, options, out_data, out_bytes, result, fault);
  });
}

}  // extern "C"
