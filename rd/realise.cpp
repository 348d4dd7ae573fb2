// Deciding a coding for a lambda or a target, writing it, and having the decoder
// rebuild it.
#include <cmath>
#include <limits>

#include "decoder/decoder.h"
#include "format/header.h"
#include "format/planes.h"
#include "format/stream_buffer.h"
#include "platform/parallel.h"
#include "rd/coder.h"
#include "rd/work.h"

namespace fif::rd {

namespace {

constexpr unsigned kDecoderPasses = 10;

std::vector<std::uint8_t> FileBytes(const Geometry& g, const StreamBuffer& stream) {
  fif::Header header;
  header.width = static_cast<std::uint16_t>(g.width);
  header.height = static_cast<std::uint16_t>(g.height);
  header.range = static_cast<std::uint16_t>(g.range);
  header.domainStep = static_cast<std::uint8_t>(g.step);
  header.streamLength = fif::StreamBytesFor(stream.bitPos);
  return FileBytes(header, stream.Words(), stream.UsedWords());
}

// The planes of a decoded picture: row k of the bitmap is plane row k.
void PlanesOf(const DibImage& image, std::vector<std::uint8_t> planes[3]) {
  for (unsigned p = 0; p < 3; ++p) planes[p].resize(std::size_t{image.width} * image.height);
  std::uint8_t* const to[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  fif::SplitPlanes(image.pixels, static_cast<std::ptrdiff_t>(image.Stride()), image.width,
                   image.height, fif::PixelOrder::Bgr, to);
}

// The decoder's picture after `passes` passes, as planes.
void DecodePlanes(const std::vector<std::uint8_t>& file, unsigned passes,
                  std::vector<std::uint8_t> planes[3]) {
  DecodeOptions options;
  options.passes = passes;
  DibImage* image = nullptr;
  // The coder's own files are always valid; an empty result would show as a huge error.
  if (DecodeBytes(file.data(), file.size(), options, &image) != DecodeStatus::Ok) {
    for (unsigned p = 0; p < 3; ++p) planes[p].clear();
    return;
  }
  const OwnedImage owned(image);
  PlanesOf(*image, planes);
}

// Writes the records for `lambda` and has the decoder rebuild the picture; with
// `withSource`, also the image its last pass reads the domains from.
void Realise(const Work& w, double lambda, bool withSource, Outcome* out) {
  PlaneDecision* decisions = out->decisions;
  out->lambda = lambda;
  out->bits = DecidedBits(w, lambda, decisions);
  out->promised = decisions[0].error + decisions[1].error + decisions[2].error;
  StreamBuffer stream;
  stream.Allocate(static_cast<std::uint32_t>(out->bits / 8 + 16));
  for (unsigned p = 0; p < 3; ++p) {
    Emit(w.g, w.choices[p], decisions[p], w.picture->data[p].data(), &stream);
  }
  out->file = FileBytes(w.g, stream);
  std::vector<std::uint8_t> last[3];
  platform::ParallelFor(withSource ? 2 : 1, w.threads, [&](unsigned k) {
    if (k == 0) {
      DecodePlanes(out->file, kDecoderPasses, last);
    } else {
      DecodePlanes(out->file, kDecoderPasses - 1, out->lastSource);
    }
  });
  double error = 0.0;
  for (unsigned p = 0; p < 3; ++p) {
    const std::vector<std::uint8_t>& original = w.picture->data[p];
    if (last[p].size() != original.size()) {
      error = std::numeric_limits<double>::infinity();
      break;
    }
    std::vector<double>& blocks = out->blockError[p];
    blocks.assign(w.g.Blocks(), 0.0);
    for (unsigned y = 0; y < w.g.height; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * w.g.width;
      for (unsigned x = 0; x < w.g.width; ++x) {
        const int d = static_cast<int>(original[row + x]) - static_cast<int>(last[p][row + x]);
        blocks[x / w.g.range * w.g.blocksDown + y / w.g.range] += static_cast<double>(d * d);
      }
    }
    for (double e : blocks) error += e;
  }
  if (withSource) {
    for (unsigned p = 0; p < 3; ++p) out->choices[p] = w.choices[p];
  }
  out->error = error;
  out->valid = true;
}

}  // namespace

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

std::uint64_t DecidedBits(const Work& w, double lambda, PlaneDecision decisions[3]) {
  platform::ParallelFor(3, w.threads,
                        [&](unsigned p) { Decide(w.g, w.choices[p], lambda, &decisions[p]); });
  return decisions[0].bits + decisions[1].bits + decisions[2].bits;
}

std::uint64_t BudgetBits(std::uint64_t bytes) {
  return bytes < fif::kHeaderSize ? 0 : (bytes - fif::kHeaderSize) / 2 * 16;
}

double Samples(const Geometry& g) {
  return 3.0 * g.width * g.height;
}

double LambdaForBits(const Work& w, std::uint64_t budget) {
  PlaneDecision decisions[3];
  double lo = 1e-3, hi = 1e9;
  if (DecidedBits(w, lo, decisions) <= budget) return lo;
  // Twelve decades in 32 halvings: lambda to within a few parts in 10^8.
  for (int step = 0; step < 32; ++step) {
    const double mid = std::sqrt(lo * hi);
    if (DecidedBits(w, mid, decisions) <= budget) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return hi;
}

namespace {

// The largest lambda (of a bisection) whose decoded picture reaches the PSNR. Near a
// lambda that reached it before, the bisection starts from a bracket around that one.
std::unique_ptr<Outcome> RealiseForPsnr(const Work& w, double target, double near) {
  auto reaches = [&](double lambda, std::unique_ptr<Outcome>* out) {
    auto probe = std::make_unique<Outcome>();
    Realise(w, lambda, false, probe.get());
    const bool ok = Psnr(probe->error, Samples(w.g)) >= target;
    if (ok) *out = std::move(probe);
    return ok;
  };
  std::unique_ptr<Outcome> out;
  double lo = 0.0, hi = 1e6;
  int steps = 18;
  if (near > 0.0 && reaches(near / 2.0, &out)) {
    lo = near / 2.0;
    hi = near * 2.0;
    steps = 7;
  } else if (!reaches(0.0, &out)) {
    // Nothing reaches it (only lossless codings would): the most exact one.
    steps = 0;
  }
  for (int step = 0; step < steps; ++step) {
    const double mid = lo == 0.0 ? 1e-2 * std::sqrt(hi) : std::sqrt(lo * hi);
    if (reaches(mid, &out)) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  if (out == nullptr) {
    out = std::make_unique<Outcome>();
    Realise(w, 0.0, true, out.get());
  } else {
    Realise(w, out->lambda, true, out.get());
  }
  return out;
}

}  // namespace

std::unique_ptr<Outcome> RealiseForTarget(const Work& w, double near) {
  auto out = std::make_unique<Outcome>();
  switch (w.options.target) {
    case Target::Lambda:
      Realise(w, w.options.lambda, true, out.get());
      break;
    case Target::Size:
      Realise(w, LambdaForBits(w, BudgetBits(w.options.bytes)), true, out.get());
      break;
    case Target::Psnr:
      out = RealiseForPsnr(w, w.options.psnr, near);
      break;
  }
  return out;
}
}  // namespace fif::rd
