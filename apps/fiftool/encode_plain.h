#pragma once
// fiftool encode IN.bmp|IN.png OUT.fif [R,S,T,F] [--threads N] [--reference] [--quiet]
// The encoder's own coder: the bytes Quarnel writes for the same picture and
// parameters, on every core unless --threads says otherwise; --reference takes the
// scalar kernels, the plain search and one thread. On a terminal a progress bar,
// otherwise Quarnel's console text, and nothing with --quiet.
#include "apps/fiftool/command.h"

namespace tools {

inline constexpr const char kEncodePlainSynopsis[] =
    "IN.bmp|IN.png OUT.fif [R,S,T,F] [--threads N] [--reference] [--quiet]";

int RunEncodePlain(const Command& command, const Args& args);

}  // namespace tools
