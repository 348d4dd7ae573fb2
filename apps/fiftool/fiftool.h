#pragma once
// fiftool's dispatch: finds the subcommand and runs it; --help lists them all.
namespace tools {

int RunFiftool(int argc, char** argv);

}  // namespace tools
