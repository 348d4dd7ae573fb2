// fiftool compare A B: PSNR and the largest sample difference of two pictures.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/fiftool/command.h"
#include "apps/fiftool/files.h"
#include "apps/fiftool/options.h"
#include "apps/fiftool/psnr.h"

namespace fif::fiftool {
extern const Command kCompareCommand;

namespace {

constexpr const char kSynopsis[] = "[OPTIONS] A B";

int Run(const Args& words) {
  const CommandLine line{"compare",
                         kSynopsis,
                         "PSNR (red, green and blue pooled, peak 255) and the largest sample\n"
                         "difference of two pictures (BMP, PNG, JPEG or PPM; one may be '-')\n"
                         "over their common area, aligned at the bottom-left corner",
                         {}};
  const ParseResult parsed = ParseOptions(line, words);
  if (parsed.outcome == ParseResult::Done) return kExitOk;
  if (parsed.outcome == ParseResult::Wrong) return kExitUsage;
  const std::vector<std::string>& args = parsed.operands;
  if (args.size() != 2) return Wrong("compare", "give two pictures");
  // Standard input can be read through only once, so a second '-' would find nothing left.
  if (args[0] == "-" && args[1] == "-") return Wrong("compare", "only one picture can be '-'");
  Raster pictures[2];
  // The pictures are loaded in operand order and the first failure ends the command, so at most
  // one input fault is reported.
  for (int i = 0; i < 2; ++i) {
    std::string error;
    if (!LoadPicture(args[i], &pictures[i], &error)) return InputFault(args[i], error);
  }
  const Raster& a = pictures[0];
  const Raster& b = pictures[1];
  const Comparison c = ComparePictures(a, b);
  // With no common area at least one picture is empty. The first is named if its own area is zero,
  // even when both are empty, otherwise the second.
  if (c.samples == 0)
    return InputFault(a.width * a.height == 0 ? args[0] : args[1], "empty picture");

  std::printf("area %ux%u", c.width, c.height);
  if (a.width != b.width || a.height != b.height)
    std::printf(" (common part of %ux%u and %ux%u, from the bottom-left corner)", a.width, a.height,
                b.width, b.height);
  const double psnr = c.Psnr();
  // No error at all makes the PSNR infinite. The word identical speaks of the common area, so
  // pictures of different sizes can get here too.
  if (std::isinf(psnr))
    std::printf("\nPSNR inf dB (identical)\n");
  else
    std::printf("\nPSNR %.2f dB\n", psnr);
  std::printf("max difference %u\n", c.maxDifference);
  return kExitOk;
}

}  // namespace

const Command kCompareCommand = {"compare", kSynopsis,
                                 "PSNR and the largest difference of two pictures", Run};

}  // namespace fif::fiftool
