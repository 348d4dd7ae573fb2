// Refining a decoded coding block by block. The image the decoder's last pass reads is
// the domain source that decides the picture; searching against it exactly makes every
// block better on its own, but taking all of them at once changes that image so much
// that the picture gets worse. Only the blocks that gain most move in one round, and a
// round is kept only when the decoder confirms it.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "format/format.h"
#include "platform/parallel.h"
#include "rd/coder.h"
#include "rd/work.h"

namespace fif::rd {

namespace {

constexpr double kFirstShare = 0.25;  // of the blocks that gain, the share moved first
constexpr double kLeastShare = 0.02;

struct Gain {
  double value;
  unsigned plane, block;
};

// The blocks whose fresh choices beat their decoded cost by most, at `lambda`.
std::vector<Gain> Gains(const Work& w, const Outcome& best, double lambda) {
  std::vector<Gain> gains;
  PlaneDecision fresh[3];
  for (PlaneDecision& d : fresh) SizeDecision(w.g, &d);
  platform::ParallelFor(3, w.threads,
                        [&](unsigned p) { Decide(w.g, w.choices[p], lambda, &fresh[p]); });
  for (unsigned p = 0; p < 3; ++p) {
    for (unsigned b = 0; b < w.g.Blocks(); ++b) {
      const double now = best.blockError[p][b] + lambda * best.decisions[p].blockBits[b];
      const double next = fresh[p].blockError[b] + lambda * fresh[p].blockBits[b];
      if (next < now) gains.push_back({now - next, p, b});
    }
  }
  std::sort(gains.begin(), gains.end(), [](const Gain& a, const Gain& b) {
    if (a.value != b.value) return a.value > b.value;
    return a.plane != b.plane ? a.plane < b.plane : a.block < b.block;
  });
  return gains;
}

// Every block's choices from `best`, but those of the first `count` gains from the fresh
// search that `w.choices` holds.
void Merge(Work& w, const Outcome& best, const std::vector<Gain>& gains, std::size_t count) {
  std::vector<bool> moves[3];
  for (auto& m : moves) m.assign(w.g.Blocks(), false);
  for (std::size_t k = 0; k < count; ++k) moves[gains[k].plane][gains[k].block] = true;
  // The constants are the picture's and the same in both.
  const std::size_t perBlock = w.g.searchedPerBlock;
  for (unsigned p = 0; p < 3; ++p) {
    for (unsigned b = 0; b < w.g.Blocks(); ++b) {
      if (moves[p][b]) continue;
      const auto at = static_cast<std::ptrdiff_t>(b * perBlock);
      std::copy_n(best.matches[p].begin() + at, perBlock, w.choices[p].matches.begin() + at);
    }
  }
}

}  // namespace

void Polish(Work& w, std::unique_ptr<Outcome>& best, unsigned rounds, double progressFrom,
            double progressTo) {
  double share = kFirstShare;
  for (unsigned round = 0; round < rounds && w.g.HasDomains(); ++round) {
    if (w.options.cancelled && w.options.cancelled()) return;
    const double from = progressFrom + (progressTo - progressFrom) * round / rounds;
    for (unsigned p = 0; p < 3; ++p) w.source[p] = best->lastSource[p];
    const double flatEnough = 0.5 * best->lambda * (w.g.matchBits - fif::kFlatBits);
    Search(w, flatEnough, false, from, from + 0.8 * (progressTo - progressFrom) / rounds);
    const std::vector<Gain> gains = Gains(w, *best, best->lambda);
    if (gains.empty()) break;
    const auto count = std::max<std::size_t>(
        1, static_cast<std::size_t>(share * static_cast<double>(gains.size())));
    Merge(w, *best, gains, count);
    auto current = RealiseForTarget(w, best->lambda);
    if (w.options.trace) {
      char line[160];
      std::snprintf(line, sizeof line,
                    "polish %u: %zu of %zu blocks moved, lambda %.4g, %llu bits, PSNR %.3f dB\n",
                    round + 1, count, gains.size(), current->lambda,
                    static_cast<unsigned long long>(current->bits),
                    Psnr(current->error, Samples(w.g)));
      w.options.trace(line);
    }
    if (Better(w.options, w.g, *current, *best)) {
      Adopt(w, best, current);
    } else if (share == kLeastShare) {
      break;  // the same blocks would be offered again
    } else {
      share = std::max(kLeastShare, share / 2.0);
    }
  }
}

}  // namespace fif::rd
