/*
 * Turns the command line into one subcommand's run and the process's exit code. Help and version
 * are answered here; any other word is looked up by name, and the command gets the words after it.
 * Help prints whatever AllCommands returns.
 */
#include "apps/fiftool/fiftool.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "apps/fiftool/command.h"
#include "apps/fiftool/options.h"

namespace fif::fiftool {
namespace {

void PrintHelp(std::FILE* to) {
  std::fputs("usage: fiftool COMMAND [OPTIONS] OPERANDS...\n\ncommands:\n", to);
  for (const Command* c : AllCommands())
    std::fprintf(to, "  fiftool %s %s\n      %s\n", c->name, c->synopsis, c->summary);
  std::fputs(
      "\n'fiftool COMMAND --help' lists the command's options and their defaults.\n"
      "'-' is standard input or output. Exit codes: 0 success, 1 wrong arguments,\n"
      "2 bad input or output (with several files: any of them).\n",
      to);
}

}  // namespace

int RunFiftool(int argc, char** argv) {
  // Must come before argv[1] is read. Help nobody asked for goes to standard error with a usage
  // code.
  if (argc < 2) {
    PrintHelp(stderr);
    return kExitUsage;
  }
  const std::string_view name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintHelp(stdout);
    return kExitOk;
  }
  if (name == "--version" || name == "-V") {
    std::fputs(VersionText().c_str(), stdout);
    return kExitOk;
  }
  const Command* command = FindCommand(name);
  if (command == nullptr) {
    std::fprintf(stderr, "fiftool: unknown command '%s' (fiftool --help lists them)\n", argv[1]);
    return kExitUsage;
  }
  // With only a command name, both pointers are equal and the command gets an empty list.
  return command->run(Args(argv + 2, argv + argc));
}

}  // namespace fif::fiftool
