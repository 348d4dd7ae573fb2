// fiftool encode: the encoder's own coder (encode_plain.h), or with --rd the
// rate-distortion coder (encode_rd.h) where it is built.
#include "apps/fiftool/command.h"
#include "apps/fiftool/encode_plain.h"
#ifdef FIF_ENCODE_RD
#include "apps/fiftool/encode_rd.h"
#endif

namespace tools {
extern const Command kEncodeCommand;

namespace {

int Run(const Args& args) {
#ifdef FIF_ENCODE_RD
  if (WantsRd(args)) return RunEncodeRd(kEncodeCommand, args);
#endif
  return RunEncodePlain(kEncodeCommand, args);
}

#ifdef FIF_ENCODE_RD
constexpr const char kSynopsis[] =
    "IN.bmp|IN.png OUT.fif [R,S,T,F] [--threads N] [--reference] [--quiet]\n"
    "       fiftool encode IN.bmp|IN.png OUT.fif --rd [--lambda L | --size BYTES | --bpp B | "
    "--psnr DB] [--range R] [--step S] [--threads N] [--iterations N] [--polish N] "
    "[--candidates N] [--quiet] [--verbose]";
#else
constexpr const char* kSynopsis = kEncodePlainSynopsis;
#endif

}  // namespace

const Command kEncodeCommand = {
    "encode", kSynopsis,
    "code a picture: the file Quarnel writes, on every core (R,S,T,F defaults to "
    "[16,4,0.001,1]; --reference: the scalar serial path), or with --rd the best picture "
    "for a lambda, a size (--size, --bpp) or a PSNR",
    Run};

}  // namespace tools
