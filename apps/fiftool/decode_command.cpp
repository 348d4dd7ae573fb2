// fiftool decode: the picture the viewer shows, through the library's decoder; or its maps
// run at K times the coded size (--scale), or at any size by running them at the next
// whole scale and reducing the picture (--width, --height). Into a BMP, PNG or PPM.
#include <cctype>
#include <string>
#include <vector>

#include "apps/fiftool/bmp_io.h"
#include "apps/fiftool/command.h"
#include "apps/fiftool/fif_input.h"
#include "apps/fiftool/files.h"
#include "apps/fiftool/jobs.h"
#include "apps/fiftool/options.h"
#include "apps/fiftool/png_io.h"
#include "apps/fiftool/ppm_io.h"
#include "fif/fif.h"
#include "platform/parallel.h"

namespace fif::fiftool {
extern const Command kDecodeCommand;

namespace {

constexpr const char kSynopsis[] = "[OPTIONS] IN.fif OUT | IN.fif -o OUT | IN.fif... -d DIR";
constexpr const char kSummary[] =
    "decode a .fif ('-' standard input) as the viewer shows it into a 24-bit BMP, an 8-bit\n"
    "RGB PNG or a PPM, chosen by OUT's extension or --format; at K times its size by running\n"
    "its maps larger, or at W x H (either alone keeps the proportions) by running them at\n"
    "the next whole scale and reducing with a Lanczos-3 filter";

constexpr unsigned kMaxScale = 16;

// Zero in scale, width or height means the option was not given, since the parser's ranges for
// them start at 1. That lets Run tell an explicit --scale 1 from none. The defaults here are
// repeated as text in the option table, so the two have to change together.
struct Settings {
  std::string output, folder, format;
  unsigned passes = 10, scale = 0, width = 0, height = 0, threads = 0;
  bool quiet = false, force = false, smooth = false;
};

// The table holds pointers into s, through which parsing stores the values, so s must stay in
// place and outlive the table.
std::vector<Option> Options(Settings& s) {
  return {
      {"output", 'o', "FILE", "", "the output ('-' standard output, with --format)",
       Text(&s.output)},
      {"output-dir", 'd', "DIR", "", "write each input to DIR/NAME.FORMAT", Text(&s.folder)},
      {"format", 'F', "bmp|png|ppm", "from OUT's extension; png with -d", "the output format",
       OneOf(&s.format, {"bmp", "png", "ppm"})},
      {"passes", 'n', "N", "10", "decoding passes (0 gives the white start picture)",
       Whole(&s.passes, 0, 1000)},
      {"scale", 0, "K", "1", "run the maps at K times the coded size",
       Whole(&s.scale, 1, kMaxScale)},
      {"width", 0, "W", "", "reduce to W pixels across", Whole(&s.width, 1, 0xFFFF)},
      {"height", 0, "H", "", "reduce to H rows", Whole(&s.height, 1, 0xFFFF)},
      {"smooth-edges", 0, nullptr, "", "soften the seams between blocks (for --scale)",
       Switch(&s.smooth)},
      {"threads", 'j', "N", "every core", "files decoded at once",
       Whole(&s.threads, 1, platform::kMaxWorkers)},
      {"force", 'f', nullptr, "", "write an output whose name does not match the format",
       Switch(&s.force)},
      {"quiet", 'q', nullptr, "", "no result line", Switch(&s.quiet)},
  };
}

// Matches the end of the name without regard to case, so "A.PNM" gives "ppm". A name with no known
// extension gives an empty string, which Run turns into a usage error.
std::string FormatOf(const std::string& path) {
  std::string lower = path;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 127 become where char is signed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* f : {"bmp", "png", "ppm"})
    if (lower.ends_with(std::string(".") + f)) return f;
  if (lower.ends_with(".pnm")) return "ppm";
  return {};
}

std::string SizeText(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Gives the library's pixel buffer back on every way out of Decode. It must not be copied, because
// each copy would free the same memory again.
struct Freed {
  void* memory;
  ~Freed() { fif_free(memory); }
};

// The library reads the file (a pipe for '-') and makes the picture at the scale or the
// size asked for.
bool Decode(JobContext& c, const Settings& s, std::vector<std::uint8_t>* out, std::string* result) {
  const std::string& in = c.job.in;
  fif_decode_options options;
  fif_decode_options_init(&options);
  options.passes = s.passes;
  // Zero stands for no --scale, which means the coded size itself.
  options.scale = s.scale == 0 ? 1 : s.scale;
  options.width = s.width;
  options.height = s.height;
  options.smooth_edges = s.smooth ? 1 : 0;
  fif_image image;
  fif_image_init(&image);
  // Blue first and the bottom row first is how a 24-bit BMP stores its pixels. The PNG and PPM
  // encoders are handed the same view, so a change of layout here concerns all three.
  image.format = FIF_BGR8;
  image.orientation = FIF_BOTTOM_UP;
  fif_fault fault;
  fif_fault_init(&fault);
  const fif_status status =
      fif_decode_file(in == "-" ? "/dev/stdin" : in.c_str(), &options, &image, &fault);
  // Set up before the status is looked at, so that the fault returns below release the buffer as
  // well. The view only borrows these pixels and is valid until Decode returns.
  const Freed freed{image.pixels};
  if (status == FIF_CANNOT_OPEN) return c.Fault(in, "cannot open the file");
  if (status != FIF_OK) return c.Fault(in, FaultText(fault.what, fault.bit));
  const RasterView view{image.width, image.height, image.pixels, image.stride};
  if (s.format == "bmp") {
    *out = EncodeBmp(view);
  } else if (s.format == "ppm") {
    *out = EncodePpm(view);
  } else if (std::string error; !EncodePng(view, out, &error)) {
    return c.Fault(in, error + " (the picture is " + SizeText(view.width, view.height) + ")");
  }
  *result = c.job.out + ": " + SizeText(view.width, view.height) + " " + s.format + ", " +
            std::to_string(out->size()) + " bytes";
  return true;
}

int Run(const Args& args) {
  Settings s;
  const std::vector<Option> options = Options(s);
  const CommandLine line{"decode", kSynopsis, kSummary, options};
  const ParseResult parsed = ParseOptions(line, args);
  if (parsed.outcome == ParseResult::Done) return kExitOk;
  if (parsed.outcome == ParseResult::Wrong) return kExitUsage;
  // The parser checks each option by itself, so this conflict between options has to be caught
  // here.
  if ((s.width != 0 || s.height != 0) && s.scale != 0)
    return Wrong("decode", "--scale goes without --width and --height");

  std::vector<Job> jobs;
  std::string extension(1, '.');
  // Without --format the names are planned with .png, which agrees with the format chosen for -d
  // further down.
  extension += s.format.empty() ? "png" : s.format;
  if (!PlanJobs("decode", parsed.operands, s.output, s.folder, extension, &jobs)) return kExitUsage;
  // The format can be settled only after planning, because the output may come from -o or from a
  // plain operand and the planned job holds whichever it was. Looking at the first job relies on a
  // successful plan having at least one.
  if (s.format.empty()) {
    const std::string& out = jobs[0].out;
    if (out == "-") return Wrong("decode", "give --format to write standard output");
    s.format = s.folder.empty() ? FormatOf(out) : "png";
    if (s.format.empty())
      return Wrong("decode", out + " should end in .bmp, .png or .ppm, or give --format");
  }
  // FormatOf reads .pnm as ppm, so the name check has to accept that ending too.
  std::vector<std::string> extensions = {std::string(".").append(s.format)};
  if (s.format == "ppm") extensions.push_back(".pnm");
  if (const int refused = CheckJobs("decode", jobs, extensions, s.force); refused != 0)
    return refused;
  // The jobs may run at the same time and share s by reference. This works because s is complete
  // by now, format included, and Decode takes it as const.
  return RunJobs(jobs, s.threads, s.quiet, [&](JobContext& c) {
    return WriteJob(c, [&](JobContext& context, std::vector<std::uint8_t>* bytes,
                           std::string* result) { return Decode(context, s, bytes, result); });
  });
}

}  // namespace

const Command kDecodeCommand = {"decode", kSynopsis,
                                "decode a .fif into a BMP, PNG or PPM, at any size", Run};

}  // namespace fif::fiftool
