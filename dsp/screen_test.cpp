// Every kernel table's screen against screen::Scan, the reference, on domains cut from
// random and extreme planes, for bounds from none to tight.
#include "dsp/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "dsp/kernels.h"
#include "dsp/screen_tile.h"
#include "format/isometry.h"

namespace fif {

namespace {

struct Level {
  std::vector<std::uint8_t> samples, lows, highs;
  std::vector<std::uint32_t> sums;
  std::vector<double> spreads, roots, highShares, lowShares;
  // Sides 8 and 16: the cell pre-bound's sums and roots.
  std::vector<std::int16_t> cells;
  std::vector<double> highRoots;
};

Level Cut(const std::vector<std::uint8_t>& plane, int width, unsigned side, int positions) {
  Level l;
  const unsigned count = side * side;
  l.samples.resize(static_cast<std::size_t>(positions) * positions * count);
  for (int i = 0; i < positions; ++i) {
    for (int j = 0; j < positions; ++j) {
      std::uint8_t* out = &l.samples[(static_cast<std::size_t>(i) * positions + j) * count];
      std::uint32_t sum;
      std::uint64_t q;
      ScalarKernels().extractDomain(plane.data(), static_cast<std::int16_t>(width), i, j, side, 2,
                                    out, &sum, &q);
      const double sp = static_cast<double>(count) * static_cast<double>(q) -
                        static_cast<double>(static_cast<std::uint64_t>(sum) * sum);
      std::uint8_t lo = 255, hi = 0;
      for (unsigned t = 0; t < count; ++t) {
        lo = std::min(lo, out[t]);
        hi = std::max(hi, out[t]);
      }
      l.sums.push_back(sum);
      l.spreads.push_back(sp);
      l.lows.push_back(lo);
      l.highs.push_back(hi);
      const bool flat = sp == 0.0;
      l.roots.push_back(flat ? 0.0 : std::sqrt(sp));
      l.highShares.push_back(flat ? 0.0 : sp / (count * static_cast<double>(hi) - sum));
      l.lowShares.push_back(flat ? 0.0 : sp / (sum - count * static_cast<double>(lo)));
      if (screen::HasCells(side)) {
        std::int16_t c[screen::kCells];
        screen::CellSums(out, side, c);
        l.cells.insert(l.cells.end(), c, c + screen::kCells);
        l.highRoots.push_back(screen::HighRoot(c, side, q));
      }
    }
  }
  return l;
}

// The screen's input for one range block (its eight turns widened in `wide`) against
// one level of domains.
screen::Input InputOver(const std::vector<std::int16_t>& wide,
                        const std::vector<std::uint8_t>& block, const Level& level) {
  std::uint32_t sum = 0;
  std::uint64_t squares = 0;
  for (std::uint8_t v : block) {
    sum += v;
    squares += static_cast<std::uint64_t>(v) * v;
  }
  screen::Input in =
      screen::InputFor(wide.data(), static_cast<unsigned>(block.size()), sum, squares);
  in.samples = level.samples.data();
  in.spreads = level.spreads.data();
  in.sums = level.sums.data();
  in.highs = level.highs.data();
  in.rootSpreads = level.roots.data();
  in.highShares = level.highShares.data();
  in.lowShares = level.lowShares.data();
  return in;
}

// Gives `in` the cell pre-bound of the range whose eight turns are `turned`, its cell
// sums kept in `store`.
void AddCells(screen::Input& in, const std::vector<std::uint8_t>& turned, unsigned side,
              const Level& level, std::vector<std::int16_t>* store) {
  if (!screen::HasCells(side)) return;
  const unsigned count = side * side;
  store->assign(8 * screen::kCells, 0);
  for (unsigned k = 0; k < 8; ++k)
    screen::CellSums(&turned[k * count], side, store->data() + k * screen::kCells);
  std::uint64_t squares = 0;
  for (unsigned t = 0; t < count; ++t) squares += static_cast<std::uint64_t>(turned[t]) * turned[t];
  in.rangeCells = store->data();
  in.rangeHighRoot = screen::HighRoot(store->data(), side, squares);
  in.cellArea = count / screen::kCells;
  in.cells = level.cells.data();
  in.highRoots = level.highRoots.data();
}

// A range of the tile screen: a window of the plane at a random place, turned eight
// ways, its input over `level` in pair form with the cell pre-bound where the side has
// it. The input points into the vectors, so a TileRange stays where it was made.
struct TileRange {
  std::vector<std::uint8_t> turned;
  std::vector<std::int16_t> wide, cells, pairs;
  screen::Input in;
};

// `given`, when not null, is the range block in place of a window.
void MakeTileRange(const std::vector<std::uint8_t>& plane, int width, unsigned side,
                   const Level& level, std::mt19937& rng, TileRange* r,
                   const std::uint8_t* given = nullptr) {
  const unsigned count = side * side;
  std::vector<std::uint8_t> block(count);
  r->turned.resize(8 * count);
  if (given != nullptr) {
    block.assign(given, given + count);
  } else {
    const auto x0 = static_cast<unsigned>(rng() % (width - side));
    const auto y0 = static_cast<unsigned>(rng() % (width - side));
    for (unsigned t = 0; t < count; ++t) block[t] = plane[(y0 + t / side) * width + x0 + t % side];
  }
  for (unsigned k = 0; k < 8; ++k) ApplyIsometry(block.data(), &r->turned[k * count], side, k);
  r->wide.assign(r->turned.begin(), r->turned.end());
  r->in = InputOver(r->wide, block, level);
  AddCells(r->in, r->turned, side, level, &r->cells);
  const unsigned paired = screen::PairedCount(count);
  r->pairs.resize(screen::PairsSize(paired));
  screen::PairsOf(paired == count ? r->wide.data() : r->cells.data(), paired, r->pairs.data());
  r->in.pairs = r->pairs.data();
}

// The hits of [first, last) in batches of `capacity`, each batch going on after the
// last hit of a full one.
template <typename ScreenFn>
std::vector<screen::Hit> HitsInBatches(std::size_t first, std::size_t last, unsigned capacity,
                                       ScreenFn screenFn) {
  std::vector<screen::Hit> all, batch(capacity);
  for (std::size_t e = first; e < last;) {
    const unsigned n = screenFn(e, last, batch.data(), capacity);
    EXPECT_LE(n, capacity);
    for (unsigned h = 0; h < n; ++h) {
      // Entries in order, none outside [e, last).
      if (batch[h].entry < e || batch[h].entry >= last ||
          (h > 0 && batch[h].entry <= batch[h - 1].entry)) {
        ADD_FAILURE() << "hit " << h << " of a batch from " << e << " at entry " << batch[h].entry;
        return all;
      }
    }
    all.insert(all.end(), batch.begin(), batch.begin() + n);
    e = n == capacity ? batch[n - 1].entry + 1 : last;
  }
  return all;
}

// One call of a table's tile screen over [first, last) for ins[0 .. ranges) gives each
// range the reference's hits, one hit at a time; counts them, and the flat ones.
void ExpectTileAsReference(const Kernels& kernels, const std::vector<const screen::Input*>& ins,
                           unsigned ranges, std::size_t first, std::size_t last, int* seen,
                           int* flats) {
  const std::size_t stride = last - first;
  std::vector<screen::Hit> hits(stride * ranges);
  std::vector<unsigned> counts(ranges);
  kernels.screenTile(ins.data(), ranges, first, last, hits.data(), stride, counts.data());
  for (unsigned r = 0; r < ranges; ++r) {
    unsigned n = 0;
    screen::Hit ref;
    for (std::size_t e = first;
         screen::Scan(*ins[r], e, last, &ref, 1, ScalarKernels().dot8Wide) == 1;
         e = ref.entry + 1) {
      ASSERT_LT(n, counts[r]) << "range " << r;
      const screen::Hit& h = hits[r * stride + n++];
      ++*seen;
      *flats += ref.mask == screen::kFlat ? 1 : 0;
      ASSERT_EQ(h.entry, ref.entry) << "range " << r;
      ASSERT_EQ(h.mask, ref.mask) << "range " << r;
      if (ref.mask != screen::kFlat) {
        for (int t = 0; t < 8; ++t) ASSERT_EQ(h.dots[t], ref.dots[t]) << "range " << r;
      }
    }
    ASSERT_EQ(n, counts[r]) << "range " << r;
  }
}

// A plane for the edge tests: its first five columns flat at 90, the rest `pixel(x, y)`,
// wide enough for `positions` domains of `side` a row.
template <class Pixel>
std::vector<std::uint8_t> EdgePlane(unsigned side, int positions, Pixel pixel) {
  const int width = static_cast<int>(2 * side) + positions;
  std::vector<std::uint8_t> plane(static_cast<std::size_t>(width) * width);
  for (std::size_t t = 0; t < plane.size(); ++t) {
    const auto x = static_cast<int>(t % width), y = static_cast<int>(t / width);
    plane[t] = x < 5 ? 90 : pixel(x, y);
  }
  return plane;
}

// Every table's tile screen of a whole level, a stretch of 64 entries a call, against
// the reference.
void ExpectLevelAsReference(const std::vector<const screen::Input*>& ins, std::size_t entries,
                            const char* what, int* seen, int* flats) {
  for (const Kernels* const* k = RunnableKernels(); *k != nullptr; ++k) {
    for (std::size_t first = 0; first < entries; first += 64) {
      SCOPED_TRACE(::testing::Message() << (*k)->name << ' ' << what << " stretch from " << first);
      ExpectTileAsReference(**k, ins, screen::kTileRanges, first,
                            std::min<std::size_t>(entries, first + 64), seen, flats);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// Every table's screen gives the reference's hits, in batches of every size (one hit,
// batches ending inside a group of four, full batches), from starts and to ends on and
// off groups of four, on random, extreme (0 and 255 bars), half-flat and speckled
// planes (flat domains inside groups of four).
TEST(Screen, EveryVariantMatchesTheReference) {
  std::mt19937 rng(7);
  for (unsigned side : {1u, 2u, 3u, 4u, 5u, 8u, 16u, 17u, 32u}) {
    const unsigned count = side * side;
    // Random, extreme, half flat, peaky, and bright or dark with far outliers (ranges
    // near 255 or 0, domains that clamp a few samples).
    for (int mode = 0; mode < 6; ++mode) {
      const int positions = 9;
      const int width = static_cast<int>(2 * side) + positions;
      std::vector<std::uint8_t> plane(static_cast<std::size_t>(width) * width);
      for (std::size_t t = 0; t < plane.size(); ++t) {
        const auto x = static_cast<int>(t % width), y = static_cast<int>(t / width);
        const auto bright =
            static_cast<std::uint8_t>(rng() % 9 == 0 ? rng() % 160 : 225 + rng() % 31);
        plane[t] = mode == 0   ? static_cast<std::uint8_t>(rng())
                   : mode == 1 ? static_cast<std::uint8_t>((x / 3 + y / 5) % 2 ? 255 : 0)
                   : mode == 2 ? static_cast<std::uint8_t>(x < width / 2 ? 7 : 100 + (x * y) % 5)
                   : mode == 3 ? static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() : 50)
                   : mode == 4 ? bright
                               : static_cast<std::uint8_t>(255 - bright);
      }
      const Level level = Cut(plane, width, side, positions);
      // The range block: another window of the same plane, turned eight ways.
      std::vector<std::uint8_t> block(count), turned(8 * count);
      for (unsigned t = 0; t < count; ++t) block[t] = plane[(t / side + 1) * width + t % side + 2];
      for (unsigned k = 0; k < 8; ++k) ApplyIsometry(block.data(), &turned[k * count], side, k);
      const std::vector<std::int16_t> wide(turned.begin(), turned.end());
      screen::Input in = InputOver(wide, block, level);
      // The variants may apply the cell pre-bound; the reference never does.
      std::vector<std::int16_t> rangeCells;
      AddCells(in, turned, side, level, &rangeCells);
      const std::size_t entries = level.sums.size();
      for (double tau : {-1.0, 0.0, 0.25, 1.0, 16.78, 400.0, 1e40, std::nan("")}) {
        screen::SetTau(in, tau);
        // The reference restarted after every hit.
        const std::vector<screen::Hit> expected = HitsInBatches(
            0, entries, 1, [&](std::size_t f, std::size_t l, screen::Hit* h, unsigned c) {
              return screen::Scan(in, f, l, h, c, ScalarKernels().dot8Wide);
            });
        for (const Kernels* const* k = RunnableKernels(); *k != nullptr; ++k) {
          for (unsigned capacity : {1u, 3u, 16u, 64u}) {
            for (std::size_t skip : {0u, 1u, 2u, 3u, 5u}) {
              const std::size_t first = skip, last = entries - (skip * 3) % 4;
              SCOPED_TRACE(::testing::Message()
                           << (*k)->name << " side " << side << " mode " << mode << " tau " << tau
                           << " capacity " << capacity << " [" << first << ", " << last << ")");
              const std::vector<screen::Hit> got =
                  HitsInBatches(first, last, capacity,
                                [&](std::size_t f, std::size_t l, screen::Hit* h, unsigned c) {
                                  return (*k)->screen(in, f, l, h, c);
                                });
              std::size_t want = 0;
              for (const screen::Hit& h : got) {
                while (want < expected.size() && expected[want].entry < first) ++want;
                ASSERT_LT(want, expected.size());
                const screen::Hit& x = expected[want++];
                ASSERT_EQ(x.entry, h.entry);
                ASSERT_EQ(x.mask, h.mask);
                if (x.mask != screen::kFlat) {
                  for (int t = 0; t < 8; ++t) ASSERT_EQ(x.dots[t], h.dots[t]);
                }
              }
              while (want < expected.size() && expected[want].entry < first) ++want;
              ASSERT_TRUE(want == expected.size() || expected[want].entry >= last);
            }
          }
        }
      }
    }
  }
}

// Every table's tile screen gives each range the hits the one-range reference gives
// it, call after call: 1 to 16 ranges with bounds of their own, stretches that start
// and end anywhere, on random, extreme and half-flat planes, at sides 8 and 16 with the
// cell pre-bound.
TEST(Screen, TileMatchesTheReference) {
  std::mt19937 rng(3);
  int seen = 0, flats = 0;
  for (unsigned side : {2u, 4u, 8u, 16u}) {
    const unsigned count = side * side;
    ASSERT_TRUE(screen::ServesTile(count));
    for (int mode = 0; mode < 3; ++mode) {
      const int positions = 23;
      const int width = static_cast<int>(2 * side) + positions;
      std::vector<std::uint8_t> plane(static_cast<std::size_t>(width) * width);
      for (std::size_t t = 0; t < plane.size(); ++t) {
        const auto x = static_cast<int>(t % width), y = static_cast<int>(t / width);
        plane[t] = mode == 0   ? static_cast<std::uint8_t>(rng())
                   : mode == 1 ? static_cast<std::uint8_t>((x / 3 + y / 2) % 2 ? 255 : 0)
                               : static_cast<std::uint8_t>(x < width / 2 ? 7 : 100 + (x * y) % 5);
      }
      const Level level = Cut(plane, width, side, positions);
      const std::size_t entries = level.sums.size();
      // Sixteen ranges: windows of the plane, each turned eight ways, each with a bound
      // of its own (none, nothing, loose, tight, flat-only).
      const double taus[] = {-1.0, 0.0, 0.25, 1.0, 16.78, 400.0, 1e40, 3.0};
      std::vector<TileRange> tile(screen::kTileRanges);
      std::vector<const screen::Input*> pointers;
      for (unsigned r = 0; r < screen::kTileRanges; ++r) {
        MakeTileRange(plane, width, side, level, rng, &tile[r]);
        screen::SetTau(tile[r].in, taus[(r + mode) % 8]);
        pointers.push_back(&tile[r].in);
      }
      for (unsigned ranges = 1; ranges <= screen::kTileRanges; ranges += ranges < 8 ? 1 : 8) {
        for (const Kernels* const* k = RunnableKernels(); *k != nullptr; ++k) {
          for (std::size_t first = 0; first < entries;) {
            const std::size_t last = std::min<std::size_t>(entries, first + 1 + rng() % 70);
            SCOPED_TRACE(::testing::Message()
                         << (*k)->name << " side " << side << " mode " << mode << " ranges "
                         << ranges << " stretch " << first << ".." << last);
            ExpectTileAsReference(**k, pointers, ranges, first, last, &seen, &flats);
            if (::testing::Test::HasFatalFailure()) return;
            first = last;
          }
        }
      }
    }
  }
  EXPECT_GT(seen, 10000);
  EXPECT_GT(flats, 100);
}

// The tile screen at the edge of its thresholds, where a first pass that rules out
// even one dot product too many shows: each range's bound is set so that one domain's
// largest dot product P is one above, at, or one below the least dot product the
// exact threshold asks, with flat domains among the rest; all ranges are screened
// together over the level. At sides 8 and 16 every other range is that domain with
// each cell a step up, down or as it was: its cell pre-bound is P itself.
TEST(Screen, TileKeepsADotProductAtItsThreshold) {
  std::mt19937 rng(13);
  int edges = 0, seen = 0, flats = 0;
  for (unsigned side : {2u, 4u, 8u, 16u}) {
    const unsigned count = side * side;
    const int positions = 20;
    const int width = static_cast<int>(2 * side) + positions;
    const std::vector<std::uint8_t> plane = EdgePlane(side, positions, [&](int x, int y) {
      return static_cast<std::uint8_t>(x * 6 + y * 4 + rng() % 50);
    });
    const Level level = Cut(plane, width, side, positions);
    const std::size_t entries = level.sums.size();
    for (int above : {1, 0, -1}) {
      std::vector<TileRange> tile(screen::kTileRanges);
      std::vector<const screen::Input*> pointers;
      for (unsigned r = 0; r < screen::kTileRanges; ++r) {
        const bool near = screen::HasCells(side) && r % 2 == 1;
        MakeTileRange(plane, width, side, level, rng, &tile[r]);
        screen::Input& in = tile[r].in;
        const std::vector<std::uint8_t>& turned = tile[r].turned;
        pointers.push_back(&in);
        // A domain whose largest dot product P less `above` stops reaching its
        // threshold somewhere between tau = 0 and a loose bound; the bound found by
        // bisection is the least at which it reaches.
        for (int tries = 0; tries < 50; ++tries) {
          const std::size_t e = rng() % entries;
          if (level.spreads[e] == 0.0) continue;
          if (near) {
            std::vector<std::uint8_t> block(&level.samples[e * count],
                                            &level.samples[e * count] + count);
            int steps[screen::kCells];
            for (int& step : steps) step = static_cast<int>(rng() % 3) - 1;
            for (unsigned t = 0; t < count; ++t) {
              const int step = steps[(t / side) / (side / 4) * 4 + (t % side) / (side / 4)];
              block[t] = static_cast<std::uint8_t>(std::clamp(block[t] + step, 0, 255));
            }
            MakeTileRange(plane, width, side, level, rng, &tile[r], block.data());
          }
          std::uint64_t largest = 0;
          for (unsigned k = 0; k < 8; ++k) {
            largest = std::max(
                largest, ScalarKernels().dot(&turned[k * count], &level.samples[e * count], count));
          }
          const double want = static_cast<double>(largest) - above;
          auto reaches = [&](double tau) {
            screen::SetTau(in, tau);
            const screen::Verdict v = screen::ThresholdOf(in, e);
            return !v.skip && want >= v.threshold;
          };
          if (reaches(0.0) || !reaches(1e5)) continue;
          double lo = 0.0, hi = 1e5;
          for (int step = 0; step < 200 && lo < hi; ++step) {
            const double mid = lo + (hi - lo) / 2;
            if (mid <= lo || mid >= hi) break;
            (reaches(mid) ? hi : lo) = mid;
          }
          reaches(hi);
          const double least = std::ceil(screen::ThresholdOf(in, e).threshold);
          edges += least == want ? 1 : 0;
          break;
        }
      }
      SCOPED_TRACE(::testing::Message() << "side " << side << " above " << above);
      ExpectLevelAsReference(pointers, entries, "at the threshold", &seen, &flats);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  // Most ranges have their domain exactly at the edge.
  EXPECT_GT(edges, 60);
  EXPECT_GT(seen, 1000);
  EXPECT_GT(flats, 100);
}

// The tile screen where a domain is barely not passed over, where a first pass that
// passes over even one domain too many shows: each range is a domain of a plane of low
// contrast with its contrast raised twelvefold, so that the domain's best scale is far
// above the largest accepted one, and its bound is the least at which the domain is no
// longer passed over, found by bisection; the domain then has isometries to evaluate.
// Then the same with each bound the largest at which the domain is passed over, where a
// pass that keeps one domain too many shows: its dot products reach the threshold, but
// it is no hit.
TEST(Screen, TileKeepsADomainAtTheEdgeOfPassedOver) {
  std::mt19937 rng(17);
  int edges = 0, seen = 0, flats = 0;
  for (unsigned side : {2u, 4u, 8u, 16u}) {
    const unsigned count = side * side;
    const int positions = 20;
    const int width = static_cast<int>(2 * side) + positions;
    const std::vector<std::uint8_t> plane = EdgePlane(side, positions, [&](int x, int y) {
      return static_cast<std::uint8_t>(120 + (x + 2 * y) % 5 + rng() % 4);
    });
    const Level level = Cut(plane, width, side, positions);
    const std::size_t entries = level.sums.size();
    std::vector<TileRange> tile(screen::kTileRanges);
    std::vector<const screen::Input*> pointers;
    std::vector<double> over(screen::kTileRanges, -1.0);
    for (unsigned r = 0; r < screen::kTileRanges; ++r) {
      std::size_t e = rng() % entries;
      while (level.spreads[e] == 0.0) e = (e + 1) % entries;
      const double mean = static_cast<double>(level.sums[e]) / count;
      std::vector<std::uint8_t> block(count);
      for (unsigned t = 0; t < count; ++t) {
        const double raised = 128.0 + 12.0 * (level.samples[e * count + t] - mean);
        block[t] = static_cast<std::uint8_t>(std::clamp(raised, 0.0, 255.0));
      }
      MakeTileRange(plane, width, side, level, rng, &tile[r], block.data());
      screen::Input& in = tile[r].in;
      pointers.push_back(&in);
      auto passedOver = [&](double tau) {
        screen::SetTau(in, tau);
        return screen::ThresholdOf(in, e).skip;
      };
      if (!passedOver(0.0) || passedOver(1e5)) continue;
      double lo = 0.0, hi = 1e5;
      for (int step = 0; step < 200; ++step) {
        const double mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi) break;
        (passedOver(mid) ? lo : hi) = mid;
      }
      over[r] = lo;
      passedOver(hi);
      screen::Hit h;
      edges += screen::Scan(in, e, e + 1, &h, 1, ScalarKernels().dot8Wide) == 1 ? 1 : 0;
    }
    for (bool passed : {false, true}) {
      if (passed) {
        for (unsigned r = 0; r < screen::kTileRanges; ++r) {
          if (over[r] >= 0.0) screen::SetTau(tile[r].in, over[r]);
        }
      }
      SCOPED_TRACE(::testing::Message() << "side " << side);
      ExpectLevelAsReference(pointers, entries, passed ? "passed over" : "not passed over", &seen,
                             &flats);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  // Most ranges have their domain at the edge, with isometries to evaluate.
  EXPECT_GT(edges, 40);
  EXPECT_GT(seen, 1000);
}

// Whatever the bound, a candidate whose error is at most tau is never screened out.
TEST(Screen, NeverDropsACandidateWithinTau) {
  std::mt19937 rng(11);
  int within = 0, skipped = 0;
  for (unsigned side : {2u, 4u, 8u}) {
    const unsigned count = side * side;
    const int positions = 12;
    const int width = static_cast<int>(2 * side) + positions;
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(width) * width);
    for (std::size_t t = 0; t < plane.size(); ++t) {
      plane[t] = static_cast<std::uint8_t>((t % width) * 9 + (t / width) * 5 + rng() % 24);
    }
    const Level level = Cut(plane, width, side, positions);
    std::vector<std::uint8_t> block(count), turned(8 * count);
    for (int trial = 0; trial < 20; ++trial) {
      for (unsigned t = 0; t < count; ++t)
        block[t] = static_cast<std::uint8_t>(plane[t * 3 + trial] / 2 + rng() % 8);
      for (unsigned k = 0; k < 8; ++k) ApplyIsometry(block.data(), &turned[k * count], side, k);
      const std::vector<std::int16_t> wide(turned.begin(), turned.end());
      screen::Input in = InputOver(wide, block, level);
      const std::uint32_t sum = std::accumulate(block.begin(), block.end(), 0u);
      for (double tau : {0.5, 4.0, 30.0}) {
        screen::SetTau(in, tau);
        const std::size_t entries = level.sums.size();
        std::vector<unsigned> masks(entries, 0);
        std::vector<screen::Hit> hits(entries);
        const unsigned n = screen::Scan(in, 0, entries, hits.data(), static_cast<unsigned>(entries),
                                        ScalarKernels().dot8Wide);
        for (unsigned h = 0; h < n; ++h) masks[hits[h].entry] = hits[h].mask;
        for (std::size_t e = 0; e < entries; ++e) {
          const std::uint8_t* dom = &level.samples[e * count];
          for (unsigned k = 0; k < 8; ++k) {
            const std::uint64_t p = ScalarKernels().dot(&turned[k * count], dom, count);
            double s, o;
            const double mean = static_cast<double>(level.sums[e] / count);
            if (!ScalarKernels().fit(p, count, sum, level.sums[e], level.spreads[e], mean, &s, &o))
              continue;
            const double err = static_cast<double>(
                                   ScalarKernels().mapError(dom, &turned[k * count], count, s, o)) /
                               count;
            const bool kept =
                level.spreads[e] == 0.0 ? masks[e] == screen::kFlat : (masks[e] >> k & 1) != 0;
            skipped += kept ? 0 : 1;
            if (err > tau) continue;
            ++within;
            const bool flat = level.spreads[e] == 0.0;
            EXPECT_TRUE(flat ? masks[e] == screen::kFlat : (masks[e] >> k & 1) != 0)
                << "side " << side << " entry " << e << " k " << k << " error " << err << " tau "
                << tau;
          }
        }
      }
    }
  }
  // The case is only worth something when both happen.
  EXPECT_GT(within, 100);
  EXPECT_GT(skipped, 1000);
}

// The tightest bound: tau at a candidate's own error keeps it. The range blocks are
// domains mapped and truncated, give or take one, where truncation gains most, and
// noise about them.
TEST(Screen, KeepsACandidateAtItsOwnError) {
  std::mt19937 rng(5);
  int checked = 0;
  for (unsigned side : {2u, 4u, 8u, 16u}) {
    const unsigned count = side * side;
    const int positions = 6;
    const int width = static_cast<int>(2 * side) + positions;
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(width) * width);
    for (std::size_t t = 0; t < plane.size(); ++t)
      plane[t] = static_cast<std::uint8_t>((t % width) * 7 + (t / width) * 3 + rng() % 40);
    const Level level = Cut(plane, width, side, positions);
    std::vector<std::uint8_t> block(count), turned(8 * count);
    for (int trial = 0; trial < 24; ++trial) {
      const std::uint8_t* source = &level.samples[(rng() % level.sums.size()) * count];
      const double scale = 0.1 + 0.05 * trial;
      const double offset = static_cast<double>(rng() % 60);
      for (unsigned t = 0; t < count; ++t) {
        const int jitter = trial % 3 == 0 ? 0 : static_cast<int>(rng() % 3) - 1;
        const int noise = trial % 3 == 2 ? static_cast<int>(rng() % 9) - 4 : 0;
        const int v = MapSample(source[t], scale, offset) + jitter + noise;
        block[t] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
      }
      for (unsigned k = 0; k < 8; ++k) ApplyIsometry(block.data(), &turned[k * count], side, k);
      const std::vector<std::int16_t> wide(turned.begin(), turned.end());
      screen::Input in = InputOver(wide, block, level);
      const std::uint32_t sum = std::accumulate(block.begin(), block.end(), 0u);
      for (std::size_t e = 0; e < level.sums.size(); ++e) {
        if (level.spreads[e] == 0.0) continue;
        const std::uint8_t* dom = &level.samples[e * count];
        for (unsigned k = 0; k < 8; ++k) {
          const std::uint64_t p = ScalarKernels().dot(&turned[k * count], dom, count);
          double s, o;
          const double mean = static_cast<double>(level.sums[e]) / count;
          if (!ScalarKernels().fit(p, count, sum, level.sums[e], level.spreads[e], mean, &s, &o))
            continue;
          const double err =
              static_cast<double>(ScalarKernels().mapError(dom, &turned[k * count], count, s, o)) /
              count;
          screen::SetTau(in, err);
          screen::Hit hit;
          const unsigned n = screen::Scan(in, e, e + 1, &hit, 1, ScalarKernels().dot8Wide);
          ++checked;
          EXPECT_TRUE(n == 1 && (hit.mask >> k & 1) != 0)
              << "side " << side << " entry " << e << " k " << k << " error " << err;
        }
      }
    }
  }
  EXPECT_GT(checked, 10000);
}

// The cell pre-bound is never below a dot product, is exact for a domain constant on
// its cells, and never rules out a domain at a threshold its dot product reaches: on
// random, extreme (0 and 255), flat and cell-constant blocks of both sides.
TEST(Screen, CellBoundHoldsEveryDotProduct) {
  std::mt19937 rng(5);
  auto fill = [&rng](std::vector<std::uint8_t>& b, unsigned side, int mode) {
    const unsigned c = side / 4;
    const std::uint8_t level = static_cast<std::uint8_t>(rng());
    for (unsigned t = 0; t < b.size(); ++t) {
      const unsigned cell = (t / side / c) * 4 + (t % side) / c;
      b[t] = mode == 0   ? static_cast<std::uint8_t>(rng())
             : mode == 1 ? static_cast<std::uint8_t>(rng() & 1 ? 255 : 0)
             : mode == 2 ? level
                         : static_cast<std::uint8_t>(cell * 16 + 7);
    }
  };
  int tight = 0;
  for (unsigned side : {8u, 16u}) {
    const unsigned count = side * side;
    for (int trial = 0; trial < 200; ++trial) {
      const int rangeMode = trial % 4, domainMode = (trial / 4) % 4;
      std::vector<std::uint8_t> block(count), turned(8 * count), domain(count);
      fill(block, side, rangeMode);
      fill(domain, side, domainMode);
      for (unsigned k = 0; k < 8; ++k) ApplyIsometry(block.data(), &turned[k * count], side, k);
      Level level;
      level.cells.resize(screen::kCells);
      screen::CellSums(domain.data(), side, level.cells.data());
      std::uint64_t q = 0;
      for (std::uint8_t v : domain) q += static_cast<std::uint64_t>(v) * v;
      level.highRoots.push_back(screen::HighRoot(level.cells.data(), side, q));
      screen::Input in{};
      std::vector<std::int16_t> rangeCells;
      AddCells(in, turned, side, level, &rangeCells);
      std::int32_t lows[8];
      screen::LowDots(in, 0, lows);
      for (unsigned k = 0; k < 8; ++k) {
        const auto p =
            static_cast<double>(ScalarKernels().dot(&turned[k * count], domain.data(), count));
        const double bound = lows[k] + in.rangeHighRoot * in.highRoots[0];
        ASSERT_LE(p * in.cellArea, bound * (1 + 1e-12)) << side << " " << trial << " " << k;
        if (domainMode >= 2) {
          ASSERT_EQ(static_cast<double>(lows[k]), p * in.cellArea);
          ++tight;
        }
        // A dot product at the threshold itself, with the largest low part of all.
        ASSERT_FALSE(screen::CellsRuleOut(in, 0, *std::max_element(lows, lows + 8), p));
      }
    }
  }
  EXPECT_GT(tight, 100);
}

}  // namespace

}  // namespace fif
