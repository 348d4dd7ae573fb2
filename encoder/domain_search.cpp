#include "encoder/domain_search.h"

#include <bit>
#include <cstddef>
#include <optional>

#include "dsp/kernels.h"
#include "dsp/screen.h"
#include "dsp/screen_tile.h"
#include "encoder/domain_cache.h"
#include "format/isometry.h"

namespace fif {

namespace {

// The candidate decision both searches share. True when the search is over.
class Decider {
 public:
  Decider(const CoderSettings& s, unsigned count, bool stopAtZero)
      : threshold_(s.threshold),
        best_(s.bestMatch != 0),
        stopAtZero_(stopAtZero),
        count_(count),
        rows_(static_cast<std::size_t>(s.domainRows)) {
    choice_.error = threshold_ + 1000.0;
  }

  // A measured candidate: error e (= total / count) of isometry k against domain entry
  // `entry`.
  bool Offer(double e, std::uint64_t total, double scale, double offset, unsigned k,
             std::size_t entry) {
    if (!best_) {
      if (e <= threshold_) {
        Take(e, total, scale, offset, k, entry);
        return true;
      }
      return false;
    }
    if (e < choice_.error) {
      Take(e, total, scale, offset, k, entry);
      // Nothing is below 0: the first perfect candidate stays the choice.
      return stopAtZero_ && e == 0.0;
    }
    return false;
  }

  // The largest error that can still change the outcome. In best-match mode only a
  // smaller total replaces the best: totals are whole numbers, so one less than the
  // best total at most (distinct totals give distinct errors).
  double Tau() const {
    if (!best_ || !choice_.found) return threshold_;
    const double below = static_cast<double>(total_ - 1) / count_;
    return below < threshold_ ? below : threshold_;
  }

  MatchChoice Result() const {
    MatchChoice c = choice_;
    // The starting error is threshold + 1000, which is not above a threshold of 2^63
    // or more: a block that met no candidate is split all the same.
    c.found = c.found && c.error <= threshold_;
    return c;
  }

 private:
  void Take(double e, std::uint64_t total, double scale, double offset, unsigned k,
            std::size_t entry) {
    total_ = total;
    choice_ = {true,
               e,
               scale,
               offset,
               k,
               static_cast<std::int32_t>(entry / rows_),
               static_cast<std::int32_t>(entry % rows_)};
  }

  double threshold_;
  bool best_;
  bool stopAtZero_;
  unsigned count_;
  std::size_t rows_;
  std::uint64_t total_ = 0;
  MatchChoice choice_;
};

}  // namespace

MatchChoice SearchReference(const CoderSettings& settings, const DomainLevel& level,
                            const RangeVariants& range) {
  const Kernels& kernels = GetKernels();
  Decider decider(settings, range.count, false);
  const unsigned count = range.count;
  std::size_t e = 0;
  for (std::int32_t i = 0; i < settings.domainCols; ++i) {
    for (std::int32_t j = 0; j < settings.domainRows; ++j, ++e) {
      const DomainBlock d = level.Entry(e);
      for (unsigned k = 0; k < kIsometryCount; ++k) {
        const std::uint8_t* r = range.samples[k];
        double s, o;
        const std::uint64_t p = d.spread == 0.0 ? 0 : kernels.dot(r, d.data, count);
        if (!kernels.fit(p, count, range.sum, d.sum, d.spread, d.mean, &s, &o)) continue;
        const std::uint64_t total = kernels.mapError(d.data, r, count, s, o);
        const double err = static_cast<double>(total) / count;
        if (decider.Offer(err, total, s, o, k, e)) return decider.Result();
      }
    }
  }
  return decider.Result();
}

namespace {

// True when the tile screen serves the range against the level: at sides 8 and 16 with
// the cell pre-bound only.
bool ServesTile(const DomainLevel& level, const RangeVariants& range) {
  return screen::ServesTile(range.count) &&
         (range.count <= 16 || (level.cells != nullptr && range.cells != nullptr));
}

// Whether a range block has a sample within 8 of either end of 0..255. Candidates whose
// maps clamp are common for such a block, and the screen's bound does not hold for
// them, so many of their maps pass the limit within the first sixteen samples. For the
// others a map's first check at side 16 seldom ends it, and costs more than it saves.
bool NearEnds(const std::uint8_t* samples, unsigned count) {
  for (unsigned i = 0; i < count; ++i)
    if (samples[i] <= 8 || samples[i] >= 247) return true;
  return false;
}

// The screened search of one range block, a stretch of the level's domains at a time
// (always in entry order, each stretch after the one before).
class FastSearch {
 public:
  FastSearch(const CoderSettings& settings, const DomainLevel& level, const RangeVariants& range)
      : kernels_(GetKernels()),
        level_(level),
        range_(range),
        decider_(settings, range.count, true),
        fitIn_{range.count, range.sum, level.sums, level.spreads, level.means},
        mapIn_{range.count, level.samples, range.samples, range.orders},
        in_(screen::InputFor(range.wide, range.count, range.sum, range.squares)) {
    in_.samples = level.samples;
    in_.spreads = level.spreads;
    in_.sums = level.sums;
    in_.highs = level.highs;
    in_.rootSpreads = level.rootSpreads;
    in_.highShares = level.highShares;
    in_.lowShares = level.lowShares;
    if (range.cells != nullptr && level.cells != nullptr) {
      in_.rangeCells = range.cells;
      in_.rangeHighRoot = range.highRoot;
      in_.cellArea = static_cast<double>(range.count / screen::kCells);
      in_.cells = level.cells;
      in_.highRoots = level.highRoots;
    }
    if (ServesTile(level, range)) {
      const unsigned paired = screen::PairedCount(range.count);
      screen::PairsOf(paired == range.count ? range.wide : range.cells, paired, pairs_);
      in_.pairs = pairs_;
    }
    if (range.count == 256) mapIn_.firstCheck = NearEnds(range.samples[0], range.count);
    tau_ = decider_.Tau();
    screen::SetTau(in_, tau_);
    limit_ = screen::TotalLimit(in_);
  }
  FastSearch(const FastSearch&) = delete;
  FastSearch& operator=(const FastSearch&) = delete;

