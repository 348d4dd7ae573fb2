#include "rd/coder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "format/header.h"
#include "platform/parallel.h"
#include "rd/block_search.h"
#include "rd/ranges.h"
#include "rd/work.h"

namespace fif::rd {

namespace {

bool IsPowerOfTwo(unsigned v) {
  return v != 0 && (v & (v - 1)) == 0;
}

// False, with the status set, for pictures and budgets the coder cannot serve.
bool Fits(const Work& w, Result* result) {
  if (w.g.width > fif::kMaxWidth || w.g.height > fif::kMaxHeight ||
      std::uint64_t{w.g.width} * w.g.height > kMaxPixels) {
    result->status = Status::TooLarge;
    return false;
  }
  if (w.g.width == 0 || w.g.height == 0) {
    result->status = Status::TooSmall;
    return false;
  }
  const std::uint64_t leastBits = 3ull * w.g.Blocks() * fif::kFlatBits;
  if (w.options.target == Target::Size && BudgetBits(w.options.bytes) < leastBits) {
    result->status = Status::BudgetTooSmall;
    result->minBytes = fif::kHeaderSize + fif::StreamBytesFor(leastBits);
    return false;
  }
  return true;
}

// The picture cropped to the coded size (a copy only where it is cropped) is both what is
// coded and the first domain source; every node's constant is found from it once.
void Prepare(const Planes& picture, Work* w, Planes* cropped) {
  const bool crop = picture.width != w->g.width || picture.height != w->g.height;
  if (crop) {
    cropped->width = w->g.width;
    cropped->height = w->g.height;
    w->picture = cropped;
  }
  for (unsigned p = 0; p < 3; ++p) {
    if (crop) {
      std::vector<std::uint8_t>& plane = cropped->data[p];
      plane.resize(static_cast<std::size_t>(w->g.width) * w->g.height);
      for (unsigned y = 0; y < w->g.height; ++y) {
        std::copy_n(picture.data[p].data() + static_cast<std::size_t>(y) * picture.width,
                    w->g.width, plane.data() + static_cast<std::size_t>(y) * w->g.width);
      }
    }
    const std::vector<std::uint8_t>& plane = w->picture->data[p];
    w->source[p] = plane;
    PrepareChoices(w->g, plane.data(), &w->choices[p]);
    const auto vectors =
        static_cast<std::uint32_t>(w->g.grid.domainCols * w->g.grid.domainRows * 8);
    w->shortlists[p].resize(w->g.searchedLevels);
    for (unsigned level = 0; level < w->g.searchedLevels; ++level) {
      w->shortlists[p][level].Assign(LevelNodes(w->g, level), w->options.candidates, vectors);
    }
  }
}

// Before any search the lambda of a budget is not known; the one it would take without
// Match records is a bound the first search can safely prune well below.
double FirstGuess(Work* w) {
  if (w->options.target != Target::Size || !w->g.HasDomains()) return 0.0;
  for (PlaneChoices& plane : w->choices) {
    for (MatchChoice& m : plane.matches) m.error = kNoMatch;
  }
  const double guess = LambdaForBits(*w, BudgetBits(w->options.bytes));
  if (w->options.trace) {
    char line[80];
    std::snprintf(line, sizeof line, "lambda without Match records: %.4g\n", guess);
    w->options.trace(line);
  }
  return guess;
}

// Part way to what the decoder's last pass reads: undamped, the search oscillates.
void Blend(Work* w, const Outcome& latest) {
  const double weight = w->options.blend;
  platform::ParallelFor(3, w->threads, [&](unsigned p) {
    std::vector<std::uint8_t>& source = w->source[p];
    for (std::size_t s = 0; s < source.size(); ++s) {
      const double v = (1.0 - weight) * source[s] + weight * latest.lastSource[p][s];
      source[s] = static_cast<std::uint8_t>(v + 0.5);
    }
  });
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
  w.options.candidates = std::clamp(options.candidates, 1u, 128u);
  w.threads = platform::WorkersFor(options.threads);
  result.range = w.g.range;
  result.step = w.g.step;
  if (!Fits(w, &result)) return result;
  Planes cropped;
  Prepare(picture, &w, &cropped);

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
      Adopt(w, best, current);
      result.iteration = round;
    }
    return better;
  };
  const double firstGuess = FirstGuess(&w);
  const double rounds = iterations + options.polish;
  auto stopped = [&] {
    if (!options.cancelled || !options.cancelled()) return false;
    result.status = Status::Cancelled;
    return true;
  };
  for (unsigned it = 0; it < iterations; ++it) {
    if (stopped()) return result;
    // Below the lambda in force a Match never beats a constant: no need to search.
    const double known = options.target == Target::Lambda ? options.lambda
                         : it == 0                        ? 0.25 * firstGuess
                                                          : 0.5 * best->lambda;
    const double flatEnough = known * (w.g.matchBits - fif::kFlatBits);
    // The sketches rank domains of a source that changes little after the first
    // iterations: most searches only measure the kept shortlists again.
    const bool rescan = it < std::max(1u, options.rescans);
    Search(w, flatEnough, rescan, it / rounds, (it + 0.9) / rounds);
    auto current = RealiseForTarget(w, it == 0 ? 0.0 : best->lambda);
    const bool better = consider(current, it);
    const Outcome& latest = better ? *best : *current;
    Blend(&w, latest);
  }
  Polish(w, best, options.polish, iterations / rounds, 1.0);
  if (stopped()) return result;
  if (options.progress) options.progress(1.0);
  result.file = std::move(best->file);
  result.lambda = best->lambda;
  result.bits = best->bits;
  result.psnr = Psnr(best->error, Samples(w.g));
  return result;
}

}  // namespace fif::rd
