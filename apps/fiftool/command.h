#pragma once
// fiftool's subcommands. Each lives in its own file and defines one Command; the table
// in commands.cpp lists them, so a new subcommand is a new file and one line there.
// Every command reads its words through the one option parser (options.h).
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fif::fiftool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitBadInput = 2;

// The fault of an output that names the input file.
inline constexpr const char kOutputIsInput[] = "the output is the input file: nothing is written";

// The words after the subcommand's name.
using Args = std::vector<std::string_view>;

struct Command {
  const char* name;
  const char* synopsis;  // the operands, as the usage line shows them
  const char* summary;   // one line for fiftool --help
  int (*run)(const Args& args);
};

std::span<const Command* const> AllCommands();
const Command* FindCommand(std::string_view name);

// "fiftool: FILE: FAULT" on standard error. Returns kExitBadInput.
int InputFault(std::string_view file, std::string_view fault);

}  // namespace fif::fiftool
