#pragma once
// Screening of candidates: rigorous lower bounds on a candidate's error, from sums the
// coder's search already has, so that candidates which cannot be chosen are skipped
// without mapping them.
//
// Range block r and domain block d of n samples; Sr, Sd their sums, Srr the range's
// sum of squares, P their dot product, sp = n Sdd - Sd^2 > 0 the domain's spread. All
// of Vr = n Srr - Sr^2 and N = n P - Sr Sd are exact integers below 2^53. Over every
// real scale and offset the least-squares residual is at least
//     Rmin = (Vr - N^2 / sp) / n,
// so also at the fit's own scale s and offset o. The candidate's samples are
// m_i = clamp(trunc(v_i), 0, 255) with v_i = d_i * s + o in double. While every v_i
// lies in (-1, 256), m_i is within 1 of v_i (plus rounding, below 1e-12), and by the
// triangle inequality in n dimensions
//     sqrt(E) >= sqrt(Rmin) - sqrt(n) (1 + 1e-6).
// Outside that interval clamping may bring m_i much closer to r_i than v_i is; such a
// candidate is never skipped. v_i grows with d_i (s >= 0), so the domain's smallest
// and largest samples decide: v_max < 256 holds when s (n dmax - Sd) < 256 n - Sr
// less 1e-6 n (the rounding of o and v is far below that), v_min > -1 when
// s (Sd - n dmin) < Sr + n less the same.
//
// A candidate is skipped only if its error e = E / n is certainly above tau, the
// smallest error that could still matter (the threshold, or the best error so far in
// best-match mode). With A = n (1 + 1e-6 + sqrt(tau (1 + 1e-9)))^2 that holds when
// Rmin > A, that is N^2 < sp K with K = Vr - n A.
//
// All of this turns into one threshold per domain on the dot product P itself, which
// every isometry's P is compared with. With X = Sr Sd:
//   N >= 0 (scale not negative)        <=>  P >= X / n
//   N < sqrt(sp K)   (below the cut)   <=   P < (X + sqrt(sp) sqrt(K)) / n
//   v_max < 256      (no high clamp)   <=   P < (X + highRoom sp / highSpan) / n
//   v_min > -1       (no low clamp)    <=   P < (X + lowRoom sp / lowSpan) / n
// (the clamp lines with s = fl(N / sp), one rounding above N / sp). A candidate is
// evaluated when P >= T = max(first, min(the other three)); the whole domain is passed
// over when even the largest accepted scale, s = 3, gives a P below that minimum.
// Every quantity is formed in double, each term moved by a relative margin of 1e-12
// the safe way; the rounding errors are below 1e-14 relative, so the margins decide
// nothing but doubtful cases, which are evaluated.
//
// The functions below are the reference: every kernel table's screen (kernels.h)
// forms the same thresholds and compares its eight dot products with them.
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace screen {

inline constexpr double kGrow = 1.0 + 1e-12;
inline constexpr double kShrink = 1.0 - 1e-12;
// The mask bit of a flat domain (spread 0), which the coder measures in closed form.
inline constexpr unsigned kFlat = 0x100;

// What the screen needs of the range block, of the bound in force and of the level.
struct Input {
  const std::int16_t* wide;  // the eight turned range blocks, widened, one after the other
  unsigned count;
  double n;          // sample count
  double rangeSum;   // Sr
  double squares;    // Srr
  double variance;   // Vr = n Srr - Sr^2
  double invN;       // 1 / n, shrunk
  double invNUp;     // 1 / n, grown
  double highScale;  // (256 n - Sr less 1e-6 n), shrunk
  double lowScale;   // (Sr + n less 1e-6 n), shrunk
  // The bound in force (SetTau).
  bool cutting;      // false: nothing is skipped but negative scales
  double cutRoot;    // sqrt(K), shrunk
  double flatLimit;  // a flat domain is reported only when its total is at most this
  // The level's domains (the domain cache's layout).
  const std::uint8_t* samples;
  const double* spreads;
  const std::uint32_t* sums;
  const std::uint8_t* highs;         // of a flat domain: its value
  const double* rootSpreads;         // sqrt(sp)
  const double* inverseHighSpans;    // 1 / (n dmax - Sd)
  const double* inverseLowSpans;     // 1 / (Sd - n dmin)
};

inline Input InputFor(const std::int16_t* wide, unsigned count, std::uint32_t sum,
                      std::uint64_t squares) {
  Input in{};
  in.wide = wide;
  in.count = count;
  in.n = static_cast<double>(count);
  in.rangeSum = static_cast<double>(sum);
  in.squares = static_cast<double>(squares);
  in.variance = static_cast<double>(static_cast<std::uint64_t>(count) * squares -
                                    static_cast<std::uint64_t>(sum) * sum);
  in.invN = (1.0 / in.n) * kShrink;
  in.invNUp = (1.0 / in.n) * kGrow;
  in.highScale = ((256.0 * in.n - in.rangeSum) - 1e-6 * in.n) * kShrink;
  in.lowScale = ((in.rangeSum + in.n) - 1e-6 * in.n) * kShrink;
  return in;
}

// Sets the bound for the smallest error that still matters.
inline void SetTau(Input& in, double tau) {
  in.cutting = false;
  in.cutRoot = 0.0;
  in.flatLimit = HUGE_VAL;
  if (!(tau >= 0.0 && tau < 1e30)) return;
  // A flat total above tau n (1 + 1e-9) is an error above tau.
  in.flatLimit = tau * in.n * (1.0 + 1e-9) * kGrow;
  const double root = std::sqrt(tau * (1.0 + 1e-9)) * kGrow;
  const double a = 1.0 + 1e-6 + root;
  const double nA = in.n * (in.n * (a * a) * kGrow);
  const double k = (in.variance - nA) - 1e-9 * (in.variance + nA);
  if (k > 0.0) {
    in.cutting = true;
    in.cutRoot = std::sqrt(k) * kShrink;
  }
}

// A flat domain of value v has scale 0, offset v and the error total
// Srr - 2 v Sr + n v^2, every term an exact integer below 2^53.
inline double FlatTotal(const Input& in, double v) {
  return (in.squares - 2.0 * v * in.rangeSum) + in.n * v * v;
}

// The threshold T of a domain that is not flat; `skip` when no candidate of it can be
// chosen.
struct Verdict {
  bool skip;
  double threshold;
};

inline Verdict ThresholdOf(const Input& in, std::size_t e) {
  const double sp = in.spreads[e];
  const double x = in.rangeSum * static_cast<double>(in.sums[e]);
  const double negative = x * in.invN;
  if (!in.cutting) return {false, negative};
  const double cut = (x + in.rootSpreads[e] * in.cutRoot) * in.invN;
  const double high = (x + (sp * in.inverseHighSpans[e]) * in.highScale) * in.invN;
  const double low = (x + (sp * in.inverseLowSpans[e]) * in.lowScale) * in.invN;
  const double lower = high < low ? high : low;
  const double skipBelow = cut < lower ? cut : lower;
  const double largest = (x + sp * (3.0 * kGrow)) * in.invNUp;
  if (largest < skipBelow) return {true, 0.0};
  return {false, negative > skipBelow ? negative : skipBelow};
}

// The screen of domains [first, last) with a given dot8Wide: the first entry that is
// flat with a total within flatLimit or has an isometry to evaluate, its mask (bit
// k, or kFlat) and its dot products; `last` when there is none.
template <typename Dot8Wide>
std::size_t Scan(const Input& in, std::size_t first, std::size_t last, unsigned* mask,
                 std::uint32_t dots[8], Dot8Wide dot8Wide) {
  for (std::size_t e = first; e < last; ++e) {
    if (in.spreads[e] == 0.0) {
      if (FlatTotal(in, static_cast<double>(in.highs[e])) > in.flatLimit) continue;
      *mask = kFlat;
      return e;
    }
    const Verdict v = ThresholdOf(in, e);
    if (v.skip) continue;
    dot8Wide(in.wide, in.samples + e * in.count, in.count, dots);
    unsigned m = 0;
    for (unsigned k = 0; k < 8; ++k) m |= static_cast<unsigned>(static_cast<double>(dots[k]) >= v.threshold) << k;
    if (m != 0) {
      *mask = m;
      return e;
    }
  }
  return last;
}

}  // namespace screen
