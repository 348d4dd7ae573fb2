// Deciding a coding for a lambda or a target, writing it, and having the decoder
// rebuild it.
#include <cmath>
#include <limits>

#include "decoder/decoder.h"
#include "decoder/list_decoder.h"
#include "decoder/records.h"
#include "decoder/stream_image.h"
#include "format/header.h"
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

// The decoder's rebuilding of the three planes from the file's parsed records, without
// the bitmap: into `last` the planes after kDecoderPasses passes and, when `sources` is
// not null, into it the images the last pass reads. Per plane, also each top-level
// block's squared error against `original`. False when the file does not parse (never
// for the coder's own files).
static_assert(kDecoderPasses % 2 == 0, "the last pass must read the work image");

bool Rebuild(const Work& w, const std::vector<std::uint8_t>& file,
             std::vector<std::uint8_t>* sources, std::vector<double> blockError[3]) {
  fif::StreamImage stream;
  fif::RecordList records;
  fif::Fault fault;
  if (fif::LoadStream(file.data(), file.size(), &stream, &fault) != DecodeStatus::Ok ||
      fif::ParseRecords(stream, &records, &fault) != DecodeStatus::Ok) {
    return false;
  }
  const Geometry& g = w.g;
  const std::size_t samples = std::size_t{g.width} * g.height;
  // Allocated here, not in the workers' heaps, which would keep them.
  std::vector<std::uint8_t> last[3], work[3];
  for (unsigned p = 0; p < 3; ++p) {
    last[p].resize(samples);
    (sources != nullptr ? sources[p] : work[p]).resize(samples);
    blockError[p].resize(g.Blocks());
  }
  platform::ParallelFor(3, w.threads, [&](std::size_t p) {
    std::vector<std::uint8_t>& previous = sources != nullptr ? sources[p] : work[p];
    // After an even number of passes the work image holds the one the last pass read.
    fif::DecodePlaneFromList(records.planes[p], last[p].data(), previous.data(), g.width, g.height,
                             kDecoderPasses);
    const std::vector<std::uint8_t>& original = w.picture->data[p];
    std::vector<double>& blocks = blockError[p];
    blocks.assign(g.Blocks(), 0.0);
    for (unsigned y = 0; y < g.height; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * g.width;
      for (unsigned x = 0; x < g.width; ++x) {
        const int d = static_cast<int>(original[row + x]) - static_cast<int>(last[p][row + x]);
        blocks[x / g.range * g.blocksDown + y / g.range] += static_cast<double>(d * d);
      }
    }
  });
  return true;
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
  double error = 0.0;
  if (Rebuild(w, out->file, withSource ? out->lastSource : nullptr, out->blockError)) {
    for (unsigned p = 0; p < 3; ++p) {
      for (double e : out->blockError[p]) error += e;
    }
  } else {
    error = std::numeric_limits<double>::infinity();
  }
  out->error = error;
  out->valid = true;
}

}  // namespace

void Adopt(const Work& w, std::unique_ptr<Outcome>& best, std::unique_ptr<Outcome>& current) {
  for (unsigned p = 0; p < 3; ++p) {
    current->matches[p].swap(best->matches[p]);
    current->matches[p] = w.choices[p].matches;
  }
  std::swap(best, current);
}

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
  for (unsigned p = 0; p < 3; ++p) SizeDecision(w.g, &decisions[p]);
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