  // Measures the candidates of entries [first, last); true when the search is over.
  bool Sweep(std::size_t first, std::size_t last) {
    screen::Hit hits[kBatch];
    for (std::size_t e = first; e < last;) {
      const unsigned n = kernels_.screen(in_, e, last, hits, kBatch);
      e = n == kBatch ? hits[n - 1].entry + 1 : last;
      if (Take(hits, n)) return true;
    }
    return false;
  }

  // Measures a batch of hits, in order, screened under the bound in force now; true
  // when the search is over. After a new best the remaining hits are screened again
  // under the tighter bound. The hits are fitted a group at a time before any is
  // measured: the fits do not depend on one another, so the processor overlaps their
  // divisions, where a fit just before its maps would wait behind the maps' branches.
  bool Take(screen::Hit* hits, unsigned n) {
    const double screened = tau_;
    FittedHit fits[kFitGroup];
    for (unsigned first = 0; first < n; first += kFitGroup) {
      const unsigned group = n - first < kFitGroup ? n - first : kFitGroup;
      const screen::Hit* g = hits + first;
      kernels_.fitHits(fitIn_, g, group, fits);
      // A flat hit's one candidate (fitHits leaves its place as it was).
      for (unsigned h = 0; h < group; ++h)
        if (g[h].mask == screen::kFlat) fits[h].accepted = 1;
      if (tau_ != screened) Rescreen(g, fits, 0, group);
      if (Measure(g, fits, group)) return true;
    }
    return false;
  }

  const screen::Input& In() const { return in_; }

  MatchChoice Result() const { return decider_.Result(); }

 private:
  // Hits per call of the screen.
  static constexpr unsigned kBatch = 32;
  // Hits fitted ahead of their maps.
  static constexpr unsigned kFitGroup = 16;

  // The candidates of hits [from, to) of a group under the bound in force now.
  void Rescreen(const screen::Hit* g, FittedHit* fits, unsigned from, unsigned to) const {
    for (unsigned h = from; h < to; ++h) {
      FittedHit& f = fits[h];
      if (f.accepted == 0) continue;
      const screen::Hit& hit = g[h];
      if (hit.mask == screen::kFlat) {
        const double high = static_cast<double>(level_.highs[hit.entry]);
        if (screen::FlatTotal(in_, high) > in_.flatLimit) f.accepted = 0;
        continue;
      }
      const screen::Verdict v = screen::ThresholdOf(in_, hit.entry);
      if (v.skip) {
        f.accepted = 0;
        continue;
      }
      const unsigned passing = screen::PassingMask(hit.dots, v.threshold);
      for (unsigned left = f.accepted; left != 0; left &= left - 1) {
        const auto j = static_cast<unsigned>(std::countr_zero(left));
        if ((passing >> f.isometries[j] & 1) == 0) f.accepted &= ~(1u << j);
      }
    }
  }

  // Measures a fitted group's candidates in order, hit by hit and each hit's in
  // isometry order; true when the search is over. A total above the limit has an error
  // above tau: that candidate cannot be chosen, and nothing of it is needed. So one call
  // maps the candidates up to the next within the limit, which is offered; a new best
  // screens the group's later hits again before the walk goes on.
  bool Measure(const screen::Hit* g, FittedHit* fits, unsigned group) {
    MapCursor cursor{0, fits[0].accepted};
    for (;;) {
      const MapStop stop = kernels_.mapWalk(mapIn_, g, fits, group, limit_, cursor);
      if (stop.hit == group) return false;
      if (Offer(g[stop.hit], fits[stop.hit], stop)) return true;
      if (Tighten()) Rescreen(g, fits, stop.hit + 1, group);
    }
  }

