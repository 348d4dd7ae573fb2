/*
 * Holds one table of pointers to the subcommands, which the name lookup and the listing share. The
 * Command objects are defined elsewhere and only pointed to here.
 */
#include <cstdio>

#include "apps/fiftool/command.h"

namespace fif::fiftool {

extern const Command kDecodeCommand;
extern const Command kInfoCommand;
extern const Command kCompareCommand;
extern const Command kEncodeCommand;

namespace {

// In the order --help lists them.
const Command* const kCommands[] = {&kEncodeCommand, &kDecodeCommand, &kInfoCommand,
                                    &kCompareCommand};

}  // namespace

std::span<const Command* const> AllCommands() {
  return kCommands;
}

const Command* FindCommand(std::string_view name) {
  for (const Command* c : kCommands)
    if (name == c->name) return c;
  return nullptr;
}

int InputFault(std::string_view file, std::string_view fault) {
  // A string_view need not end in a null character, so each length goes in as the precision, which
  // printf takes as an int.
  std::fprintf(stderr, "fiftool: %.*s: %.*s\n", static_cast<int>(file.size()), file.data(),
               static_cast<int>(fault.size()), fault.data());
  return kExitBadInput;
}

}  // namespace fif::fiftool
