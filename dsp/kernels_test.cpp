// Every kernel table against the scalar reference, on random and odd-sized data.
#include "dsp/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "dsp/screen.h"
#include "dsp/sketch.h"

namespace fif {

namespace {

std::vector<std::uint8_t> Samples(std::mt19937& rng, std::size_t n, int mode) {
  std::vector<std::uint8_t> v(n);
  for (auto& x : v) {
    switch (mode) {
      case 0:
        x = static_cast<std::uint8_t>(rng());
        break;
      case 1:
        x = 255;
        break;  // extreme, flat
      case 2:
        x = (rng() & 1) ? 255 : 0;
        break;  // extremes
      default:
        x = static_cast<std::uint8_t>(100 + rng() % 3);
        break;  // near flat
    }
  }
  return v;
}

void CompareWithReference(const Kernels& k) {
  SCOPED_TRACE(k.name);
  const Kernels& ref = ScalarKernels();
  std::mt19937 rng(12345);
  std::vector<unsigned> sides;
  for (unsigned side = 1; side <= 40; ++side) sides.push_back(side);
  for (unsigned side : {63u, 64u, 65u, 100u, 127u, 128u}) sides.push_back(side);
  for (unsigned side : sides) {
    SCOPED_TRACE(side);
    const unsigned count = side * side;
    for (int mode = 0; mode < 4; ++mode) {
      const unsigned planeSide = 2 * side + 3;
      auto plane = Samples(rng, static_cast<std::size_t>(planeSide) * planeSide, mode);
      std::vector<std::uint8_t> a(count), b(count);
      std::uint32_t sa = 0, sb = 0;
      std::uint64_t qa = 0, qb = 0;
      ref.extractDomain(plane.data(), static_cast<std::int16_t>(planeSide), 1, 2, side, 2, a.data(),
                        &sa, &qa);
      k.extractDomain(plane.data(), static_cast<std::int16_t>(planeSide), 1, 2, side, 2, b.data(),
                      &sb, &qb);
      ASSERT_EQ(a, b);
      ASSERT_EQ(sa, sb);
      ASSERT_EQ(qa, qb);

      auto blocks = Samples(rng, 8 * count, mode);
      std::uint64_t d1[8], d2[8];
      for (unsigned i = 0; i < 8; ++i) {
        d1[i] = ref.dot(blocks.data() + i * count, a.data(), count);
        d2[i] = k.dot(blocks.data() + i * count, a.data(), count);
      }
      const std::vector<std::int16_t> wide(blocks.begin(), blocks.end());
      std::uint32_t w[8];
      k.dot8Wide(wide.data(), a.data(), count, w);
      for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(d1[i], d2[i]);
        ASSERT_EQ(w[i], d1[i]);
        ASSERT_EQ(k.dot(blocks.data() + i * count, a.data(), count), d1[i]);
      }

      for (int trial = 0; trial < 20; ++trial) {
        double scale = static_cast<double>(rng() % 1000) / 300.0 - 0.2;
        double offset = static_cast<double>(static_cast<int>(rng() % 600) - 300) / 1.7;
        // The last trials map with values no fit accepts: NaN, infinities and values
        // beyond 32 bits, which MapSample still defines.
        static const double kWild[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 3e9, -3e9, 1e300};
        if (trial >= 14) (trial % 2 == 0 ? scale : offset) = kWild[trial - 14];
        const std::uint64_t total = ref.mapError(a.data(), blocks.data(), count, scale, offset);
        ASSERT_EQ(total, k.mapError(a.data(), blocks.data(), count, scale, offset));
        // In natural order, in the range's order and backwards: where the sum stops
        // moves, the result must not.
        std::vector<std::uint16_t> eights(count / 8), backwards(count / 8);
        std::vector<std::int16_t> ordered(count), reversed(count);
        const MapOrder own = MapOrderOf(blocks.data(), count, eights.data(), ordered.data());
        for (unsigned c = 0; c < count / 8; ++c)
          backwards[c] = static_cast<std::uint16_t>(count - 8 * (c + 1));
        const MapOrder back =
            ArrangeMapOrder(blocks.data(), count, backwards.data(), reversed.data());
        const MapOrder* orders[] = {nullptr, &own, &back};
        for (const MapOrder* order : orders) {
          if (order != nullptr && count % 16 != 0) continue;
          for (std::uint64_t limit : {std::uint64_t{0}, total / 3, total - (total > 0), total,
                                      total + 1, ~std::uint64_t{0} - 1}) {
            ASSERT_EQ(k.mapErrorWithin(a.data(), blocks.data(), count, scale, offset, limit, order),
                      total <= limit ? total : limit + 1);
          }
        }
        double s1, o1, s2, o2;
        const double spread = static_cast<double>(count) * static_cast<double>(qa) -
                              static_cast<double>(static_cast<std::uint64_t>(sa) * sa);
        const std::uint32_t rs = sb + static_cast<std::uint32_t>(trial);
        bool ok1 = ref.fit(d1[trial % 8], count, rs, sa, spread, sa / count, &s1, &o1);
        bool ok2 = k.fit(d1[trial % 8], count, rs, sa, spread, sa / count, &s2, &o2);
        ASSERT_EQ(ok1, ok2);
        ASSERT_EQ(s1, s2);
        ASSERT_EQ(o1, o2);
        // Eight at once, with dots around the one above and at the 32-bit ends.
        std::uint32_t eight[8];
        for (unsigned t = 0; t < 8; ++t)
          eight[t] = static_cast<std::uint32_t>(d1[t]) + t * static_cast<std::uint32_t>(rng() % 50);
        eight[7] = trial == 0 ? 0xFFFFFFFFu : trial == 1 ? 0u : eight[7];
        double s8[8], o8[8];
        // All eight wanted, then one half, the other, and a few scattered.
        for (unsigned wanted : {0xFFu, 0x0Fu, 0xF0u, 0x81u, 0x24u}) {
          const unsigned mask = k.fit8(eight, wanted, count, rs, sa, spread, sa / count, s8, o8);
          for (unsigned t = 0; t < 8; ++t) {
            double s0, o0;
            const bool ok0 = ref.fit(eight[t], count, rs, sa, spread, sa / count, &s0, &o0);
            ASSERT_EQ((mask >> t & 1) != 0, ok0 && (wanted >> t & 1) != 0);
            if ((wanted >> t & 1) == 0) continue;
            ASSERT_EQ(s8[t], s0);
            ASSERT_EQ(o8[t], o0);
          }
        }
      }
    }
  }
}

TEST(Kernels, EveryVariantMatchesReference) {
  int variants = 0;
  for (const Kernels* const* k = RunnableKernels(); *k != nullptr; ++k, ++variants)
    CompareWithReference(**k);
  EXPECT_GE(variants, 1);
  CompareWithReference(GetKernels());
}

// Maps whose products land exactly on or next to the truncation and clamping edges,
// and values no fit produces (NaN, infinities, huge), against the reference.
TEST(Kernels, MapErrorAtTheEdges) {
  const Kernels& ref = ScalarKernels();
  std::vector<std::uint8_t> domain(256), range(256);
  for (unsigned i = 0; i < 256; ++i) {
    domain[i] = static_cast<std::uint8_t>(i);
    range[i] = static_cast<std::uint8_t>((i * 7) & 255);
  }
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double below1 = std::nextafter(1.0, 0.0);
  const double pairs[][2] = {
      {1.0, 0.0},    {1.0, -1.0},       {1.0, 0.5},    {below1, 0.0},     {1.0, -below1},
      {0.0, 255.0},  {0.0, 254.999999}, {3.0, -255.0}, {3.0, 255.0},      {0.5, 127.5},
      {1.0, 1e-300}, {1.0, -1e-300},    {0.0, -0.0},   {-0.0, 0.0},       {1e300, 0.0},
      {-1e300, 0.0}, {inf, 0.0},        {0.0, inf},    {0.0, -inf},       {nan, 0.0},
      {0.0, nan},    {1.0 / 3.0, 85.0}, {0.1, 0.3},    {2.9999, -0.0001}, {-0.2, 10.0}};
  for (const Kernels* const* k = RunnableKernels(); *k != nullptr; ++k) {
    for (unsigned count : {1u, 3u, 4u, 7u, 8u, 12u, 16u, 17u, 64u, 255u, 256u}) {
      for (const auto& p : pairs) {
        ASSERT_EQ((*k)->mapError(domain.data(), range.data(), count, p[0], p[1]),
                  ref.mapError(domain.data(), range.data(), count, p[0], p[1]))
            << (*k)->name << " count " << count << " scale " << p[0] << " offset " << p[1];
      }
    }
  }
}

// Maps whose exact value at a sample of 255 lies a little below or above a whole
// number, at scales that are nearly half a step of 2^-21 from the nearest multiple
// (the worst case of a map in fixed point), at scales just below a multiple (where a
// fixed scale cut down in place of rounded is nearly a step off) and at scales that are
// such multiples: a variant that truncates on the wrong side of a whole number fails
// here. Where that number is 256, a variant that leaves out the cap at 255 where no
// sample needs it must judge that right too. Each map is summed in natural order and in
// the range's own.
TEST(Kernels, MapErrorNextToWholeNumbers) {
  const Kernels& ref = ScalarKernels();
  std::mt19937 rng(2026);
  const double step = 1.0 / (1 << 21);
  std::vector<double> scales = {1.0, 0.5, 1.0 + 3 * step, 2.0 - step};
  const auto add = [&](std::size_t upTo, double low, double high) {
    while (scales.size() < upTo) {
      const double s = std::uniform_real_distribution<double>(0.0, 2.0)(rng);
      const double part = s / step - std::floor(s / step);
      if (part > low && part < high) scales.push_back(s);
    }
  };
  add(16, 0.49, 0.51);
  add(20, 0.99, 1.0);
  const double steps[] = {-300, -200, -140, -127, -100, -60, -20, -1,  -1e-6, 0,
                          1e-6, 1,    20,   60,   100,  127, 140, 200, 300};
  for (unsigned count : {4u, 16u, 64u, 256u}) {
    std::vector<std::uint8_t> domain(count), range(count);
    for (unsigned i = 0; i < count; ++i) {
      domain[i] = i % 3 == 0 ? 255 : static_cast<std::uint8_t>(rng());
      range[i] = static_cast<std::uint8_t>(rng());
    }
    std::vector<std::uint16_t> eights(count / 8);
    std::vector<std::int16_t> arranged(count);
    const MapOrder own = MapOrderOf(range.data(), count, eights.data(), arranged.data());
    for (double scale : scales) {
      for (double at : steps) {
        const double low = std::ceil(255.0 * scale - 255.0);
        // A whole number at random, and 255 and 256, where the cap at 255 starts to count.
        for (double whole :
             {(low > 1.0 ? low : 1.0) + static_cast<double>(rng() % 64), 255.0, 256.0}) {
          const double offset = (whole + at * step) - 255.0 * scale;
          const std::uint64_t total =
              ref.mapError(domain.data(), range.data(), count, scale, offset);
          for (const Kernels* const* k = RunnableKernels(); *k != nullptr; ++k) {
            SCOPED_TRACE(testing::Message() << (*k)->name << " count " << count << " scale "
                                            << scale << " offset " << offset);
            ASSERT_EQ((*k)->mapError(domain.data(), range.data(), count, scale, offset), total);
            for (const MapOrder* order : {static_cast<const MapOrder*>(nullptr), &own}) {
              if (order != nullptr && count % 16 != 0) continue;
              ASSERT_EQ((*k)->mapErrorWithin(domain.data(), range.data(), count, scale, offset,
                                             ~std::uint64_t{0} - 1, order),
                        total);
              ASSERT_EQ((*k)->mapErrorWithin(domain.data(), range.data(), count, scale, offset,
                                             total, order),
                        total);
            }
          }
        }
      }
    }
  }
}

// fitHits against fit of every wanted candidate, on every table: hits of random,
// extreme, near-flat and flat domains (spread 0), with the dots of a range block's
// turned versions, eight equal dots, and dots at the 32-bit ends; masks of one
// isometry, of a half, of scattered ones, of three, five (one more than a register
// holds), seven and all; and flat hits, whose results are left as they were.
TEST(Kernels, FitHitsMatchFitOfEveryWantedCandidate) {
  const Kernels& ref = ScalarKernels();
  std::mt19937 rng(77);
  constexpr unsigned kDomains = 24;
  constexpr unsigned kHits = 40;
  const unsigned masks[] = {0x01, 0x80, 0x0F, 0xF0, 0x81, 0x24,
                            0xFF, 0x5A, 0x1F, 0xE0, 0xFE, screen::kFlat};
  for (unsigned count : {4u, 16u, 64u, 100u, 256u}) {
    SCOPED_TRACE(count);
    std::vector<std::uint8_t> domains;
    std::vector<std::uint32_t> sums;
    std::vector<double> spreads, means;
    for (unsigned e = 0; e < kDomains; ++e) {
      const auto d = Samples(rng, count, static_cast<int>(e % 4));
      std::uint32_t sum = 0;
      std::uint64_t squares = 0;
      for (std::uint8_t x : d) {
        sum += x;
        squares += static_cast<std::uint64_t>(x) * x;
      }
      domains.insert(domains.end(), d.begin(), d.end());
      sums.push_back(sum);
      spreads.push_back(static_cast<double>(count) * static_cast<double>(squares) -
                        static_cast<double>(static_cast<std::uint64_t>(sum) * sum));
      means.push_back(static_cast<double>(sum) / count);
    }
    // The range block's eight versions: the same samples, so the same sum.
    const auto range = Samples(rng, count, 0);
    std::uint32_t rangeSum = 0;
    for (std::uint8_t x : range) rangeSum += x;
    std::vector<screen::Hit> hits(kHits);
    for (unsigned h = 0; h < kHits; ++h) {
      screen::Hit& hit = hits[h];
      hit.entry = rng() % kDomains;
      hit.mask = masks[h % std::size(masks)];
      const std::uint8_t* d = domains.data() + hit.entry * count;
      for (unsigned k = 0; k < 8; ++k) {
        std::uint32_t p = 0;
        for (unsigned i = 0; i < count; ++i) p += std::uint32_t{range[(i + k * 7) % count]} * d[i];
        hit.dots[k] = p;
      }
      if (h % 5 == 3)
        for (unsigned k = 1; k < 8; ++k) hit.dots[k] = hit.dots[0];
      if (h % 7 == 5) {
        hit.dots[3] = 0xFFFFFFFFu;
        hit.dots[7] = 0xFFFFFFFFu;
        hit.dots[4] = 0;
      }
    }
    const FitInput in{count, rangeSum, sums.data(), spreads.data(), means.data()};
    for (const Kernels* const* k = RunnableKernels(); *k != nullptr; ++k) {
      SCOPED_TRACE((*k)->name);
      std::vector<FittedHit> out(kHits);
      for (FittedHit& f : out) f = {{7.0}, {7.0}, {}, 0x1234};
      (*k)->fitHits(in, hits.data(), kHits, out.data());
      for (unsigned h = 0; h < kHits; ++h) {
        SCOPED_TRACE(h);
        const screen::Hit& hit = hits[h];
        const FittedHit& f = out[h];
        if (hit.mask == screen::kFlat) {
          ASSERT_EQ(f.accepted, 0x1234u);
          ASSERT_EQ(f.scales[0], 7.0);
          continue;
        }
        const std::size_t e = hit.entry;
        unsigned j = 0;
        for (unsigned t = 0; t < 8; ++t) {
          if ((hit.mask >> t & 1) == 0) continue;
          double s, o;
          const bool ok =
              ref.fit(hit.dots[t], count, rangeSum, sums[e], spreads[e], means[e], &s, &o);
          ASSERT_EQ(f.isometries[j], t);
          ASSERT_EQ((f.accepted >> j & 1) != 0, ok) << t;
          ASSERT_EQ(f.scales[j], s) << t;
          ASSERT_EQ(f.offsets[j], o) << t;
          ++j;
        }
        ASSERT_EQ(f.accepted >> j, 0u);
      }
    }
  }
}

// The stops of a walk through a fitted group from its start to its end, `changed`
// called after the first (as the search screens later hits again after a new best).
template <class Walk, class Change>
std::vector<MapStop> StopsOf(const Walk& walk, std::vector<FittedHit>& fits, unsigned n,
                             const Change& changed) {
  std::vector<MapStop> stops;
  MapCursor cursor{0, fits[0].accepted};
  for (;;) {
    const MapStop stop = walk(cursor);
    if (stop.hit == n) return stops;
    stops.push_back(stop);
    if (stops.size() == 1) changed(stop.hit);
  }
}

// mapWalk on every table against a loop of the reference's map over the same
// candidates: domains that are copies of a range version, near ones and random ones;
// fits with scales and offsets in and at the ends of the window, some candidates not
// accepted, flat hits with and without their candidate; limits of 0, of a few of the
// totals and above all of them; with and without map orders, and with and without the
// first check of a map of 256 samples; and a later hit's candidates changed after the
// first stop.
TEST(Kernels, MapWalkStopsWhereTheReferenceMapIsWithinTheLimit) {
  const Kernels& ref = ScalarKernels();
  std::mt19937 rng(31);
  constexpr unsigned kDomains = 20;
  constexpr unsigned kHits = 16;
  const unsigned masks[] = {0x01, 0xFF, 0x24, screen::kFlat, 0x80, 0x1F, 0x0F, 0xE0, 0x5A};
  for (unsigned count : {4u, 16u, 64u, 100u, 256u}) {
    SCOPED_TRACE(count);
    std::vector<std::vector<std::uint8_t>> versions;
    for (unsigned k = 0; k < 8; ++k) versions.push_back(Samples(rng, count, k % 4 == 3 ? 3 : 0));
    std::vector<std::uint8_t> domains;
    for (unsigned e = 0; e < kDomains; ++e) {
      std::vector<std::uint8_t> d = versions[(e / 3) % 8];
      if (e % 3 == 1) d = Samples(rng, count, static_cast<int>(e % 4));
      if (e % 3 == 2)
        for (auto& x : d) x = static_cast<std::uint8_t>(x < 250 ? x + rng() % 6 : x);
      domains.insert(domains.end(), d.begin(), d.end());
    }
    std::vector<screen::Hit> hits(kHits);
    std::vector<FittedHit> fits(kHits);
    for (unsigned h = 0; h < kHits; ++h) {
      hits[h].entry = rng() % kDomains;
      hits[h].mask = masks[h % std::size(masks)];
      FittedHit& f = fits[h];
      if (hits[h].mask == screen::kFlat) {
        f.accepted = h % 2;
        continue;
      }
      unsigned j = 0;
      for (unsigned k = 0; k < 8; ++k) {
        if ((hits[h].mask >> k & 1) == 0) continue;
        const double scales[] = {1.0, 0.0, 3.0, 0.5 + static_cast<double>(rng() % 1000) / 400.0};
        const double offsets[] = {0.0, -255.0, 255.0,
                                  static_cast<double>(rng() % 5101) / 10.0 - 255.0};
        f.isometries[j] = static_cast<std::uint8_t>(k);
        f.scales[j] = scales[(h + j) % 4 == 3 || j % 5 == 4 ? 3 : (h + j) % 3 == 0 ? 0 : j % 4];
        f.offsets[j] = f.scales[j] == 1.0 ? 0.0 : offsets[(h * 3 + j) % 4];
        ++j;
      }
      f.accepted = ((1u << j) - 1) & (h % 5 == 2 ? 0x55u : 0xFFu);
    }
    std::vector<std::uint16_t> eights(8 * (count / 8));
    std::vector<std::int16_t> arranged(8 * count);
    std::vector<MapOrder> orders;
    if (count % 16 == 0) {
      for (unsigned k = 0; k < 8; ++k)
        orders.push_back(MapOrderOf(versions[k].data(), count, eights.data() + k * (count / 8),
                                    arranged.data() + k * count));
    }
    const std::uint8_t* ranges[8];
    for (unsigned k = 0; k < 8; ++k) ranges[k] = versions[k].data();
    // Every candidate's whole total, for limits among them.
    std::vector<std::uint64_t> totals;
    for (unsigned h = 0; h < kHits; ++h) {
      if (hits[h].mask == screen::kFlat) continue;
      const FittedHit& f = fits[h];
      for (int j = 0; j < std::popcount(hits[h].mask); ++j) {
        totals.push_back(ref.mapError(domains.data() + hits[h].entry * count,
                                      ranges[f.isometries[j]], count, f.scales[j], f.offsets[j]));
      }
    }
    std::sort(totals.begin(), totals.end());
    const std::uint64_t limits[] = {0,
                                    totals[totals.size() / 8],
                                    totals[totals.size() / 3],
                                    totals[totals.size() / 3] - 1,
                                    totals.back(),
                                    std::uint64_t{1} << 40};
    for (const unsigned form : {0u, 1u, 2u, 3u}) {
      const bool ordered = (form & 1u) != 0, firstCheck = form < 2;
      if (ordered && orders.empty()) continue;
      MapInput in{count, domains.data(), ranges, ordered ? orders.data() : nullptr};
      in.firstCheck = firstCheck;
      for (std::uint64_t limit : limits) {
        SCOPED_TRACE(limit);
        SCOPED_TRACE(ordered);
        SCOPED_TRACE(firstCheck);
        // The later hit whose candidates change after the first stop.
        const auto change = [&](std::vector<FittedHit>& f, unsigned stopped) {
          if (stopped + 2 < kHits) f[stopped + 2].accepted &= 0x06;
        };
        std::vector<FittedHit> mine = fits;
        const auto expected = StopsOf(
            [&](MapCursor& c) -> MapStop {
              while (c.hit < kHits) {
                const screen::Hit& hit = hits[c.hit];
                if (hit.mask == screen::kFlat && c.left != 0) {
                  c.left = 0;
                  return {c.hit, kFlatCandidate, 0};
                }
                for (; hit.mask != screen::kFlat && c.left != 0; c.left &= c.left - 1) {
                  const auto j = static_cast<unsigned>(std::countr_zero(c.left));
                  const FittedHit& f = mine[c.hit];
                  const std::uint64_t t =
                      ref.mapError(domains.data() + hit.entry * count, ranges[f.isometries[j]],
                                   count, f.scales[j], f.offsets[j]);
                  if (t <= limit) {
                    c.left &= c.left - 1;
                    return {c.hit, j, t};
                  }
                }
                if (++c.hit < kHits) c.left = mine[c.hit].accepted;
              }
              return {kHits, 0, 0};
            },
            mine, kHits, [&](unsigned stopped) { change(mine, stopped); });
        if (limit == totals.back()) {
          ASSERT_GT(expected.size(), 3u);
        }
        for (const Kernels* const* k = RunnableKernels(); *k != nullptr; ++k) {
          SCOPED_TRACE((*k)->name);
          std::vector<FittedHit> theirs = fits;
          const auto stops = StopsOf(
              [&](MapCursor& c) {
                return (*k)->mapWalk(in, hits.data(), theirs.data(), kHits, limit, c);
              },
              theirs, kHits, [&](unsigned stopped) { change(theirs, stopped); });
          ASSERT_EQ(stops.size(), expected.size());
          for (std::size_t i = 0; i < stops.size(); ++i) {
            ASSERT_EQ(stops[i].hit, expected[i].hit) << i;
            ASSERT_EQ(stops[i].candidate, expected[i].candidate) << i;
            ASSERT_EQ(stops[i].total, expected[i].total) << i;
          }
        }
      }
    }
  }
}

// Eight identical blocks (ties) and blocks of 0 and 255 at the largest side, where
// the sums are largest.
TEST(Kernels, DotsOfTiesAndExtremes) {
  const Kernels& ref = ScalarKernels();
  for (const Kernels* const* k = RunnableKernels(); *k != nullptr; ++k) {
    for (unsigned side : {2u, 4u, 16u, 128u}) {
      const unsigned count = side * side;
      for (std::uint8_t value : {std::uint8_t{0}, std::uint8_t{255}}) {
        std::vector<std::uint8_t> b(count, 255), blocks(8 * count, value);
        std::vector<std::int16_t> wide(8 * count, value);
        std::uint64_t d1[8], d2[8];
        std::uint32_t w[8];
        for (unsigned i = 0; i < 8; ++i) {
          d1[i] = ref.dot(blocks.data() + i * count, b.data(), count);
          d2[i] = (*k)->dot(blocks.data() + i * count, b.data(), count);
        }
        (*k)->dot8Wide(wide.data(), b.data(), count, w);
        for (int i = 0; i < 8; ++i) {
          ASSERT_EQ(d1[i], std::uint64_t{value} * 255u * count);
          ASSERT_EQ(d2[i], d1[i]) << (*k)->name;
          ASSERT_EQ(w[i], d1[i]) << (*k)->name;
        }
        ASSERT_EQ((*k)->mapError(b.data(), blocks.data(), count, 1.0, 0.0),
                  ref.mapError(b.data(), blocks.data(), count, 1.0, 0.0));
      }
    }
  }
}

// The rate-distortion coder's sketch scores: random tiles and queries, and the
// extremes of both (largest magnitudes, all equal, flat domains), with bars that
// nothing, something and everything beats.
TEST(Kernels, SketchScoresMatchTheReference) {
  std::mt19937 rng(77);
  auto value = [&rng](int mode, int largest) {
    switch (mode) {
      case 0:
        return static_cast<std::int16_t>(static_cast<int>(rng() % (2u * largest + 1)) - largest);
      case 1:
        return static_cast<std::int16_t>((rng() & 1) ? largest : -largest);
      case 2:
        return static_cast<std::int16_t>(largest);
      default:
        return static_cast<std::int16_t>(0);
    }
  };
  for (int mode = 0; mode < 4; ++mode) {
    for (int trial = 0; trial < 40; ++trial) {
      sketch::Tile tile{};
      for (auto& pair : tile.sketch) {
        for (auto& cell : pair) {
          cell[0] = value(mode, 255 * 64);
          cell[1] = value(mode, 255 * 64);
        }
      }
      for (unsigned v = 0; v < sketch::kTile; ++v) {
        const bool flat = mode == 3 || rng() % 8 == 0;
        tile.energy[v] = flat ? 1.0f : static_cast<float>(rng() % 100000) + 0.5f;
        tile.invEnergy[v] = flat ? 0.0f : 1.0f / tile.energy[v];
      }
      std::int16_t range[sketch::kCells];
      for (auto& r : range) r = value(trial % 4 == 0 ? 1 : mode, 2047);
      const float unit = static_cast<float>(rng() % 1000 + 1) / 4096.0f;
      const float smax = trial % 2 ? 3.0f : 0.88f;
      float expected[sketch::kTile];
      for (float bar : {-1e30f, 0.0f, -static_cast<float>(rng() % 1000000), 1e30f}) {
        const sketch::Query query{range, unit, smax, bar};
        const bool any = sketch::ScoreTile(tile, query, expected);
        for (const Kernels* const* k = RunnableKernels(); *k != nullptr; ++k) {
          float got[sketch::kTile];
          ASSERT_EQ((*k)->scoreSketches(tile, query, got), any) << (*k)->name;
          for (unsigned v = 0; v < sketch::kTile; ++v)
            ASSERT_EQ(got[v], expected[v]) << (*k)->name << " domain " << v;
        }
      }
    }
  }
}

TEST(Kernels, ScalarSwitchSelectsReference) {
  SelectKernels(KernelPath::Scalar);
  EXPECT_EQ(&GetKernels(), &ScalarKernels());
  SelectKernels(KernelPath::Fastest);
}

TEST(Kernels, MapSampleTruncatesThenClamps) {
  EXPECT_EQ(MapSample(0, 1.0, -0.7), 0);
  EXPECT_EQ(MapSample(2, 1.0, -1.5), 0);
  EXPECT_EQ(MapSample(13, 1.0, -0.01), 12);
  EXPECT_EQ(MapSample(100, 3.0, 0.0), 255);
  EXPECT_EQ(MapSample(85, 3.0, 0.0), 255);
  EXPECT_EQ(MapSample(84, 3.0, 0.9), 252);
  EXPECT_EQ(MapSample(255, 1.0, 0.99), 255);
}

}  // namespace

}  // namespace fif
