// The picture goes to the library as the bottom-up rows of a bitmap, so that plane row 0
// is the bottom row of the picture, as it is for a bitmap.
#include "apps/fiftool/encode_plain.h"

#include <cstdio>

#include "apps/fiftool/crop.h"
#include "apps/fiftool/raster.h"
#include "fif/fif.h"

namespace fif::fiftool {
namespace {

// Goes through the same parser as a string from the user, so the default gets no path of its own.
constexpr const char kDefaultParameters[] = "[16,4,0.001,1]";

// Owns the buffer that fif_encode hands out, so every return from EncodePlain gives it back. Don't
// copy it: both copies would free the same memory.
struct Freed {
  void* memory = nullptr;
  ~Freed() { fif_free(memory); }
};

// The coder's progress on the bar: the share of blocks and the size so far.
int Progress(const fif_progress* p, void* user) {
  // EncodePlain installs this callback only together with a bar, so the pointer needs no null test
  // here.
  ProgressBar& bar = *static_cast<ProgressBar*>(user);
  char size[32];
  // Bits times 0.125 is bytes, shown as a share of one byte per sample: 2400 bits for 1200 samples
  // is 300 / 1200, or 25.00%. With no samples it shows 0 and avoids the division.
  std::snprintf(size, sizeof size, "size %.2f%%",
                p->samples > 0 ? (static_cast<double>(p->bits) * 0.125) /
                                     static_cast<double>(p->samples) * 100.0
                               : 0.0);
  bar.Show(p->fraction, size);
  return 0;
}

}  // namespace

bool SetParameters(const std::string& text, PlainSettings* s) {
  if (!ParseParameterString(text.empty() ? kDefaultParameters : text.c_str(), &s->params))
    return false;
  // Zero means the option was not given. The overrides come after parsing, which would otherwise
  // overwrite them: "[8,2,0.01,0]" with range 4 gives R 4 and keeps S 2.
  if (s->range != 0) s->params.range = static_cast<std::uint16_t>(s->range);
  if (s->step != 0) s->params.step = static_cast<std::uint16_t>(s->step);
  return true;
}

// On a fault the caller gets what context.Fault returns, and file and result stay as they were;
// both are filled only once the coder has succeeded.
bool EncodePlain(JobContext& context, const Raster& raster, const PlainSettings& settings,
                 std::vector<std::uint8_t>* file, std::string* result) {
  const std::string& in = context.job.in;
  const unsigned range = settings.params.range;
  // Rounds down to whole blocks: 27 with range 4 gives 24. These sizes serve the notes and the
  // result line; the library is handed the whole raster.
  const unsigned width = raster.width - raster.width % range;
  const unsigned height = raster.height - raster.height % range;
  if (width == 0 || height == 0)
    context.Note(in, "smaller than the range size " + std::to_string(range) +
                         ": the file holds an empty picture");
  else if (const std::string note = CropNote(raster.width, raster.height, range); !note.empty())
    context.Note(in, note);

  const fif_image image = ImageOf(raster);
  fif_encode_options o;
  fif_encode_options_init(&o);
  o.range = range;
  o.step = settings.params.step;
  o.tolerance = settings.params.tolerance;
  o.best = settings.params.bestMatch ? 1 : 0;
  o.threads = context.threads;
  o.reference = settings.reference ? 1 : 0;
  if (context.bar != nullptr) {
    o.progress = Progress;
    o.user = context.bar;
  }
  fif_fault fault;
  fif_fault_init(&fault);
  Freed data;
  std::size_t bytes = 0;
  if (fif_encode(&image, &o, &data.memory, &bytes, &fault) != FIF_OK)
    return context.Fault(in, fault.what);
  const auto* begin = static_cast<const std::uint8_t*>(data.memory);
  // The bytes must be copied out here, since data frees the coder's buffer on return.
  file->assign(begin, begin + bytes);
  char line[256];
  // Widened before multiplying, so a large picture can't overflow unsigned. An empty picture gives
  // 0, which the line below reports as 0 bpp.
  const double pixels = static_cast<double>(width) * height;
  std::snprintf(line, sizeof line, "%s: %zu bytes, %.3f bpp, %ux%u (R %u, S %u) in %.2f s",
                context.job.out.c_str(), bytes,
                pixels > 0 ? 8.0 * static_cast<double>(bytes) / pixels : 0.0, width, height, range,
                unsigned{settings.params.step}, context.Seconds());
  *result = line;
  return true;
}

}  // namespace fif::fiftool
