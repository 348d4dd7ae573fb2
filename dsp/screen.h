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
// When moreover every v_i >= 0, truncation moves each sample down by f_i = v_i - m_i in
// [0, 1). With the residuals e_i = r_i - v_i, which sum to 0 (the fit's offset, up to
// rounding), R = |e|^2 >= Rmin, F = sum f_i = n p and w = |f - mean(f)|:
//     E = |e + f|^2 = R + 2 <e, f - mean(f)> + |f|^2 >= (sqrt(R) - w)^2 + F^2 / n,
// and f_i^2 <= f_i gives w^2 = |f|^2 - F^2 / n <= n p (1 - p) <= n / 4. While R >= n / 4
// the worst p leaves (with R = n x^2; the largest of 2 x sqrt(p (1 - p)) - p is
// sqrt(x^2 + 1/4) - 1/2)
//     E >= n (x^2 - sqrt(x^2 + 1/4) + 1/2) - 1e-9 n,    x = sqrt(Rmin / n) - 1e-6,
// which is above n tau exactly when x^2 > tau + sqrt(tau); the margins cover the
// rounding, and R >= n / 4 is why the cut below never goes under n / 4.
// Outside those intervals clamping may bring m_i much closer to r_i than v_i is; such
// a candidate is never skipped. v_i grows with d_i (s >= 0), so the domain's smallest
// and largest samples decide: v_max < 256 holds when s (n dmax - Sd) < 256 n - Sr
// less 1e-6 n (the rounding of o and v is far below that), v_min > -1 when
// s (Sd - n dmin) < Sr + n less the same.
//
// A candidate is skipped only if its error e = E / n is certainly above tau, the
// smallest error that could still matter (the threshold, or the best error so far in
// best-match mode). With A = n (1 + 1e-6 + sqrt(tau (1 + 1e-9)))^2 for the first bound,
// A = n (1e-6 + sqrt(max(t + sqrt(t), 1/4)))^2, t = tau (1 + 1e-9) + 1e-9, for the
// second, that holds when Rmin > A, that is N^2 < sp K with K = Vr - n A.
//
// All of this turns into one threshold per domain on the dot product P itself, which
// every isometry's P is compared with. With X = Sr Sd:
//   N >= 0 (scale not negative)        <=>  P >= X / n
//   N < sqrt(sp K)   (below the cut)   <=   P < (X + sqrt(sp) sqrt(K)) / n
//   v_max < 256      (no high clamp)   <=   P < (X + highRoom sp / highSpan) / n
//   v_min > -1 or >= 0 (no low clamp)  <=  P < (X + lowRoom sp / lowSpan) / n
// (the clamp lines with s = fl(N / sp), one rounding above N / sp; lowRoom is Sr + n
// for the first bound, Sr for the second). A candidate is evaluated when P >= T, the
// larger of the first line and, for each bound, the smallest of its other three; the
// whole domain is passed over when even the largest accepted scale, s = 3, gives a P
// below the second part.
// Every quantity is formed in double, each term moved by a relative margin of 1e-12
// the safe way; the rounding errors are below 1e-14 relative, so the margins decide
// nothing but doubtful cases, which are evaluated.
//
// The functions below are the reference: every kernel table's screen (kernels.h)
// forms the same thresholds and compares its eight dot products with them.
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace fif::screen {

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
  double lowScale;   // (Sr + n less 1e-6 n), shrunk: the first bound's low room
  double lowScale2;  // (Sr less 1e-6 n), shrunk: the second bound's
  // The bound in force (SetTau).
  bool cutting;      // false: nothing is skipped but negative scales
  double cutRoot;    // sqrt(K) of the first bound, shrunk
  double cutRoot2;   // of the second, 0 when it cuts nothing
  double flatLimit;  // a flat domain is reported only when its total is at most this
  // The level's domains (the domain cache's layout).
  const std::uint8_t* samples;
  const double* spreads;
  const std::uint32_t* sums;
  const std::uint8_t* highs;  // of a flat domain: its value
  const double* rootSpreads;  // sqrt(sp)
  const double* highShares;   // sp / (n dmax - Sd)
  const double* lowShares;    // sp / (Sd - n dmin)
  // The cell pre-bound (below), which a variant may apply before a domain's dot
  // products; null when not given. The range's: its eight versions' cell sums, one
  // after the other, and its HighRoot. The level's: 16 cell sums and HighRoot per entry.
  const std::int16_t* rangeCells = nullptr;
  double rangeHighRoot = 0.0;
  double cellArea = 0.0;  // m
  const std::int16_t* cells = nullptr;
  const double* highRoots = nullptr;
  // The tile screen's form of the range (screen_tile.h, PairsOf) at the sides it
  // serves: of its samples at sides 2 and 4, of its cell sums at 8 and 16; null when
  // not given.
  const std::int16_t* pairs = nullptr;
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
  in.lowScale2 = (in.rangeSum - 1e-6 * in.n) * kShrink;
  return in;
}

