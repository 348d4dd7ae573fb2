#pragma once
// What the rate-distortion coder is asked for, and what it reports back.
#include <cstdint>
#include <functional>
#include <vector>

namespace fif::rd {

enum class Target {
  Lambda,  // minimise squared error + lambda x bits
  Size,    // the best picture whose file is at most `bytes` long
  Psnr,    // the smallest file that decodes to at least `psnr` dB
};

struct Options {
  Target target = Target::Lambda;
  double lambda = 100.0;
  std::uint64_t bytes = 0;
  double psnr = 0.0;
  unsigned range = 0;        // top-level block side; 0: chosen by picture size
  unsigned step = 0;         // domain step; 0: about 7 bits per domain index
  unsigned threads = 0;      // 0: every core
  unsigned iterations = 20;  // searches against a refreshed domain source
  unsigned maxScaleQ = 64;   // largest scale field tried (s <= 1.53)
  unsigned candidates = 32;  // candidates per block measured exactly
  unsigned rescans = 2;      // first iterations that rank all domains afresh
  double blend = 0.3;        // how far each domain source moves to the decoded one
  unsigned polish = 8;       // rounds of block-by-block refinement of the best coding
  // Called with one line per iteration; may be empty.
  std::function<void(const char*)> trace = {};
  // Called with the fraction done (0..1); may be empty.
  std::function<void(double)> progress = {};
  // Asked between iterations and polish rounds; true stops the coder with Cancelled.
  // May be empty. Like the two above, called on the caller's thread only.
  std::function<bool()> cancelled = {};
};

// The reader's limit (2^26 samples per plane, 8192 x 8192 for instance). With the default
// options the coder keeps about 50 bytes per pixel while it works, most of it the
// shortlists (candidates x 17 bits per searched node); a small step makes the domain
// pool, 320 bytes per domain position, the larger part.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;

// Three planes (red, green, blue) of width x height samples, row-major, row 0 first.
struct Planes {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> data[3];
};

enum class Status {
  Ok,
  TooSmall,        // the picture has no whole block of the chosen range size
  TooLarge,        // wider than 32767, higher than 65535, or more than kMaxPixels
  BadGeometry,     // range or step outside what the format can hold
  BudgetTooSmall,  // --size below the smallest file this picture can have
  Cancelled,       // Options::cancelled said so; no file
};

struct Result {
  Status status = Status::Ok;
  std::vector<std::uint8_t> file;  // header and stream, exactly as written to disk
  unsigned range = 0;
  unsigned step = 0;
  double lambda = 0.0;         // the lambda of the chosen coding
  double psnr = 0.0;           // of the decoded picture against the input (pooled RGB)
  std::uint64_t bits = 0;      // stream bits of all records
  std::uint64_t minBytes = 0;  // with BudgetTooSmall: the smallest file possible
  unsigned iteration = 0;      // which search produced the file (0 = against the input)
};

}  // namespace fif::rd
