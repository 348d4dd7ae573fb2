/*
 * Codes a loaded picture with the library's rate-distortion coder and hands back the file's bytes
 * and a one-line summary. EncodeRd works on its own copy of the options, settles the range size
 * and notes any cropping before it calls the coder. During that call the coder reports through
 * Progress, which reaches the bar and the verbose setting by a pointer to a local Watch. A PSNR
 * target that can't be met is noted and the file is still delivered; a coder fault leaves both
 * outputs unchanged.
 */
#include "apps/fiftool/encode_rd.h"

#include <cstdio>

#include "apps/fiftool/crop.h"
#include "apps/fiftool/raster.h"

namespace fif::fiftool {
namespace {

// Releases the coder's buffer on every way out of EncodeRd, faults included; a copy would free it
// twice.
struct Freed {
  void* memory = nullptr;
  ~Freed() { fif_free(memory); }
};

// The bar follows the coder; with --verbose its line per iteration goes above the bar.
struct Watch {
  JobContext& context;
  bool verbose;
};

int Progress(const fif_progress* p, void* user) {
  const Watch& w = *static_cast<const Watch*>(user);
  // The bar is cleared first so that the text doesn't land on its line; the Show below draws it
  // again underneath. With verbose alone there is no bar, hence the null tests.
  if (w.verbose && p->text[0] != '\0') {
    if (w.context.bar != nullptr) w.context.bar->Clear();
    std::fputs(p->text, stderr);
  }
  if (w.context.bar != nullptr) w.context.bar->Show(p->fraction);
  return 0;
}

}  // namespace

bool EncodeRd(JobContext& context, const Raster& picture, const RdSettings& settings,
              std::vector<std::uint8_t>* file, std::string* result) {
  const std::string& in = context.job.in;
  fif_rd_options o = settings.options;
  o.threads = context.threads;
  // Zero means no size was asked for, and then the options' own value stands.
  if (settings.size > 0.0) o.bytes = static_cast<std::uint64_t>(settings.size);
  // An empty picture keeps range 0 and leaves the refusal to the coder, which is why the crop note
  // tests the range again.
  if (o.range == 0 && picture.width > 0 && picture.height > 0)
    o.range = LeastCroppingRange(picture.width, picture.height);
  if (o.range != 0) {
    const std::string note = CropNote(picture.width, picture.height, o.range);
    if (!note.empty()) context.Note(in, note);
  }
  // Must outlive the fif_encode_rd call, which holds its address in o.user.
  Watch watch{context, settings.verbose};
  if (context.bar != nullptr || settings.verbose) {
    o.progress = Progress;
    o.user = &watch;
  }
  const fif_image image = ImageOf(picture);
  fif_rd_result r;
  fif_rd_result_init(&r);
  fif_fault fault;
  fif_fault_init(&fault);
  Freed data;
  std::size_t bytes = 0;
  if (fif_encode_rd(&image, &o, &data.memory, &bytes, &r, &fault) != FIF_OK) {
    // This fault is worded here because the sizes are known here: a 5x40 picture with range 8
    // gives "5x40 holds no whole 8x8 block".
    if (fault.status == FIF_TOO_SMALL)
      return context.Fault(in, std::to_string(picture.width) + "x" +
                                   std::to_string(picture.height) + " holds no whole " +
                                   std::to_string(o.range) + "x" + std::to_string(o.range) +
                                   " block");
    return context.Fault(in, fault.what);
  }
  const auto* begin = static_cast<const std::uint8_t*>(data.memory);
  file->assign(begin, begin + bytes);
  if (o.target == FIF_RD_PSNR && r.psnr < o.psnr) {
    char text[96];
    std::snprintf(text, sizeof text, "no coding reaches %.2f dB; this one has the most", o.psnr);
    context.Note(in, text);
  }
  char line[320];
  // Bits per pixel count only the coded pixels, after cropping. The iteration is counted from 0 by
  // the coder and printed from 1.
  std::snprintf(line, sizeof line,
                "%s: %zu bytes, %.3f bpp, PSNR %.2f dB (lambda %.4g, R %u, S %u, iteration %u) "
                "in %.2f s",
                context.job.out.c_str(), bytes,
                r.coded_pixels > 0
                    ? 8.0 * static_cast<double>(bytes) / static_cast<double>(r.coded_pixels)
                    : 0.0,
                r.psnr, r.lambda, r.range, r.step, r.iteration + 1, context.Seconds());
  *result = line;
  return true;
}

}  // namespace fif::fiftool
