// fiftool encode: the encoder's own coder (encode_plain.h), the bytes Quarnel writes, or
// with --rd the rate-distortion coder (encode_rd.h); from a BMP, PNG, JPEG or PPM, one
// file or several.
#include <cmath>
#include <string>
#include <vector>

#include "apps/fiftool/command.h"
#include "apps/fiftool/crop.h"
#include "apps/fiftool/encode_plain.h"
#include "apps/fiftool/encode_rd.h"
#include "apps/fiftool/files.h"
#include "apps/fiftool/jobs.h"
#include "apps/fiftool/options.h"
#include "dsp/kernels.h"
#include "format/format.h"
#include "platform/parallel.h"

namespace fif::fiftool {
extern const Command kEncodeCommand;

namespace {

constexpr const char kSynopsis[] = "[OPTIONS] IN OUT.fif [R,S,T,F] | IN -o OUT.fif | IN... -d DIR";
constexpr const char kSummary[] =
    "code a picture (BMP, PNG, JPEG or PPM; '-' standard input) into a .fif: the file Quarnel\n"
    "writes for the parameters [R,S,T,F] (default [16,4,0.001,1]), or with --rd the best\n"
    "picture for a lambda, a size (--size, --bpp) or a PSNR";

// The range and step in plain serve both coders: the options write them there, and Run copies them
// into rd. The text in parameters stays unparsed until Run knows which coder is wanted.
struct Settings {
  std::string output, folder, parameters;
  unsigned threads = 0;
  bool quiet = false, force = false;
  PlainSettings plain;
  RdSettings rd;
};

// A coding target of --rd: counted, so that two of them can be refused.
Take Target(RdSettings* rd, fif_rd_target target, double* to, double low, double high) {
  // The returned function captures by value, so it keeps its own copy of this parser after Target
  // has returned. The captured pointers still lead into the caller's settings, which must outlive
  // it.
  const Take number = Number(to, low, high);
  return [=](std::string_view v) {
    std::string expected = number(v);
    // An empty string means the value was accepted, and any other text says what was expected. The
    // target is recorded and counted only on acceptance, so --size 5000 with --bpp 2 leaves the
    // count at 2 and Run refuses the pair.
    if (expected.empty()) {
      rd->options.target = target;
      ++rd->targets;
    }
    return expected;
  };
}

// As in decode, the entries point into s, here also into its nested plain and rd settings, so s
// must not move while they are in use.
std::vector<Option> Options(Settings& s) {
  RdSettings& r = s.rd;
  fif_rd_options& o = r.options;
  return {
      {"output", 'o', "FILE", "", "the output ('-' standard output)", Text(&s.output)},
      {"output-dir", 'd', "DIR", "", "write each input to DIR/NAME.fif", Text(&s.folder)},
      {"parameters", 'p', "[R,S,T,F]", "[16,4,0.001,1]", "the encoder's parameters",
       Text(&s.parameters)},
      {"range", 'r', "R", "16; --rd: by picture size", "top-level block side, a power of two",
       PowerOfTwo(&s.plain.range, 1, 128)},
      {"step", 's', "S", "4; --rd: about 7 bits per index", "domain step",
       Whole(&s.plain.step, 1, 255)},
      {"threads", 'j', "N", "every core", "threads; with several files, spread over them",
       Whole(&s.threads, 1, platform::kMaxWorkers)},
      {"force", 'f', nullptr, "", "write an output whose name does not end in .fif",
       Switch(&s.force)},
      {"quiet", 'q', nullptr, "", "no progress, notes or result line", Switch(&s.quiet)},
      {"verbose", 'v', nullptr, "", "--rd: a line per iteration", Switch(&s.rd.verbose)},
      {"reference", 0, nullptr, "", "the scalar kernels, the plain search, one thread",
       Switch(&s.plain.reference)},
      {"rd", 0, nullptr, "", "the rate-distortion coder", Switch(&r.on)},
      {"lambda", 0, "L", "100", "--rd: minimise error + L x bits",
       Target(&r, FIF_RD_LAMBDA, &o.lambda, 0.0, 1e12)},
      {"size", 0, "BYTES", "", "--rd: the best file of at most BYTES",
       Target(&r, FIF_RD_SIZE, &r.size, 1.0, 4e9)},
      {"bpp", 0, "B", "", "--rd: at most B bits per coded pixel",
       Target(&r, FIF_RD_BPP, &o.bpp, 1e-6, 1000.0)},
      {"psnr", 0, "DB", "", "--rd: the smallest file of at least DB dB",
       Target(&r, FIF_RD_PSNR, &o.psnr, 1.0, 200.0)},
      {"iterations", 0, "N", "20", "--rd: searches against a refreshed domain source",
       Whole(&o.iterations, 1, 100)},
      {"candidates", 0, "N", "32", "--rd: candidates per block measured exactly",
       Whole(&o.candidates, 1, 128)},
      {"max-scale", 0, "N", "64", "--rd: largest scale field tried", Whole(&o.max_scale, 1, 127)},
      {"blend", 0, "X", "0.3", "--rd: how far each domain source moves to the decoded one",
       Number(&o.blend, 0.0, 1.0)},
      {"polish", 0, "N", "8", "--rd: rounds of block-by-block refinement",
       Whole(&o.polish, 0, 100)},
  };
}

int Run(const Args& args) {
  Settings s;
  const std::vector<Option> options = Options(s);
  const CommandLine line{"encode", kSynopsis, kSummary, options};
  const ParseResult parsed = ParseOptions(line, args);
  if (parsed.outcome == ParseResult::Done) return kExitOk;
  if (parsed.outcome == ParseResult::Wrong) return kExitUsage;

  std::vector<std::string> files;
  // The parameters may stand anywhere among the operands: "a.bmp a.fif [8,4,0.001,1]" leaves two
  // files. Only the first word that starts with '[' is taken this way, and none if -p has already
  // given them, so a later one counts as a file name.
  for (const std::string& w : parsed.operands) {
    if (w.starts_with('[') && s.parameters.empty())
      s.parameters = w;
    else
      files.push_back(w);
  }
  // The options of both coders are parsed whether or not --rd is given, so the combinations are
  // checked here, once the whole line has been read and the order of the options no longer
  // matters.
  if (s.rd.on && s.rd.targets > 1)
    return Wrong("encode", "give one of --lambda, --size, --bpp, --psnr");
  if (!s.rd.on && s.rd.targets > 0)
    return Wrong("encode", "--lambda, --size, --bpp and --psnr need --rd");
  // Runs for the plain coder only. With --rd, bracketed parameters are refused by the next check
  // instead of being silently ignored.
  if (!s.rd.on && !SetParameters(s.parameters, &s.plain))
    return Wrong("encode",
                 "parameters are [R,S,T,F]: R a power of two from 1 to 128, S from 1 to 255, T a "
                 "finite number");
  if (s.rd.on && !s.parameters.empty())
    return Wrong("encode", "--rd takes --range and --step, not [R,S,T,F]");
  // --range and --step were parsed into the plain settings, so the rate-distortion coder gets them
  // by this copy. It has to come after parsing, and the plain coder does not read the result.
  s.rd.options.range = s.plain.range;
  s.rd.options.step = s.plain.step;
  // The size is held as a double so that it can pass through Target like the other targets. A
  // fraction such as 5000.5 is therefore within the parser's range and has to be caught here.
  if (s.rd.size != std::floor(s.rd.size))
    return Wrong("encode", "--size expects a whole number of bytes");

  std::vector<Job> jobs;
  if (!PlanJobs("encode", files, s.output, s.folder, ".fif", &jobs)) return kExitUsage;
  // Zero means the jobs may go ahead. Any other value is already the exit code to return.
  if (const int refused = CheckJobs("encode", jobs, {".fif"}, s.force); refused != 0)
    return refused;
  // Chosen before the jobs start, so that no picture is coded ahead of the switch.
  if (s.plain.reference) SelectKernels(KernelPath::Scalar);
  // What the coder takes, held to from the picture's header before its pixels are read.
  PictureLimits limits;
  // The messages below spell these limits out as numbers, so a change to the constants needs a
  // change to both texts.
  limits.maxWidth = fif::kMaxWidth;
  limits.maxHeight = fif::kMaxHeight;
  limits.maxPixels = fif::kMaxSamples;
  limits.tooLarge = s.rd.on ? "too large for the rate-distortion coder: at most 32767 x 65535 "
                              "and 2^26 pixels"
                            : "too large: at most 32767 pixels across, 65535 down and 2^26 in all";

  // --reference sets the thread count to one, whatever --threads says. Otherwise zero, the value
  // when the option is absent, is passed on, which the help describes as every core.
  return RunJobs(jobs, s.plain.reference ? 1 : s.threads, s.quiet, [&](JobContext& c) {
    return WriteJob(
        c, [&](JobContext& context, std::vector<std::uint8_t>* bytes, std::string* result) {
          // The picture and both strings are local to the job, so jobs running side by side share
          // only the settings and the limits, which they read and do not change.
          Raster picture;
          std::string fault, note;
          if (!LoadPicture(context.job.in, &picture, &fault, limits, &note))
            return context.Fault(context.job.in, fault);
          // A note does not stop the job: it is passed on after a successful load, and coding goes
          // on.
          if (!note.empty()) context.Note(context.job.in, note);
          // Either coder fills bytes and result, and its success or failure becomes the answer
          // WriteJob gets.
          return s.rd.on ? EncodeRd(context, picture, s.rd, bytes, result)
                         : EncodePlain(context, picture, s.plain, bytes, result);
        });
  });
}

}  // namespace

// Run is local to this file, so the rest of the program reaches it through this pointer.
const Command kEncodeCommand = {"encode", kSynopsis,
                                "code a picture into a .fif with the encoder's coder or --rd", Run};

}  // namespace fif::fiftool