// sqrt(K) for A = n a^2, shrunk; 0 when K is not positive.
inline double CutRootFor(const Input& in, double a) {
  const double nA = in.n * (in.n * (a * a) * kGrow);
  const double k = (in.variance - nA) - 1e-9 * (in.variance + nA);
  return k > 0.0 ? std::sqrt(k) * kShrink : 0.0;
}

// Sets the bound for the smallest error that still matters.
inline void SetTau(Input& in, double tau) {
  in.cutting = false;
  in.cutRoot = 0.0;
  in.cutRoot2 = 0.0;
  in.flatLimit = HUGE_VAL;
  if (!(tau >= 0.0 && tau < 1e30)) return;
  // A flat total above tau n (1 + 1e-9) is an error above tau.
  in.flatLimit = tau * in.n * (1.0 + 1e-9) * kGrow;
  const double grown = tau * (1.0 + 1e-9) * kGrow;
  const double first = 1.0 + 1e-6 + std::sqrt(grown) * kGrow;
  const double t = (grown + 1e-9) * kGrow;
  const double spread = (t + std::sqrt(t) * kGrow) * kGrow;
  const double second = (1e-6 + std::sqrt(spread > 0.25 ? spread : 0.25) * kGrow) * kGrow;
  in.cutRoot = CutRootFor(in, first);
  in.cutRoot2 = CutRootFor(in, second);
  in.cutting = in.cutRoot > 0.0 || in.cutRoot2 > 0.0;
}

