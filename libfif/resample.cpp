/*
 * Resizes a picture in two passes, first across and then down. The source pixels and weights for
 * each output column and row are worked out beforehand, as they depend only on the sizes. Rows
 * filtered across are kept as doubles while output rows still need them, and rounding to bytes
 * happens once, at the end.
 */
#include "libfif/resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace fif::api {
namespace {

constexpr double kLobes = 3.0;

double Sinc(double x) {
  // The limit at 0, where the formula would divide 0 by 0.
  if (x == 0.0) return 1.0;
  const double a = std::numbers::pi * x;
  return std::sin(a) / a;
}

double Lanczos(double x) {
  return std::abs(x) < kLobes ? Sinc(x) * Sinc(x / kLobes) : 0.0;
}

// The source pixels and weights of every output pixel along one direction. Output
// pixel i is centred on source position (i + 0.5) x from / to; taps outside the
// picture are dropped and the rest weigh 1 together.
struct Taps {
  std::vector<std::size_t> first;
  std::vector<std::size_t> count;
  std::vector<std::vector<double>> weights;
};

Taps MakeTaps(std::uint32_t from, std::uint32_t to) {
  Taps t;
  const double ratio = static_cast<double>(from) / to;
  // Enlarging keeps the filter at three source pixels to each side; halving gives a ratio of 2 and
  // widens it to six.
  const double stretch = std::max(ratio, 1.0);
  const double support = kLobes * stretch;
  for (std::uint32_t i = 0; i < to; ++i) {
    const double centre = (i + 0.5) * ratio;
    // Bringing 64 pixels to 32, output pixel 10 is centred on 21 and takes source pixels 15 to 26;
    // hi is one past the last.
    const auto lo = static_cast<std::ptrdiff_t>(std::max(0.0, std::floor(centre - support)));
    const auto hi = static_cast<std::ptrdiff_t>(
        std::min(static_cast<double>(from), std::ceil(centre + support)));
    std::vector<double> w;
    double sum = 0.0;
    for (std::ptrdiff_t j = lo; j < hi; ++j) {
      const double v = Lanczos((static_cast<double>(j) + 0.5 - centre) / stretch);
      w.push_back(v);
      sum += v;
    }
    // Without this, edges that lose taps would change in brightness, and a constant picture would
    // not stay constant.
    for (double& v : w) v /= sum;
    t.first.push_back(static_cast<std::size_t>(lo));
    t.count.push_back(w.size());
    t.weights.push_back(std::move(w));
  }
  return t;
}

std::uint8_t ToByte(double v) {
  // The filter has negative weights, so a sum can fall below 0 or above 255 and must be clamped
  // before the cast.
  const double r = std::floor(v + 0.5);
  return static_cast<std::uint8_t>(r < 0.0 ? 0.0 : r > 255.0 ? 255.0 : r);
}

}  // namespace

std::vector<std::uint8_t> Resample(const PixelRows& source, std::uint32_t width,
                                   std::uint32_t height) {
  const Taps across = MakeTaps(source.width, width);
  const Taps down = MakeTaps(source.height, height);
  std::vector<std::uint8_t> out(std::size_t{3} * width * height);

  // Source rows filtered across, made when an output row first needs them and dropped
  // once no later one does: the taps only move down.
  std::vector<std::vector<double>> rows(source.height);
  auto filtered = [&](std::size_t y) -> const std::vector<double>& {
    std::vector<double>& row = rows[y];
    // Empty means not filtered yet; a width of at least 1 keeps a finished row from looking the
    // same.
    if (!row.empty()) return row;
    row.assign(std::size_t{3} * width, 0.0);
    const std::uint8_t* in = source.rows + source.stride * y;
    for (std::uint32_t x = 0; x < width; ++x)
      for (std::size_t k = 0; k < across.count[x]; ++k)
        for (std::size_t c = 0; c < 3; ++c)
          row[3 * x + c] += across.weights[x][k] * in[3 * (across.first[x] + k) + c];
    return row;
  };
  std::vector<double> sum(std::size_t{3} * width);
  std::size_t dropped = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    for (; dropped < down.first[y]; ++dropped) std::vector<double>().swap(rows[dropped]);
    std::fill(sum.begin(), sum.end(), 0.0);
    for (std::size_t k = 0; k < down.count[y]; ++k) {
      const std::vector<double>& row = filtered(down.first[y] + k);
      const double w = down.weights[y][k];
      for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += w * row[i];
    }
    std::uint8_t* to = out.data() + std::size_t{3} * width * y;
    for (std::size_t i = 0; i < sum.size(); ++i) to[i] = ToByte(sum[i]);
  }
  return out;
}

}  // namespace fif::api
