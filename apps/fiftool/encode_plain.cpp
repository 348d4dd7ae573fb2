// The picture goes to the encoder as the pixel rows a bottom-up bitmap stores, so that
// plane row 0 is the bottom row of the picture, as it is for a bitmap.
#include "apps/fiftool/encode_plain.h"

#include <cstdio>
#include <cstring>

#include "apps/fiftool/crop.h"
#include "encoder/encode_run.h"
#include "encoder/picture.h"
#include "format/format.h"
#include "platform/heap.h"

namespace tools {
namespace {

constexpr const char kDefaultParameters[] = "[16,4,0.001,1]";

// The crop note once the geometry is known; the coder's progress on the bar.
class Observer : public RunObserver, public ProgressSink {
 public:
  explicit Observer(JobContext& context) : context_(context) {}
  void Sized(const Picture& picture, const Parameters& params) override {
    if (picture.codedWidth == 0 || picture.codedHeight == 0) {
      context_.Note(context_.job.in, "smaller than the range size " + std::to_string(params.range) +
                                         ": the file holds an empty picture");
      return;
    }
    const std::string note = CropNote(picture.bmpWidth, picture.bmpHeight, params.range);
    if (!note.empty()) context_.Note(context_.job.in, note);
  }
  ProgressSink* Sink() override { return this; }
  void BlockDone(const std::string&, const Progress& p) override {
    if (context_.bar == nullptr) return;
    char size[32];
    std::snprintf(size, sizeof size, "size %.2f%%",
                  p.samplesDone > 0 ? (p.bitPos * 0.125) / p.samplesDone * 100.0 : 0.0);
    context_.bar->Show(p.blocksTotal > 0 ? static_cast<double>(p.blocksDone) / p.blocksTotal : 1.0,
                       size);
  }

 private:
  JobContext& context_;
};

}  // namespace

bool SetParameters(const std::string& text, PlainSettings* s) {
  if (!ParseParameterString(text.empty() ? kDefaultParameters : text.c_str(), &s->params))
    return false;
  if (s->range != 0) s->params.range = static_cast<std::uint16_t>(s->range);
  if (s->step != 0) s->params.step = static_cast<std::uint16_t>(s->step);
  return true;
}

bool EncodePlain(JobContext& context, const Raster& raster, const PlainSettings& settings,
                 std::vector<std::uint8_t>* file, std::string* result) {
  const std::string& in = context.job.in;
  Picture picture;
  picture.bmpWidth = static_cast<std::uint16_t>(raster.width);
  picture.bmpHeight = static_cast<std::uint16_t>(raster.height);
  picture.rowPadding = 0;
  picture.pixelBytes = static_cast<std::uint32_t>(raster.bgr.size());
  picture.pixels = static_cast<std::uint8_t*>(platform::TryHeapAllocate(raster.bgr.size()));
  if (picture.pixels == nullptr && !raster.bgr.empty()) return context.Fault(in, "out of memory");
  if (!raster.bgr.empty()) std::memcpy(picture.pixels, raster.bgr.data(), raster.bgr.size());

  Observer observer(context);
  const CodingOptions options{context.threads, settings.reference};
  if (EncodeLoaded(picture, settings.params, options, observer, file) != RunStatus::Ok)
    return context.Fault(in, "out of memory");
  char line[256];
  const double pixels = static_cast<double>(picture.codedWidth) * picture.codedHeight;
  std::snprintf(line, sizeof line, "%s: %zu bytes, %.3f bpp, %ux%u (R %u, S %u) in %.2f s",
                context.job.out.c_str(), file->size(),
                pixels > 0 ? 8.0 * static_cast<double>(file->size()) / pixels : 0.0,
                picture.codedWidth, picture.codedHeight, settings.params.range,
                settings.params.step, context.Seconds());
  *result = line;
  return true;
}

}  // namespace tools
