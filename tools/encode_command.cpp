// fiftool encode: the rate-distortion coder (--rd).
#include "tools/command.h"
#include "tools/encode_rd.h"

namespace tools {
// Run needs the name before the definition below, and extern gives the const external linkage,
// without which the table in tools/commands.cpp could not link to it.
extern const Command kEncodeCommand;

namespace {

int Run(const Args& args) {
  if (!WantsRd(args)) return UsageError(kEncodeCommand, "this encoder needs --rd");
  return RunEncodeRd(kEncodeCommand, args);
}

}  // namespace

const Command kEncodeCommand = {
    "encode", kEncodeRdSynopsis,
    "code a picture into a .fif file with the rate-distortion coder: the best picture for "
    "a lambda, a size (--size, --bpp) or a PSNR",
    Run};

}  // namespace tools
