#pragma once
// fiftool's dispatch: finds the subcommand and runs it; --help lists them all.

namespace fif::fiftool {

int RunFiftool(int argc, char** argv);

}  // namespace fif::fiftool
