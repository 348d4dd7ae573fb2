#include "encoder/parameters.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "format/format.h"

namespace fif {

namespace {

// The scan of "[%d,%d,%f,%d]", done by hand so that no input has undefined behaviour:
// a literal character must come next as it is; a number may follow blanks. Integers
// are read whole (sign and digits) and kept exact up to a bound well past every valid
// value, so that a value out of range is seen as such and never reduced to one in
// range.
class Scan {
 public:
  explicit Scan(const char* text) : at_(text) {}

  bool Literal(char c) {
    if (*at_ != c) return false;
    ++at_;
    return true;
  }

  // An integer; values beyond +-2^40 are kept as that bound.
  bool Integer(long long* out) {
    SkipBlanks();
    const char* p = at_;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    constexpr long long kBound = 1ll << 40;
    long long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
      if (value < kBound) value = value * 10 + (*p - '0');
    }
    if (value > kBound) value = kBound;
    *out = negative ? -value : value;
    at_ = p;
    return true;
  }

  // A single-precision number as %f reads it (strtof's syntax).
  bool Float(float* out) {
    SkipBlanks();
    char* end = nullptr;
    const float value = std::strtof(at_, &end);
    if (end == at_) return false;
    *out = value;
    at_ = end;
    return true;
  }

 private:
  void SkipBlanks() {
    while (std::isspace(static_cast<unsigned char>(*at_))) ++at_;
  }

  const char* at_;
};

}  // namespace

bool ParseParameters(int argc, const char* const* argv, Parameters* out) {
  if (argc != 4 || !ParseParameterString(argv[3], out)) return false;
  out->inputPath = argv[1];
  out->outputPath = argv[2];
  return true;
}

bool ParseParameterString(const char* text, Parameters* out) {
  long long r = 0, s = 0, f = 0;
  float t = 0.0f;
  Scan scan(text);
  // What follows the fourth number, the closing bracket included, is not checked.
  if (!(scan.Literal('[') && scan.Integer(&r) && scan.Literal(',') && scan.Integer(&s) &&
        scan.Literal(',') && scan.Float(&t) && scan.Literal(',') && scan.Integer(&f)))
    return false;
  // R and S are held to what the format can carry before they are narrowed.
  if (r < 1 || r > fif::kMaxRange || (r & (r - 1)) != 0) return false;
  if (s < 1 || s > fif::kMaxDomainStep) return false;
  // A tolerance that is not a number, or infinite, gives no threshold to compare with.
  if (!std::isfinite(t)) return false;
  out->range = static_cast<std::uint16_t>(r);
  out->step = static_cast<std::uint16_t>(s);
  out->tolerance = static_cast<double>(t);
  out->bestMatch = f != 0;
  return true;
}

}  // namespace fif
