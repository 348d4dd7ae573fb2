// fiftool encode IN.bmp|IN.png OUT.fif [R,S,T,F] [--threads N] [--reference] [--quiet]
// without --rd: the bytes Quarnel writes for the same picture and parameters. A bitmap goes through
// the encoder's own loader; a PNG is turned into the pixel rows a bottom-up bitmap
// stores, so that plane row 0 is the bottom row of the picture, as it is for a bitmap.
#include "apps/fiftool/encode_plain.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "apps/fiftool/files.h"
#include "apps/fiftool/progress_bar.h"
#include "dsp/kernels.h"
#include "encoder/bmp_loader.h"
#include "encoder/coding_run.h"
#include "encoder/messages.h"
#include "encoder/parameters.h"
#include "encoder/picture.h"
#include "format/format.h"
#include "platform/heap.h"
#include "platform/message.h"

namespace tools {
namespace {

constexpr const char* kDefaultParameters = "[16,4,0.001,1]";

struct Request {
  std::string in, out, parameters = kDefaultParameters;
  unsigned threads = 0;
  bool reference = false;
  bool quiet = false;
};

bool ParseThreads(std::string_view text, unsigned* threads) {
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, *threads);
  return ec == std::errc() && at == end && *threads >= 1 && *threads <= 4096;
}

// The encoder loader's message boxes become one line naming the file.
const std::string* loading = nullptr;
void LoaderMessage(const char*, const char* text) {
  std::fprintf(stderr, "fiftool: %s: %s\n", loading->c_str(), text);
}

bool IsPng(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  unsigned char magic[8] = {};
  const std::size_t n = std::fread(magic, 1, sizeof magic, f);
  std::fclose(f);
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return n == 8 && std::memcmp(magic, kPng, 8) == 0;
}

// A PNG's pixels as the bitmap loader leaves a bottom-up bitmap's: rows bottom first,
// three bytes blue, green, red per pixel, here without row padding.
int LoadPng(const std::string& path, Picture& picture) {
  // The bitmap loader's limits, held to from the PNG's header.
  PictureLimits limits;
  limits.maxWidth = fif::kMaxWidth;
  limits.maxHeight = fif::kMaxHeight;
  limits.maxPixels = fif::kMaxSamples;
  limits.tooLarge = "too large: at most 32767 pixels across, 65535 down and 2^26 in all";
  Raster raster;
  std::string error;
  if (!LoadPicture(path, &raster, &error, limits)) return InputFault(path, error);
  picture.bmpWidth = static_cast<std::uint16_t>(raster.width);
  picture.bmpHeight = static_cast<std::uint16_t>(raster.height);
  picture.rowPadding = 0;
  picture.pixelBytes = static_cast<std::uint32_t>(raster.bgr.size());
  picture.pixels = static_cast<std::uint8_t*>(platform::TryHeapAllocate(raster.bgr.size()));
  if (picture.pixels == nullptr) return InputFault(path, "out of memory");
  std::memcpy(picture.pixels, raster.bgr.data(), raster.bgr.size());
  return kExitOk;
}

int Encode(const Command& command, const Request& r) {
  const char* argv[] = {"fiftool", r.in.c_str(), r.out.c_str(), r.parameters.c_str()};
  Parameters params;
  if (!ParseParameters(4, argv, &params))
    return UsageError(
        command,
        "parameters are [R,S,T,F]: R a power of two from 1 to 128, S from 1 to 255, T a "
        "finite number");
  if (IsSameFile(r.in, r.out)) return InputFault(r.out, kOutputIsInput);
  if (r.reference) SelectKernels(KernelPath::Scalar);
  const std::uint32_t start = ClockMs();
  Picture picture;
  picture.bestMatch = params.bestMatch ? 1 : 0;
  if (IsPng(r.in)) {
    if (const int status = LoadPng(r.in, picture); status != kExitOk) return status;
  } else {
    loading = &r.in;
    const platform::MessageHandler previous = platform::SetMessageHandler(LoaderMessage);
    const int loaded = LoadBmp(r.in.c_str(), picture);
    platform::SetMessageHandler(previous);
    if (loaded == 0) return kExitBadInput;
  }
  picture.SetGeometry(params.range, params.step, params.tolerance);
  const bool bar = !r.quiet && isatty(STDOUT_FILENO) != 0;
  const bool lines = !r.quiet && !bar;
  if (lines) {
    std::printf(text::kOriginSize, picture.bmpWidth, picture.bmpHeight);
    std::printf(text::kNewSize, picture.codedWidth, picture.codedHeight);
  }
  if (picture.codedWidth == 0 || picture.codedHeight == 0) {
    std::fflush(stdout);
    std::fprintf(stderr, text::kTooSmall, picture.bmpWidth, picture.bmpHeight, params.range);
  }
  if (!picture.MakePlanes()) return InputFault(r.in, "out of memory");
  const CodingOptions options{r.threads, r.reference};
  if (lines) {
    // Quarnel's own console text, line for line.
    return CodePicture(picture, params.range, params.outputPath, start, options) == 0
               ? kExitOk
               : kExitBadInput;
  }
  class Silent : public ProgressSink {
    void BlockDone(const std::string&, const Progress&) override {}
  } silent;
  {
    ProgressBar progress(stdout);
    CodePlanes(picture, params.range, options,
               bar ? static_cast<ProgressSink*>(&progress) : &silent);
  }
  const bool written = WriteCompressedFile(picture, params.range, params.outputPath);
  picture.ReleasePlanes();
  if (!written) return InputFault(r.out, "cannot be written");
  if (bar)
    std::printf("%s: %u bytes in %.2f s\n", r.out.c_str(),
                17u + 2u * ((picture.stream.bitPos + 15) / 16), (ClockMs() - start) * 0.001);
  return kExitOk;
}

}  // namespace

int RunEncodePlain(const Command& command, const Args& args) {
  Request r;
  std::vector<std::string_view> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--threads") {
      if (i + 1 >= args.size() || !ParseThreads(args[i + 1], &r.threads))
        return UsageError(command, "--threads takes a whole number from 1 to 4096");
      ++i;
    } else if (args[i] == "--reference") {
      r.reference = true;
    } else if (args[i] == "--quiet") {
      r.quiet = true;
    } else if (args[i].size() > 1 && args[i][0] == '-' && args[i][1] == '-') {
      return UsageError(command, "unknown option " + std::string(args[i]));
    } else {
      words.push_back(args[i]);
    }
  }
  if (words.size() < 2 || words.size() > 3) return UsageError(command);
  r.in = words[0];
  r.out = words[1];
  if (words.size() == 3) r.parameters = words[2];
  return Encode(command, r);
}

}  // namespace tools
