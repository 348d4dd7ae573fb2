// fiftool decode IN.fif OUT.bmp|OUT.png [--passes N]: the picture the viewer shows.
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
#include "decoder/decoder.h"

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

bool ParsePasses(std::string_view text, unsigned* passes) {
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, *passes);
  return ec == std::errc() && at == end && *passes <= kMaxPasses;
}

struct ImageRelease {
  void operator()(DibImage* image) const { ReleaseImage(image); }
};

int Run(const Args& args) {
  std::vector<std::string_view> files;
  unsigned passes = 10;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--passes") {
      if (i + 1 >= args.size() || !ParsePasses(args[i + 1], &passes))
        return UsageError(kDecodeCommand, "--passes takes a whole number from 0 to 1000");
      ++i;
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      return UsageError(kDecodeCommand, "unknown option " + std::string(args[i]));
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) return UsageError(kDecodeCommand);
  const std::string in(files[0]);
  const std::string out(files[1]);
  const Format format = FormatOf(out);
  if (format == Format::Unknown) return UsageError(kDecodeCommand, "OUT must end in .bmp or .png");

  PodArray<std::uint8_t> bytes;
  if (std::string fault = ReadFif(in, &bytes); !fault.empty()) return InputFault(in, fault);
  FifDecoder decoder;
  decoder.options.passes = passes;
  DibImage* decoded = nullptr;
  if (Decode(decoder, bytes.data(), bytes.size(), &decoded) != DecodeStatus::Ok)
    return InputFault(in, FaultText(decoder.fault, decoder.faultBit));
  const std::unique_ptr<DibImage, ImageRelease> image(decoded);

  std::vector<std::uint8_t> encoded;
  if (format == Format::Bmp) {
    encoded = EncodeBmp(ViewOf(*image));
  } else if (std::string error; !EncodePng(ViewOf(*image), &encoded, &error)) {
    return InputFault(in, error + " (the picture is " + std::to_string(image->width) + "x" +
                              std::to_string(image->height) + ")");
  }
  if (std::string error; !WriteFileSafely(out, encoded, &error)) return InputFault(out, error);
  return kExitOk;
}

}  // namespace

const Command kDecodeCommand = {
    "decode", "IN.fif OUT.bmp|OUT.png [--passes N]",
    "decode IN.fif as the viewer shows it (N passes, 10 by default) into a 24-bit BMP or an "
    "8-bit RGB PNG",
    Run};

}  // namespace tools
