/*
 * Parses a subcommand's words against its option table and builds the help, version and
 * usage-error texts. Each option carries a Take, a function made by Switch, Whole, Text and the
 * like, that stores an accepted value through a captured pointer and returns an empty string, or
 * else returns a description of what it expected. Parser finds the option, settles where its value
 * comes from, and turns such a description into an error line through Wrong. The variables behind
 * those pointers must therefore outlive the parse.
 */
#include "apps/fiftool/options.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "fif/fif.h"
#include "format/format.h"

#ifndef FIF_VERSION_TEXT
// Used when the build does not define the version, so VersionText still compiles.
#define FIF_VERSION_TEXT "unknown"
#endif

namespace fif::fiftool {
namespace {

std::string Quoted(std::string_view s) {
  std::string q(1, '\'');
  q.append(s);
  q += '\'';
  return q;
}

// Accepts the text only when the number fills it entirely: "12x" stops early at x, and from_chars
// skips no leading space or plus sign. `out` may be written even when this returns false, so
// callers scan into a local variable first.
template <typename T>
bool Scan(std::string_view text, T* out) {
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, *out);
  return !text.empty() && ec == std::errc() && at == end;
}

// One option word (or a bundle of short ones) at words[k]; advances k past what it used.
class Parser {
 public:
  Parser(const CommandLine& line, std::span<const std::string_view> words)
      : line_(line), words_(words) {}

  // Works from left to right, so --help after a wrong option is not reached, while options before
  // --help have already taken effect.
  ParseResult Run() {
    ParseResult result;
    bool options = true;
    for (k_ = 0; k_ < words_.size(); ++k_) {
      const std::string_view w = words_[k_];
      // Handles the empty word and the lone "-" first, which makes w[1] below valid. After "--"
      // everything is an operand, even a second "--".
      if (!options || w == "-" || w.empty() || w[0] != '-') {
        result.operands.emplace_back(w);
      } else if (w == "--") {
        options = false;
      } else if (w == "--help" || w == "-h") {
        std::fputs(HelpText(line_).c_str(), stdout);
        return {ParseResult::Done, {}};
      } else if (w == "--version") {
        std::fputs(VersionText().c_str(), stdout);
        return {ParseResult::Done, {}};
      } else if (!(w[1] == '-' ? Long(w.substr(2)) : Shorts(w.substr(1)))) {
        return {ParseResult::Wrong, {}};
      }
    }
    return result;
  }

 private:
  bool Long(std::string_view body) {
    // Splits at the first '=' only, so --name=a=b passes on "a=b", and --name= passes on an empty
    // value instead of taking the next word.
    const std::size_t eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    const Option* o = Find([&](const Option& x) { return name == x.name; });
    if (o == nullptr) return Fail("unknown option " + Quoted("--" + std::string(name)));
    if (o->value == nullptr) {
      if (eq != std::string_view::npos) return Fail("--" + std::string(name) + " takes no value");
      return Give(*o, {});
    }
    if (eq != std::string_view::npos) return Give(*o, body.substr(eq + 1));
    return GiveNext(*o);
  }

  bool Shorts(std::string_view letters) {
    for (std::size_t i = 0; i < letters.size(); ++i) {
      const char c = letters[i];
      const Option* o = Find([&](const Option& x) { return x.letter != 0 && c == x.letter; });
      if (o == nullptr) return Fail("unknown option " + Quoted(std::string("-") + c));
      if (o->value == nullptr) {
        if (!Give(*o, {})) return false;
        continue;
      }
      // The rest of the word is the value, or else the next word is.
      if (i + 1 < letters.size()) return Give(*o, letters.substr(i + 1));
      return GiveNext(*o);
    }
    return true;
  }

  bool GiveNext(const Option& o) {
    if (k_ + 1 >= words_.size())
      return Fail("--" + std::string(o.name) + " expects a value (" + o.value + ")");
    // Advances k_ so that Run does not treat the value as a word of its own. The word is taken
    // even if it starts with a dash, which lets "-" be a value.
    return Give(o, words_[++k_]);
  }

  // An empty answer from `take` means the value was stored; otherwise the answer is worded to fit
  // after "expects".
  bool Give(const Option& o, std::string_view value) {
    const std::string expected = o.take(value);
    if (expected.empty()) return true;
    return Fail("--" + std::string(o.name) + " expects " + expected + ", not " + Quoted(value));
  }

