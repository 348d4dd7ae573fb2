#pragma once
// fiftool encode IN OUT.fif --rd [--lambda L | --size BYTES | --bpp B | --psnr DB]
//   [--range R] [--step S] [--threads N] [--iterations N] [--quiet] [--verbose]
// The rate-distortion coder: an ordinary file of the format, chosen for the best
// picture per byte. IN is a 24-bit BMP or a PNG; plane row 0 is the bottom row of the
// picture, as the encoder takes it from a bitmap.
#include "apps/fiftool/command.h"

namespace tools {

inline constexpr const char kEncodeRdSynopsis[] =
    "IN.bmp|IN.png OUT.fif --rd [--lambda L | --size BYTES | --bpp B | --psnr DB] "
    "[--range R] [--step S] [--threads N] [--iterations N] [--quiet] [--verbose]";

// True when the words ask for the rate-distortion coder.
bool WantsRd(const Args& args);

int RunEncodeRd(const Command& command, const Args& args);

}  // namespace tools
