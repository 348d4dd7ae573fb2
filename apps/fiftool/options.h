#pragma once
// fiftool's one option parser, used by every command. The GNU conventions: --name=value
// and --name value, -x value and -xvalue, switches bundled (-qv), "--" ends the options,
// a lone "-" is an operand (standard input or output). Options and operands may come in
// any order.
//
// A command describes its options in a table: one line per option, holding the names,
// the default as --help shows it, the help text and what the value does. Adding an option
// to a command is adding a line there.
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fif::fiftool {

// Takes an option's value; returns what was expected when the value is refused, else "".
using Take = std::function<std::string(std::string_view value)>;

struct Option {
  const char* name;      // long name, without the dashes
  char letter;           // short form, 0 for none
  const char* value;     // what the value is called in --help ("N"); nullptr for a switch
  const char* fallback;  // the default as --help shows it; "" for none
  const char* help;
  Take take;  // a switch gets an empty value
};

// The value setters that most options need.
Take Switch(bool* to);
Take Whole(unsigned* to, unsigned low, unsigned high);
Take PowerOfTwo(unsigned* to, unsigned low, unsigned high);
Take Number(double* to, double low, double high);
Take Text(std::string* to);
Take OneOf(std::string* to, std::initializer_list<const char*> choices);

struct ParseResult {
  enum Outcome { Go, Done, Wrong } outcome = Go;  // Done: --help or --version was answered
  std::vector<std::string> operands;
};

struct CommandLine {
  const char* command;   // "encode"
  const char* synopsis;  // the operands, as the usage line shows them
  const char* summary;   // what the command does, for --help
  std::span<const Option> options;
};

// Parses the words after the command's name. A refused word gets one line on standard
// error naming it and what was expected; --help and --version print to standard output.
ParseResult ParseOptions(const CommandLine& line, std::span<const std::string_view> words);

// The --help text of a command: usage, summary and every option with its default.
std::string HelpText(const CommandLine& line);

// "fiftool COMMAND: PROBLEM" and where to find help, on standard error. Returns 1.
int Wrong(const char* command, const std::string& problem);

// Library and format version, as --version prints them.
std::string VersionText();

}  // namespace fif::fiftool