  // The first match wins, and the pointer refers into line_.options, so the CommandLine has to
  // stay alive while parsing.
  template <typename F>
  const Option* Find(F matches) const {
    for (const Option& o : line_.options)
      if (matches(o)) return &o;
    return nullptr;
  }

  bool Fail(const std::string& problem) {
    Wrong(line_.command, problem);
    return false;
  }

  const CommandLine& line_;
  std::span<const std::string_view> words_;
  std::size_t k_ = 0;
};

}  // namespace

Take Switch(bool* to) {
  return [to](std::string_view) {
    *to = true;
    return std::string();
  };
}

Take Whole(unsigned* to, unsigned low, unsigned high) {
  return [=](std::string_view v) {
    unsigned n = 0;
    if (Scan(v, &n) && n >= low && n <= high) {
      *to = n;
      return std::string();
    }
    return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
  };
}

Take PowerOfTwo(unsigned* to, unsigned low, unsigned high) {
  return [=](std::string_view v) {
    unsigned n = 0;
    // A power of two shares no bit with its predecessor: 8 & 7 is 0, but 12 & 11 is 8. Zero passes
    // this test too, so only `low` keeps it out.
    if (Scan(v, &n) && n >= low && n <= high && (n & (n - 1)) == 0) {
      *to = n;
      return std::string();
    }
    return "a power of two from " + std::to_string(low) + " to " + std::to_string(high);
  };
}

Take Number(double* to, double low, double high) {
  return [=](std::string_view v) {
    double d = 0.0;
    // from_chars also reads "inf" and "nan" as numbers; isfinite turns them away whatever the
    // bounds are.
    if (Scan(v, &d) && std::isfinite(d) && d >= low && d <= high) {
      *to = d;
      return std::string();
    }
    char range[96];
    std::snprintf(range, sizeof range, "a number from %g to %g", low, high);
    return std::string(range);
  };
}

Take Text(std::string* to) {
  return [to](std::string_view v) {
    if (v.empty()) return std::string("a non-empty value");
    *to = v;
    return std::string();
  };
}

Take OneOf(std::string* to, std::initializer_list<const char*> choices) {
  // Copied because the array behind an initializer_list may be gone by the time the returned
  // function runs.
  std::vector<std::string> list(choices.begin(), choices.end());
  return [to, list](std::string_view v) {
    std::string expected;
    for (const std::string& c : list) {
      if (v == c) {
        *to = c;
        return std::string();
      }
      // The list of choices grows while searching, giving a form like a|b|c, and is used only if
      // nothing matched.
      expected += (expected.empty() ? "" : "|") + c;
    }
    return "one of " + expected;
  };
}

ParseResult ParseOptions(const CommandLine& line, std::span<const std::string_view> words) {
  return Parser(line, words).Run();
}

std::string HelpText(const CommandLine& line) {
  std::string text = std::string("usage: fiftool ") + line.command + " " + line.synopsis + "\n" +
                     line.summary + "\n\noptions:\n";
  auto add = [&](char letter, const std::string& name, const char* value, const char* fallback,
                 const char* help) {
    std::string left = letter != 0 ? std::string("  -") + letter + ", " : std::string("      ");
    left += "--" + name;
    if (value != nullptr) left += std::string(" ") + value;
    // Help starts at column 24: "  -h, --help" is 12 characters and gets 12 spaces. A left part of
    // 24 or more puts its help on the next line, so the two never run together.
    if (left.size() < 24)
      left.append(24 - left.size(), ' ');
    else
      left += "\n" + std::string(24, ' ');
    text += left + help;
    // Null and an empty fallback both mean that no default is shown.
    if (fallback != nullptr && *fallback != '\0')
      text += std::string(" (default ") + fallback + ")";
    text += "\n";
  };
  for (const Option& o : line.options) add(o.letter, o.name, o.value, o.fallback, o.help);
  add('h', "help", nullptr, "", "this text");
  add(0, "version", nullptr, "", "the library and format version");
  return text;
}

// Returns the usage exit code, so a command can end with `return Wrong(...)`; Parser ignores it
// and reports the failure through its outcome.
int Wrong(const char* command, const std::string& problem) {
  std::fprintf(stderr, "fiftool %s: %s; see 'fiftool %s --help'\n", command, problem.c_str(),
               command);
  return 1;
}

std::string VersionText() {
  return std::string("fiftool ") + FIF_VERSION_TEXT + " (libfif " + fif_version_string() +
         ", file format version " + std::to_string(fif::kVersion) + ")\n";
}

}  // namespace fif::fiftool
