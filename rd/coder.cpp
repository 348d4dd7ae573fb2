#include "rd/coder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "bits/header.h"
#include "rd/block_search.h"
#include "rd/parallel.h"
#include "rd/work.h"

namespace rd {

namespace {

bool IsPowerOfTwo(unsigned v) {
  return v != 0 && (v & (v - 1)) == 0;
}

bool Better(const Options& o, const Geometry& g, const Outcome& a, const Outcome& b) {
  if (!b.valid) return true;
  switch (o.target) {
    case Target::Lambda:
      return a.error + o.lambda * static_cast<double>(a.bits) <
             b.error + o.lambda * static_cast<double>(b.bits);
    case Target::Size:
      return a.error < b.error;
    case Target::Psnr: {
      const bool aMeets = Psnr(a.error, Samples(g)) >= o.psnr;
      const bool bMeets = Psnr(b.error, Samples(g)) >= o.psnr;
      if (aMeets != bMeets) return aMeets;
      return aMeets ? a.bits < b.bits : a.error < b.error;
    }
  }
  return false;
}

}  // namespace

double Psnr(double squaredError, double samples) {
  if (squaredError <= 0.0) return 999.0;
  return 10.0 * std::log10(255.0 * 255.0 * samples / squaredError);
}

Result Encode(const Planes& picture, const Options& options) {
  Result result;
  const unsigned range =
      options.range != 0 ? options.range : DefaultRange(picture.width, picture.height);
  if (!IsPowerOfTwo(range) || range > fif::kMaxRange || options.step > fif::kMaxDomainStep) {
    result.status = Status::BadGeometry;
    return result;
  }
  Work w;
  w.g = MakeGeometry(picture.width, picture.height, range, options.step);
  w.picture = &picture;
  w.options = options;
  w.options.candidates = std::clamp(options.candidates, 1u, 32u);
  w.threads = options.threads != 0 ? options.threads : DefaultThreads();
  result.range = w.g.range;
  result.step = w.g.step;
  if (w.g.width > fif::kMaxWidth || w.g.height > fif::kMaxHeight ||
      std::uint64_t{w.g.width} * w.g.height > kMaxPixels) {
    result.status = Status::TooLarge;
    return result;
  }
  if (w.g.width == 0 || w.g.height == 0) {
    result.status = Status::TooSmall;
    return result;
  }
  const std::uint64_t leastBits = 3ull * w.g.Blocks() * fif::kFlatBits;
  if (options.target == Target::Size && BudgetBits(options.bytes) < leastBits) {
    result.status = Status::BudgetTooSmall;
    result.minBytes = fif::kHeaderSize + fif::StreamBytesFor(leastBits);
    return result;
  }
  for (unsigned p = 0; p < 3; ++p) {
    // The input is the first domain source, cropped to the coded size.
    w.source[p].resize(static_cast<std::size_t>(w.g.width) * w.g.height);
    for (unsigned y = 0; y < w.g.height; ++y) {
      std::copy_n(picture.data[p].data() + static_cast<std::size_t>(y) * picture.width, w.g.width,
                  w.source[p].data() + static_cast<std::size_t>(y) * w.g.width);
    }
  }
  Planes cropped;
  cropped.width = w.g.width;
  cropped.height = w.g.height;
  for (unsigned p = 0; p < 3; ++p) cropped.data[p] = w.source[p];
  w.picture = &cropped;
  for (unsigned p = 0; p < 3; ++p) {
    PrepareRanges(w.g, cropped.data[p].data(), &w.choices[p], &w.ranges[p]);
    for (const LevelRanges& lr : w.ranges[p]) {
      w.shortlists[p].emplace_back(lr.nodes.size() * w.options.candidates, kNoCandidate);
    }
  }

  auto best = std::make_unique<Outcome>();
  const unsigned iterations = std::max(1u, options.iterations);
  auto consider = [&](std::unique_ptr<Outcome>& current, unsigned round) {
    if (options.trace) {
      char line[160];
      std::snprintf(line, sizeof line,
                    "iteration %u: lambda %.4g, %llu bits, PSNR %.3f dB (promised %.3f)\n",
                    round + 1, current->lambda, static_cast<unsigned long long>(current->bits),
                    Psnr(current->error, Samples(w.g)), Psnr(current->promised, Samples(w.g)));
      options.trace(line);
    }
    const bool better = Better(options, w.g, *current, *best);
    if (better) {
      std::swap(best, current);
      result.iteration = round;
    }
    return better;
  };
  // Before any search the lambda of a budget is not known; the one it would take
  // without Match records is a bound the first search can safely prune well below.
  double firstGuess = 0.0;
  if (options.target == Target::Size && w.g.HasDomains()) {
    for (auto& plane : w.choices) {
      for (Choice& c : plane) c.matchError = std::numeric_limits<double>::infinity();
    }
    firstGuess = LambdaForBits(w, BudgetBits(options.bytes));
    if (options.trace) {
      char line[80];
      std::snprintf(line, sizeof line, "lambda without Match records: %.4g\n", firstGuess);
      options.trace(line);
    }
  }
  for (unsigned it = 0; it < iterations; ++it) {
    // Below the lambda in force a Match never beats a constant: no need to search.
    const double known = options.target == Target::Lambda ? options.lambda
                         : it == 0                        ? 0.25 * firstGuess
                                                          : 0.5 * best->lambda;
    const double flatEnough = known * (w.g.matchBits - fif::kFlatBits);
    // The sketches rank domains of a source that changes little after the first
    // iterations: most searches only measure the kept shortlists again.
    const bool rescan = it < std::max(1u, options.rescans);
    Search(w, flatEnough, rescan, static_cast<double>(it) / iterations, (it + 0.9) / iterations);
    auto current = RealiseForTarget(w, it == 0 ? 0.0 : best->lambda);
    const bool better = consider(current, it);
    const Outcome& latest = better ? *best : *current;
    // Part way to what the decoder's last pass reads: undamped, the search oscillates.
    const double weight = options.blend;
    for (unsigned p = 0; p < 3; ++p) {
      for (std::size_t s = 0; s < w.source[p].size(); ++s) {
        w.source[p][s] = static_cast<std::uint8_t>(
            std::lround((1.0 - weight) * w.source[p][s] + weight * latest.lastSource[p][s]));
      }
    }
  }
  if (options.progress) options.progress(1.0);
  result.file = std::move(best->file);
  result.lambda = best->lambda;
  result.bits = best->bits;
  result.psnr = Psnr(best->error, Samples(w.g));
  return result;
}
}  // namespace rd