// The largest error total that can still be chosen under the bound in force.
inline std::uint64_t TotalLimit(const Input& in) {
  return in.flatLimit < 1.8e19 ? static_cast<std::uint64_t>(in.flatLimit) : ~std::uint64_t{0} - 1;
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

inline double Least(double a, double b, double c) {
  const double ab = a < b ? a : b;
  return ab < c ? ab : c;
}

inline Verdict ThresholdOf(const Input& in, std::size_t e) {
  const double sp = in.spreads[e];
  const double x = in.rangeSum * static_cast<double>(in.sums[e]);
  const double negative = x * in.invN;
  if (!in.cutting) return {false, negative};
  const double root = in.rootSpreads[e];
  const double lowShare = in.lowShares[e];
  const double high = (x + in.highShares[e] * in.highScale) * in.invN;
  const double cut1 = (x + root * in.cutRoot) * in.invN;
  const double low1 = (x + lowShare * in.lowScale) * in.invN;
  const double cut2 = (x + root * in.cutRoot2) * in.invN;
  const double low2 = (x + lowShare * in.lowScale2) * in.invN;
  const double first = Least(cut1, high, low1);
  const double second = Least(cut2, high, low2);
  const double skipBelow = first > second ? first : second;
  const double largest = (x + sp * (3.0 * kGrow)) * in.invNUp;
  if (largest < skipBelow) return {true, 0.0};
  return {false, negative > skipBelow ? negative : skipBelow};
}

// The cell pre-bound. A block of side 8 or 16 falls into 4 x 4 cells of m = n / 16
// samples each; with its cell sums C and sum of squares Q, its part that is constant on
// the cells and the rest (each cell less its mean) are orthogonal, so for a range r
// and a domain d
//     m P = sum C_r C_d + m <r_rest, d_rest>
//        <= sum C_r C_d + sqrt(m Q_r - sum C_r^2) sqrt(m Q_d - sum C_d^2)
// (Cauchy-Schwarz). The isometries map the cells onto one another, so each version of
// the range has cell sums of its own and the same second root. A domain whose bound
// stays below its threshold for all eight versions has nothing to evaluate: a variant
// may pass it over without its dot products. Cell sums are below 2^12, so every sum of
// products fits 32 bits.
inline constexpr unsigned kCells = 16;

inline bool HasCells(unsigned side) {
  return side == 8 || side == 16;
}

// The 4 x 4 cell sums of a block of side 8 or 16, row by row.
inline void CellSums(const std::uint8_t* block, unsigned side, std::int16_t out[kCells]) {
  const unsigned c = side / 4;
  for (unsigned cell = 0; cell < kCells; ++cell) {
    int total = 0;
    for (unsigned y = 0; y < c; ++y) {
      for (unsigned x = 0; x < c; ++x)
        total += block[((cell / 4) * c + y) * side + (cell % 4) * c + x];
    }
    out[cell] = static_cast<std::int16_t>(total);
  }
}

// sqrt(m Q - sum C^2), grown; every term an exact integer below 2^53.
inline double HighRoot(const std::int16_t cells[kCells], unsigned side, std::uint64_t squares) {
  const std::uint64_t m = side * side / kCells;
  std::uint64_t low = 0;
  for (unsigned c = 0; c < kCells; ++c) low += static_cast<std::uint64_t>(cells[c] * cells[c]);
  return std::sqrt(static_cast<double>(m * squares - low)) * kGrow;
}

// The eight versions' sums of cell products with domain entry e.
inline void LowDots(const Input& in, std::size_t e, std::int32_t out[8]) {
  const std::int16_t* d = in.cells + e * kCells;
  for (unsigned k = 0; k < 8; ++k) {
    std::int32_t total = 0;
    for (unsigned c = 0; c < kCells; ++c) total += in.rangeCells[k * kCells + c] * d[c];
    out[k] = total;
  }
}

// True when the bound, from the largest of the eight LowDots, proves every dot product
// of entry e below `threshold`.
inline bool CellsRuleOut(const Input& in, std::size_t e, std::int32_t largestLow,
                         double threshold) {
  const double reach =
      (static_cast<double>(largestLow) + in.rangeHighRoot * in.highRoots[e]) * kGrow;
  return reach < threshold * in.cellArea * kShrink;
}

// One hit of the screen: an entry that is flat with a total within flatLimit (mask
// kFlat) or has an isometry to evaluate (mask bit k), with its eight dot products
// unless flat.
struct Hit {
  std::uint32_t dots[8];
  std::size_t entry;
  unsigned mask;
};

// Bit k set when isometry k's dot product reaches the threshold.
inline unsigned PassingMask(const std::uint32_t dots[8], double threshold) {
  unsigned m = 0;
  for (unsigned k = 0; k < 8; ++k)
    m |= static_cast<unsigned>(static_cast<double>(dots[k]) >= threshold) << k;
  return m;
}

// The screen of domains [first, last) with a given dot8Wide: its hits in entry order,
// all under the bound in force, at most `capacity` (at least 1) of them; returns their
// count. A full batch ends at its last hit: the screen goes on from the entry after
// it. Fewer than `capacity` hits mean every entry up to `last` was screened.
template <typename Dot8Wide>
unsigned Scan(const Input& in, std::size_t first, std::size_t last, Hit* hits, unsigned capacity,
              Dot8Wide dot8Wide) {
  unsigned n = 0;
  for (std::size_t e = first; e < last; ++e) {
    Hit& h = hits[n];
    if (in.spreads[e] == 0.0) {
      if (FlatTotal(in, static_cast<double>(in.highs[e])) > in.flatLimit) continue;
      h.entry = e;
      h.mask = kFlat;
      if (++n == capacity) break;
      continue;
    }
    const Verdict v = ThresholdOf(in, e);
    if (v.skip) continue;
    dot8Wide(in.wide, in.samples + e * in.count, in.count, h.dots);
    const unsigned m = PassingMask(h.dots, v.threshold);
    if (m == 0) continue;
    h.entry = e;
    h.mask = m;
    if (++n == capacity) break;
  }
  return n;
}

}  // namespace fif::screen
