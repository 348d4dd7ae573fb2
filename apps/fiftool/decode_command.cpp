// fiftool decode IN.fif OUT.bmp|OUT.png [--passes N] [--scale K | --width W --height H]:
// the picture the viewer shows, or its maps run at K times the coded size, or at any size
// by running them at the next whole scale and reducing the picture.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <string>

#include "apps/fiftool/bmp_io.h"
#include "apps/fiftool/command.h"
#include "apps/fiftool/fif_input.h"
#include "apps/fiftool/files.h"
#include "apps/fiftool/png_io.h"
#include "apps/fiftool/resample.h"
#include "decoder/decoder.h"
#include "format/header.h"

namespace tools {
extern const Command kDecodeCommand;

namespace {

constexpr unsigned kMaxPasses = 1000;

enum class Format { Bmp, Png, Unknown };

Format FormatOf(std::string_view path) {
  if (path.size() < 4) return Format::Unknown;
  std::string ext(path.substr(path.size() - 4));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".bmp" ? Format::Bmp : ext == ".png" ? Format::Png : Format::Unknown;
}

bool ParseNumber(std::string_view text, unsigned low, unsigned high, unsigned* value) {
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && at == end && *value >= low && *value <= high;
}

// The size asked for with --width and --height (0 where not given), and the whole scale
// that reaches it: the smallest at which the decoded picture is at least as large both
// ways. One side alone keeps the coded picture's proportions.
struct Size {
  unsigned width = 0, height = 0;
};

Size Completed(Size asked, const fif::Header& h) {
  auto other = [](unsigned side, unsigned from, unsigned to) {
    const std::uint64_t v = (std::uint64_t{side} * to + from / 2) / from;
    return static_cast<unsigned>(std::clamp<std::uint64_t>(v, 1, 0xFFFF));
  };
  if (asked.height == 0) asked.height = other(asked.width, h.width, h.height);
  if (asked.width == 0) asked.width = other(asked.height, h.height, h.width);
  return asked;
}

unsigned ScaleFor(Size size, const fif::Header& h) {
  return std::max((size.width + h.width - 1) / h.width, (size.height + h.height - 1) / h.height);
}

std::string SizeText(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

struct ImageRelease {
  void operator()(DibImage* image) const { ReleaseImage(image); }
};

int Run(const Args& args) {
  std::vector<std::string_view> files;
  unsigned passes = 10;
  unsigned scale = 0;
  Size size;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool last = i + 1 >= args.size();
    if (args[i] == "--passes") {
      if (last || !ParseNumber(args[i + 1], 0, kMaxPasses, &passes))
        return UsageError(kDecodeCommand, "--passes takes a whole number from 0 to 1000");
      ++i;
    } else if (args[i] == "--scale") {
      if (last || !ParseNumber(args[i + 1], 1, kMaxDecodeScale, &scale))
        return UsageError(kDecodeCommand, "--scale takes a whole number from 1 to 16");
      ++i;
    } else if (args[i] == "--width" || args[i] == "--height") {
      unsigned& side = args[i] == "--width" ? size.width : size.height;
      if (last || !ParseNumber(args[i + 1], 1, 0xFFFF, &side))
        return UsageError(kDecodeCommand,
                          std::string(args[i]) + " takes a whole number of pixels from 1 to 65535");
      ++i;
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      return UsageError(kDecodeCommand, "unknown option " + std::string(args[i]));
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) return UsageError(kDecodeCommand);
  const bool sized = size.width != 0 || size.height != 0;
  if (sized && scale != 0)
    return UsageError(kDecodeCommand, "--scale goes without --width and --height");
  const std::string in(files[0]);
  const std::string out(files[1]);
  const Format format = FormatOf(out);
  if (format == Format::Unknown) return UsageError(kDecodeCommand, "OUT must end in .bmp or .png");

  if (IsSameFile(in, out)) return InputFault(out, kOutputIsInput);
  PodArray<std::uint8_t> bytes;
  if (std::string fault = ReadFif(in, &bytes); !fault.empty()) return InputFault(in, fault);
  // A file whose header does not read is decoded as it is, for the decoder's own fault.
  fif::Header header;
  const bool known =
      fif::ReadHeader(bytes.data(), bytes.size(), &header) == fif::HeaderStatus::Ok &&
      header.width > 0 && header.height > 0;
  if (sized && known) {
    size = Completed(size, header);
    scale = ScaleFor(size, header);
    if (scale > kMaxDecodeScale)
      return InputFault(in, SizeText(size.width, size.height) +
                                " is more than 16 times the coded " +
                                SizeText(header.width, header.height));
  }
  FifDecoder decoder;
  decoder.options.passes = passes;
  decoder.options.scale = scale == 0 ? 1 : scale;
  DibImage* decoded = nullptr;
  if (const DecodeStatus status = Decode(decoder, bytes.data(), bytes.size(), &decoded);
      status != DecodeStatus::Ok) {
    std::string fault = FaultText(decoder.fault, decoder.faultBit);
    if (status == DecodeStatus::BadScale)
      fault = "scale " + std::to_string(decoder.options.scale) + " would give a " +
              SizeText(std::uint64_t{decoder.options.scale} * decoder.width,
                       std::uint64_t{decoder.options.scale} * decoder.height) +
              " picture: " + fault;
    return InputFault(in, fault);
  }
  const std::unique_ptr<DibImage, ImageRelease> image(decoded);
  Raster reduced;
  RasterView view = ViewOf(*image);
  if (sized && (size.width != image->width || size.height != image->height)) {
    reduced = Resample(view, size.width, size.height);
    view = ViewOf(reduced);
  }

  std::vector<std::uint8_t> encoded;
  if (format == Format::Bmp) {
    encoded = EncodeBmp(view);
  } else if (std::string error; !EncodePng(view, &encoded, &error)) {
    return InputFault(in, error + " (the picture is " + SizeText(view.width, view.height) + ")");
  }
  if (std::string error; !WriteFileSafely(out, encoded, &error)) return InputFault(out, error);
  return kExitOk;
}

}  // namespace

const Command kDecodeCommand = {
    "decode", "IN.fif OUT.bmp|OUT.png [--passes N] [--scale K | --width W --height H]",
    "decode IN.fif as the viewer shows it (N passes, 10 by default) into a 24-bit BMP or an "
    "8-bit RGB PNG; at K times its size (1 to 16) by running its maps larger, or at W x H "
    "(either alone keeps the proportions) by running them at the next whole scale and "
    "reducing with a Lanczos-3 filter",
    Run};

}  // namespace tools
