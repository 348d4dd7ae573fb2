#include "apps/fiftool/encode_rd.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "apps/fiftool/files.h"
#include "format/format.h"
#include "format/planes.h"
#include "rd/coder.h"
#include "rd/geometry.h"
#include "rd/options.h"

namespace tools {

namespace {

struct RdArgs {
  std::string input, output;
  rd::Options options;
  double bpp = 0.0;
  bool quiet = false;
};

bool ParseNumber(std::string_view text, double low, double high, double* out) {
  double v = 0.0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || at != end || !std::isfinite(v) || v < low || v > high) return false;
  *out = v;
  return true;
}

bool ParseWhole(std::string_view text, double low, double high, unsigned* out) {
  double v = 0.0;
  if (!ParseNumber(text, low, high, &v) || v != std::floor(v)) return false;
  *out = static_cast<unsigned>(v);
  return true;
}

// One option with its value; false when the option is unknown or the value bad.
bool Option(std::string_view name, std::string_view value, RdArgs* a, int* targets) {
  double d = 0.0;
  unsigned u = 0;
  rd::Options& o = a->options;
  if (name == "--lambda" && ParseNumber(value, 0.0, 1e12, &d)) {
    o.target = rd::Target::Lambda, o.lambda = d, ++*targets;
  } else if (name == "--size" && ParseNumber(value, 1.0, 4e9, &d) && d == std::floor(d)) {
    o.target = rd::Target::Size, o.bytes = static_cast<std::uint64_t>(d), ++*targets;
  } else if (name == "--bpp" && ParseNumber(value, 1e-6, 1000.0, &d)) {
    o.target = rd::Target::Size, a->bpp = d, ++*targets;
  } else if (name == "--psnr" && ParseNumber(value, 1.0, 200.0, &d)) {
    o.target = rd::Target::Psnr, o.psnr = d, ++*targets;
  } else if (name == "--range" && ParseWhole(value, 1, 128, &u) && (u & (u - 1)) == 0) {
    o.range = u;
  } else if (name == "--step" && ParseWhole(value, 1, 255, &u)) {
    o.step = u;
  } else if (name == "--threads" && ParseWhole(value, 1, 1024, &u)) {
    o.threads = u;
  } else if (name == "--iterations" && ParseWhole(value, 1, 100, &u)) {
    o.iterations = u;
  } else if (name == "--candidates" && ParseWhole(value, 1, 128, &u)) {
    o.candidates = u;
  } else if (name == "--max-scale" && ParseWhole(value, 1, 127, &u)) {
    o.maxScaleQ = u;
  } else if (name == "--blend" && ParseNumber(value, 0.0, 1.0, &d)) {
    o.blend = d;
  } else if (name == "--polish" && ParseWhole(value, 0, 100, &u)) {
    o.polish = u;
  } else {
    return false;
  }
  return true;
}

// An empty result when the words are usable, else what is wrong.
std::string Parse(const Args& args, RdArgs* a) {
  int targets = 0;
  std::vector<std::string_view> files;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string_view arg = args[k];
    if (arg == "--rd") continue;
    if (arg == "--quiet") {
      a->quiet = true;
    } else if (arg == "--verbose") {
      a->options.trace = [](const char* line) { std::fputs(line, stderr); };
    } else if (arg.size() > 2 && arg.substr(0, 2) == "--") {
      if (k + 1 >= args.size()) return "missing value after " + std::string(arg);
      if (!Option(arg, args[k + 1], a, &targets)) {
        return "bad option or value: " + std::string(arg) + " " + std::string(args[k + 1]);
      }
      ++k;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) return "give IN and OUT";
  if (targets > 1) return "give one of --lambda, --size, --bpp, --psnr";
  a->input = files[0];
  a->output = files[1];
  return {};
}

void ShowProgress(double fraction) {
  constexpr int kWidth = 40;
  const int filled = static_cast<int>(fraction * kWidth);
  std::string bar(kWidth, ' ');
  for (int k = 0; k < filled && k < kWidth; ++k) bar[static_cast<std::size_t>(k)] = '#';
  std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), static_cast<int>(fraction * 100.0));
  std::fflush(stderr);
}

