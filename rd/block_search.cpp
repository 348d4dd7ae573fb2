/*
 * Matches range blocks to domains in two stages that meet in the caller's Shortlists. SearchRanges
 * takes the jobs in batches: RankPool scores the pool's sketches and keeps the best vectors of
 * each range in a sorted Shortlist, which is copied into the caller's table. The second stage
 * reads that table back, splits each vector number into position and isometry, and has
 * MeasureCandidate fit the real samples. Without a pool only the second stage runs, so an earlier
 * search must have filled the table.
 */
#include "rd/block_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/kernels.h"
#include "dsp/sketch.h"
#include "format/format.h"
#include "format/isometry.h"

namespace fif::rd {

namespace {

constexpr unsigned kMaxCandidates = 128;
constexpr unsigned kBatch = 16;  // ranges scored against one tile while it is in cache

struct Shortlist {
  unsigned size = 0;
  float score[kMaxCandidates];
  unsigned vector[kMaxCandidates];

  // Until the list is full the bar is 0, so only negative scores get in; after that it is the
  // worst score kept. The capacity must be at least 1, which SearchRanges ensures.
  float Bar(unsigned capacity) const { return size < capacity ? 0.0f : score[size - 1]; }
  // Expects a score below the bar. With capacity 3 and scores -9, -5, -2, offering -6 overwrites
  // the -2 and leaves -9, -6, -5. Equal scores keep their order of arrival.
  void Offer(float s, unsigned v, unsigned capacity) {
    unsigned at = size < capacity ? size++ : capacity - 1;
    while (at > 0 && score[at - 1] > s) {
      score[at] = score[at - 1];
      vector[at] = vector[at - 1];
      --at;
    }
    score[at] = s;
    vector[at] = v;
  }
};

void RankPool(const DomainPool& pool, const std::int16_t* sketches, const float* units, unsigned n,
              float smax, unsigned capacity, Shortlist* lists) {
  float scores[kTile];
  const Kernels& kernels = GetKernels();
  const auto& tiles = pool.Tiles();
  for (unsigned tile = 0; tile < tiles.size(); ++tile) {
    for (unsigned r = 0; r < n; ++r) {
      Shortlist& list = lists[r];
      float bar = list.Bar(capacity);
      const sketch::Query query{sketches + r * kSketchCells, units[r], smax, bar};
      if (!kernels.scoreSketches(tiles[tile], query, scores)) continue;
      for (unsigned v = 0; v < kTile; ++v) {
        if (scores[v] < bar) {
          const unsigned id = tile * kTile + v;
          // The last tile can reach past the end of the pool, and the ids after this one are
          // larger still.
          if (id >= pool.Count()) break;
          list.Offer(scores[v], id, capacity);
          bar = list.Bar(capacity);
        }
      }
    }
  }
}

// Squared error of q and the integer offset o on the turned domain.
double MapErrorAt(const std::uint8_t* domain, const std::uint8_t* range, unsigned count, unsigned q,
                  int o) {
  const double offset = fif::DequantizeOffset(o < 0 ? 1 : 0, static_cast<unsigned>(std::abs(o)));
  return static_cast<double>(
      GetKernels().mapError(domain, range, count, fif::DequantizeScale(q), offset));
}

// Sum of (range - clamp(base + o, 0, 255))^2.
std::uint64_t OffsetError(const int* base, const std::uint8_t* range, unsigned count, int o) {
  std::uint64_t e = 0;
  for (unsigned k = 0; k < count; ++k) {
    const int v = std::clamp(base[k] + o, 0, 255);
    const int d = range[k] - v;
    e += static_cast<std::uint64_t>(d * d);
  }
  return e;
}

}  // namespace

double MeasureCandidate(const Geometry& g, const std::uint8_t* source, unsigned n,
                        const std::uint8_t* range, std::uint32_t rangeSum, unsigned i, unsigned j,
                        unsigned isometry, unsigned maxScaleQ, MatchParams* out) {
  const Kernels& kernels = GetKernels();
  const unsigned count = n * n;
  // These buffers limit n to 128.
  std::uint8_t upright[128 * 128];
  std::uint8_t domain[128 * 128];
  std::uint32_t domainSum = 0;
  std::uint64_t squares = 0;
  kernels.extractDomain(source, static_cast<std::int16_t>(g.width),
                        static_cast<std::int32_t>(i * g.step),
                        static_cast<std::int32_t>(j * g.step), n, 2, upright, &domainSum, &squares);
  ApplyIsometry(upright, domain, n, isometry);
  const double dot = static_cast<double>(kernels.dot(range, domain, count));
  const double sd = domainSum;
  const double sr = rangeSum;
  const double spread = count * static_cast<double>(squares) - sd * sd;
  // Least-squares slope of range over domain. Domain 10, 20, 30, 40 and range 15, 20, 25, 30 give
  // (4 * 2500 - 90 * 100) / (4 * 3000 - 100 * 100) = 0.5. A flat domain has no spread and takes
  // scale 0; a negative slope is clamped to 0 below.
  const double ls = spread > 0.0 ? (count * dot - sr * sd) / spread : 0.0;
  const double step = fif::kScaleStep;
  int centre = static_cast<int>(std::lround(ls / step));
  centre = std::clamp(centre, 0, static_cast<int>(maxScaleQ));

  // For whole offsets o, trunc(d * s + o) is o + trunc(d * s) but where the sum rounds to
  // a whole number: the offsets are ranked on the integers and the one chosen is then
  // measured with the decoder's own map.
  int base[128 * 128];
  std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
  int bestQ = 0, bestO = 0;
  for (int q = std::max(0, centre - 1); q <= std::min<int>(maxScaleQ, centre + 1); ++q) {
    const double s = fif::DequantizeScale(static_cast<unsigned>(q));
    std::int64_t rest = 0;
    for (unsigned k = 0; k < count; ++k) {
      base[k] = static_cast<int>(domain[k] * s);
      rest += range[k] - base[k];
    }
    const auto ideal = static_cast<double>(rest) / count;
    int o = std::clamp(static_cast<int>(std::floor(ideal + 0.5)), -255, 255);
    std::uint64_t e = OffsetError(base, range, count, o);
    // The mean difference ignores clamping, so the best offset may lie a little to one side. For
    // bases 250 and 100 and ranges 255 and 110 the mean 7.5 rounds to 8 with error 4, while 9
    // gives 1 and 10 gives 0. Each direction stops at the first step that does not improve.
    for (int dir : {-1, 1}) {
      for (int tries = 0; tries < 3; ++tries) {
        const int next = o + dir;
        if (next < -255 || next > 255) break;
        const std::uint64_t en = OffsetError(base, range, count, next);
        if (!(en < e)) break;
        e = en;
        o = next;
      }
    }
    // On a tie the smaller scale stays. At least one scale is tried, since the centre itself is
    // within the limits.
    if (e < best) {
      best = e;
      bestQ = q;
      bestO = o;
    }
  }
  out->i = static_cast<std::uint16_t>(i);
  out->j = static_cast<std::uint16_t>(j);
  out->isometry = static_cast<std::uint8_t>(isometry);
  out->q = static_cast<std::uint8_t>(bestQ);
  out->sign = static_cast<std::uint8_t>(bestO < 0 ? 1 : 0);
  out->magnitude = static_cast<std::uint8_t>(std::abs(bestO));
  return MapErrorAt(domain, range, count, static_cast<unsigned>(bestQ), bestO);
}

void SearchRanges(const Geometry& g, const DomainPool* pool, unsigned n, const std::uint8_t* source,
                  const RangeJob* jobs, unsigned jobCount, Shortlists* shortlists,
                  const SearchSettings& settings) {
  const unsigned count = n * n;
  const unsigned capacity = std::clamp(settings.candidates, 1u, kMaxCandidates);
  const float smax = static_cast<float>(fif::DequantizeScale(settings.maxScaleQ));
  const unsigned rows = static_cast<unsigned>(g.grid.domainRows);
  std::int16_t sketches[kBatch * kSketchCells];
  float units[kBatch];
  Shortlist lists[kBatch];
  for (unsigned first = 0; first < jobCount; first += kBatch) {
    const unsigned batch = std::min(kBatch, jobCount - first);
    if (pool != nullptr) {
      for (unsigned r = 0; r < batch; ++r) {
        units[r] = RangeSketch(jobs[first + r].samples, n, sketches + r * kSketchCells);
        lists[r].size = 0;
      }
      RankPool(*pool, sketches, units, batch, smax, capacity, lists);
      for (unsigned r = 0; r < batch; ++r) {
        // The unused tail is overwritten too: the reading loop below stops at the first
        // kNoCandidate, and vectors of an earlier search must not follow the new ones.
        for (unsigned c = 0; c < capacity; ++c) {
          shortlists->Set(jobs[first + r].list, c,
                          c < lists[r].size ? lists[r].vector[c] : kNoCandidate);
        }
      }
    }
    for (unsigned r = 0; r < batch; ++r) {
      const RangeJob& job = jobs[first + r];
      std::uint32_t sum = 0;
      for (unsigned s = 0; s < count; ++s) sum += job.samples[s];
      for (unsigned c = 0; c < capacity; ++c) {
        const unsigned v = shortlists->Get(job.list, c);
        if (v == kNoCandidate) break;
        // The position counts down the rows of one domain column before the next: with 10 rows, 23
        // is column 2, row 3.
        const unsigned position = DomainPool::Position(v);
        MatchParams params;
        const double e =
            MeasureCandidate(g, source, n, job.samples, sum, position / rows, position % rows,
                             DomainPool::Isometry(v), settings.maxScaleQ, &params);
        // The result already in `out` competes as well, so its error has to be kNoMatch, read as
        // infinity, when a search against a new source begins.
        if (e < job.out->Error()) {
          job.out->error = static_cast<std::uint32_t>(e);
          job.out->params = params;
        }
      }
    }
  }
}

}  // namespace fif::rd
