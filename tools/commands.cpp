/*
 * Keeps the table of the tool's commands, which callers can list or search by exact name. The two
 * error helpers print to stderr and return an exit code, so a command can return their result as
 * its own.
 */
#include <cstdio>

#include "tools/command.h"

namespace tools {

extern const Command kDecodeCommand;
extern const Command kInfoCommand;
extern const Command kCompareCommand;
#ifdef FIF_ENCODE_RD
extern const Command kEncodeCommand;
#endif

namespace {

// In the order --help lists them.
const Command* const kCommands[] = {&kDecodeCommand, &kInfoCommand, &kCompareCommand,
#ifdef FIF_ENCODE_RD
                                    &kEncodeCommand,
#endif
};

}  // namespace

std::span<const Command* const> AllCommands() {
  return kCommands;
}

const Command* FindCommand(std::string_view name) {
  for (const Command* c : kCommands)
    if (name == c->name) return c;
  return nullptr;
}

int UsageError(const Command& command, const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "fiftool: %s\n", problem.c_str());
  std::fprintf(stderr, "usage: fiftool %s %s\n", command.name, command.synopsis);
  return kExitUsage;
}

int InputFault(std::string_view file, std::string_view fault) {
  // A string_view need not end in a null character, so the lengths are passed as precisions.
  std::fprintf(stderr, "fiftool: %.*s: %.*s\n", static_cast<int>(file.size()), file.data(),
               static_cast<int>(fault.size()), fault.data());
  return kExitBadInput;
}

}  // namespace tools