rd::Planes PlanesOf(const Raster& picture) {
  rd::Planes planes;
  planes.width = picture.width;
  planes.height = picture.height;
  for (auto& p : planes.data) p.resize(std::size_t{picture.width} * picture.height);
  std::uint8_t* const to[3] = {planes.data[0].data(), planes.data[1].data(), planes.data[2].data()};
  fif::SplitPlanes(picture.bgr.data(), 3 * std::ptrdiff_t{picture.width}, picture.width,
                   picture.height, fif::PixelOrder::Bgr, to);
  return planes;
}

double CodedPixels(const rd::Planes& planes, unsigned range) {
  return static_cast<double>(planes.width - planes.width % range) *
         static_cast<double>(planes.height - planes.height % range);
}

}  // namespace

bool WantsRd(const Args& args) {
  for (std::string_view a : args) {
    if (a == "--rd") return true;
  }
  return false;
}

int RunEncodeRd(const Command& command, const Args& args) {
  RdArgs a;
  if (std::string problem = Parse(args, &a); !problem.empty()) return UsageError(command, problem);
  if (IsSameFile(a.input, a.output)) return InputFault(a.output, kOutputIsInput);
  // The coder's limits, held to from the picture's header before its pixels are read.
  static const std::string tooLarge =
      "too large for the rate-distortion coder: at most 32767 x "
      "65535 and " +
      std::to_string(rd::kMaxPixels) + " pixels";
  PictureLimits limits;
  limits.maxWidth = fif::kMaxWidth;
  limits.maxHeight = fif::kMaxHeight;
  limits.maxPixels = rd::kMaxPixels;
  limits.tooLarge = tooLarge.c_str();
  Raster picture;
  if (std::string error; !LoadPicture(a.input, &picture, &error, limits))
    return InputFault(a.input, error);
  const rd::Planes planes = PlanesOf(picture);
  const unsigned range =
      a.options.range != 0 ? a.options.range : rd::DefaultRange(planes.width, planes.height);
  if (a.bpp > 0.0) {
    a.options.bytes = static_cast<std::uint64_t>(a.bpp * CodedPixels(planes, range) / 8.0);
  }
  const bool bar = !a.quiet && isatty(STDERR_FILENO) != 0;
  if (bar) a.options.progress = ShowProgress;
  const rd::Result r = rd::Encode(planes, a.options);
  if (bar) std::fputs("\n", stderr);
  switch (r.status) {
    case rd::Status::Ok:
      break;
    case rd::Status::TooSmall:
      return InputFault(a.input, std::to_string(planes.width) + "x" +
                                     std::to_string(planes.height) + " holds no whole " +
                                     std::to_string(r.range) + "x" + std::to_string(r.range) +
                                     " block");
    case rd::Status::TooLarge:
      return InputFault(a.input, tooLarge);
    case rd::Status::BadGeometry:
      return UsageError(command, "--range and --step do not fit the format");
    case rd::Status::Cancelled:
      return InputFault(a.input, "cancelled");
    case rd::Status::BudgetTooSmall:
      return InputFault(a.input, "no file of this picture is that small: the smallest is " +
                                     std::to_string(r.minBytes) + " bytes");
  }
  if (std::string error; !WriteFileSafely(a.output, r.file, &error)) {
    return InputFault(a.output, error);
  }
  if (a.options.target == rd::Target::Psnr && r.psnr < a.options.psnr) {
    std::fprintf(stderr, "fiftool: %s: no coding reaches %.2f dB; this one has the most\n",
                 a.output.c_str(), a.options.psnr);
  }
  if (!a.quiet) {
    std::printf("%s: %zu bytes, %.3f bpp, PSNR %.2f dB (lambda %.4g, R %u, S %u, iteration %u)\n",
                a.output.c_str(), r.file.size(),
                8.0 * static_cast<double>(r.file.size()) / CodedPixels(planes, r.range), r.psnr,
                r.lambda, r.range, r.step, r.iteration + 1);
  }
  return kExitOk;
}

}  // namespace tools
