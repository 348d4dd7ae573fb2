#pragma once
// What a fuzz target does when a property fails: say which and where, then abort, so
// that libFuzzer (or the replay program) stops on the input and keeps it.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fif {

namespace fuzz {

[[noreturn]] inline void Fail(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what.c_str());
  std::abort();
}

}  // namespace fuzz

#define FUZZ_CHECK(cond) \
  ((cond) ? static_cast<void>(0) : ::fif::fuzz::Fail(__FILE__, __LINE__, #cond))
// An oracle's verdict: empty when every property holds, else the fault.
#define FUZZ_CHECK_VERDICT(verdict)                                                 \
  do {                                                                              \
    const std::string fuzzVerdict_ = (verdict);                                     \
    if (!fuzzVerdict_.empty()) ::fif::fuzz::Fail(__FILE__, __LINE__, fuzzVerdict_); \
  } while (0)

}  // namespace fif