  // Offers the candidate a walk stopped at; true when the search is over.
  bool Offer(const screen::Hit& hit, const FittedHit& f, const MapStop& stop) {
    const std::size_t e = hit.entry;
    const unsigned count = range_.count;
    if (stop.candidate == kFlatCandidate) {
      // A flat domain of value v: scale 0 and offset v for every isometry, and the
      // same error for all eight, so only k = 0 can be chosen.
      const double total = screen::FlatTotal(in_, level_.means[e]);
      return decider_.Offer(total / count, static_cast<std::uint64_t>(total), 0.0, level_.means[e],
                            0, e);
    }
    const unsigned j = stop.candidate;
    return decider_.Offer(static_cast<double>(stop.total) / count, stop.total, f.scales[j],
                          f.offsets[j], f.isometries[j], e);
  }

  // After every candidate offered: a new best tightens the bound. True when it did.
  bool Tighten() {
    if (decider_.Tau() == tau_) return false;
    tau_ = decider_.Tau();
    screen::SetTau(in_, tau_);
    limit_ = screen::TotalLimit(in_);
    return true;
  }

  const Kernels& kernels_;
  const DomainLevel& level_;
  const RangeVariants& range_;
  Decider decider_;
  FitInput fitIn_;
  MapInput mapIn_;
  screen::Input in_;
  double tau_;
  // TotalLimit of the bound in force.
  std::uint64_t limit_;
  alignas(32) std::int16_t pairs_[screen::PairsSize(16)];
};

// Entries per stretch of a tiled sweep: samples and statistics of about 64 KB, which
// stay in the core's cache while every block of the tile screens them.
std::size_t StretchFor(unsigned count) {
  const std::size_t entries = 65536 / (count + 48);
  return entries < 64 ? 64 : entries & ~std::size_t{3};
}

}  // namespace

MatchChoice SearchFast(const CoderSettings& settings, const DomainLevel& level,
                       const RangeVariants& range) {
  FastSearch search(settings, level, range);
  search.Sweep(0, level.entries);
  return search.Result();
}

namespace {

// Entries per call of the tile screen: short, so that a block's bound tightens between
// calls, long enough that what a call costs once per block is shared (at sides 2 and 4
// its forms and rough scales; at every side the fits, which take a call's hits a group
// at a time): 128 took less time than 64 and 256.
constexpr std::size_t kTileStretch = 128;
static_assert(kMaxTile <= screen::kTileRanges);

// The open searches of a tile through the tile screen, a short stretch at a time, each
// measuring its own hits in order; a search that is over drops out.
void SweepTiled(const Kernels& kernels, const DomainLevel& level,
                std::optional<FastSearch>* searches, unsigned n) {
  unsigned open[kMaxTile];
  const screen::Input* ins[kMaxTile];
  for (unsigned t = 0; t < n; ++t) open[t] = t;
  screen::Hit hits[kMaxTile * kTileStretch];
  unsigned counts[kMaxTile];
  for (std::size_t e = 0; e < level.entries && n > 0; e += kTileStretch) {
    const std::size_t last = e + kTileStretch < level.entries ? e + kTileStretch : level.entries;
    for (unsigned t = 0; t < n; ++t) ins[t] = &searches[open[t]]->In();
    kernels.screenTile(ins, n, e, last, hits, kTileStretch, counts);
    unsigned kept = 0;
    for (unsigned t = 0; t < n; ++t) {
      if (!searches[open[t]]->Take(hits + t * kTileStretch, counts[t])) open[kept++] = open[t];
    }
    n = kept;
  }
}

}  // namespace

void SearchFastTile(const CoderSettings& settings, const DomainLevel& level,
                    const RangeVariants* ranges, unsigned count, MatchChoice* out) {
  constexpr unsigned kMax = kMaxTile;
  std::optional<FastSearch> searches[kMax];
  const Kernels& kernels = GetKernels();
  for (unsigned first = 0; first < count; first += kMax) {
    const unsigned n = count - first < kMax ? count - first : kMax;
    bool over[kMax];
    for (unsigned t = 0; t < n; ++t) {
      searches[t].emplace(settings, level, ranges[first + t]);
      over[t] = false;
    }
    bool tiled = true;
    for (unsigned t = 0; t < n; ++t) tiled = tiled && ServesTile(level, ranges[first + t]);
    if (tiled) {
      SweepTiled(kernels, level, searches, n);
      for (unsigned t = 0; t < n; ++t) out[first + t] = searches[t]->Result();
      continue;
    }
    const std::size_t stretch = StretchFor(ranges[first].count);
    unsigned open = n;
    for (std::size_t e = 0; e < level.entries && open > 0; e += stretch) {
      const std::size_t last = e + stretch < level.entries ? e + stretch : level.entries;
      for (unsigned t = 0; t < n; ++t) {
        if (over[t]) continue;
        if (searches[t]->Sweep(e, last)) {
          over[t] = true;
          --open;
        }
      }
    }
    for (unsigned t = 0; t < n; ++t) {
      out[first + t] = searches[t]->Result();
    }
  }
}

}  // namespace fif
