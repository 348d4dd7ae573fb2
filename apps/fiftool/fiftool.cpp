#include "apps/fiftool/fiftool.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "apps/fiftool/command.h"

namespace tools {
namespace {

bool IsHelp(std::string_view word) {
  return word == "--help" || word == "-h";
}

void PrintHelp(std::FILE* to) {
  std::fputs("usage: fiftool COMMAND ARGUMENTS...\n\ncommands:\n", to);
  for (const Command* c : AllCommands()) {
    std::fprintf(to, "  fiftool %s %s\n      %s\n", c->name, c->synopsis, c->summary);
  }
  std::fputs("\nexit codes: 0 success, 1 wrong arguments, 2 bad input or output\n", to);
}

}  // namespace

int RunFiftool(int argc, char** argv) {
  if (argc < 2) {
    PrintHelp(stderr);
    return kExitUsage;
  }
  const std::string_view name = argv[1];
  if (IsHelp(name)) {
    PrintHelp(stdout);
    return kExitOk;
  }
  const Command* command = FindCommand(name);
  if (command == nullptr) {
    std::fprintf(stderr, "fiftool: unknown command '%s'\n", argv[1]);
    PrintHelp(stderr);
    return kExitUsage;
  }
  Args args(argv + 2, argv + argc);
  for (std::string_view a : args) {
    if (IsHelp(a)) {
      std::printf("usage: fiftool %s %s\n  %s\n", command->name, command->synopsis,
                  command->summary);
      return kExitOk;
    }
  }
  return command->run(args);
}

}  // namespace tools
