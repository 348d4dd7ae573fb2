// encode_bench PICTURE.bmp R,S,T,F [--reference-cap SECONDS] [--one-thread-cap SECONDS]
//              [--threads N] [--repeat N]
//
// Codes one picture three ways, each in a child process of its own so that its peak
// memory is its own: the reference (scalar kernels, the plain search, one thread), the
// optimised path on one thread, and on every core. Prints one Markdown table row:
// seconds of each, the speed-ups, peak resident memory against the budget (twice the
// planes plus the domain cache), and whether all three wrote the same stream. The two
// optimised runs are repeated (--repeat, 3 by default) and their best time kept, since
// other work on the machine slows them far more than it slows the long reference.
//
// Then the file the optimised path wrote is decoded by the record-list decoder and by
// the re-parsing reference (best of three each), and their pixels compared; and the
// multiply-adds of the exhaustive search that file stands for are counted from its
// records, with the time an ideal AVX2 core would need for them and the one-thread run
// against that time.
//
// With a cap the reference stops after the first top-level block that ends past it;
// its time is then extrapolated from the share of blocks done, and only the stream it
// wrote so far is compared. The row says so. --one-thread-cap does the same for the
// optimised run on one thread (for large pictures).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "decoder/decoder.h"
#include "decoder/records.h"
#include "decoder/stream_image.h"
#include "dsp/kernels.h"
#include "encoder/bmp_loader.h"
#include "encoder/coding_run.h"
#include "encoder/picture.h"
#include "format/header.h"
#include "platform/parallel.h"

namespace fif {

namespace {

using Clock = std::chrono::steady_clock;

struct Job {
  const char* path;
  std::uint16_t r, s;
  double t;
  bool best;
  bool reference;
  unsigned threads;
  double capSeconds;  // 0: none
};

// What a child reports through its pipe, followed by its stream words.
struct Figures {
  double seconds = 0.0;
  std::uint32_t bits = 0;
  std::int32_t blocksDone = 0;
  std::int32_t blocksTotal = 0;
  std::uint64_t cacheBytes = 0;
  std::uint64_t planeBytes = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  long baselineKb = 0;
  long peakKb = 0;
  bool complete = false;
};

struct Report : Figures {
  std::vector<std::uint16_t> words;
};

void WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n <= 0) _exit(3);
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

bool ReadAll(int fd, void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Watches the clock and the cache; ends the child at the cap.
class Watch : public ProgressSink {
 public:
  Watch(Picture& picture, const Job& job, Clock::time_point start, int fd, Report& report)
      : picture_(picture), job_(job), start_(start), fd_(fd), report_(report) {}
  void BlockDone(const std::string&, const Progress& p) override {
    report_.blocksDone = p.blocksDone;
    report_.blocksTotal = p.blocksTotal;
    const std::size_t cache = picture_.domainCache.Bytes();
    if (cache > report_.cacheBytes) report_.cacheBytes = cache;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    if (job_.capSeconds > 0.0 && elapsed > job_.capSeconds && p.blocksDone < p.blocksTotal) {
      report_.seconds = elapsed;
      Send(picture_, fd_, report_);
      _exit(0);
    }
  }
  static void Send(const Picture& picture, int fd, Report& report) {
    report.bits = picture.stream.bitPos;
    const auto words = static_cast<std::uint64_t>(picture.stream.UsedWords());
    WriteAll(fd, static_cast<const Figures*>(&report), sizeof(Figures));
    WriteAll(fd, &words, sizeof words);
    WriteAll(fd, picture.stream.Words(), words * sizeof(std::uint16_t));
  }

 private:
  Picture& picture_;
  const Job& job_;
  Clock::time_point start_;
  int fd_;
  Report& report_;
};

[[noreturn]] void RunChild(const Job& job, int fd) {
  Report report;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  report.baselineKb = usage.ru_maxrss;
  SelectKernels(job.reference ? KernelPath::Scalar : KernelPath::Fastest);
  const Clock::time_point start = Clock::now();
  Picture picture;
  picture.bestMatch = job.best ? 1 : 0;
  if (LoadBmp(job.path, picture) == 0) _exit(2);
  picture.SetGeometry(job.r, job.s, job.t);
  if (!picture.MakePlanes()) _exit(2);
  report.planeBytes = 3ull * picture.codedWidth * picture.codedHeight;
  report.width = picture.codedWidth;
  report.height = picture.codedHeight;
  Watch watch(picture, job, start, fd, report);
  CodePlanes(picture, job.r, CodingOptions{job.threads, job.reference}, &watch);
  report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  report.complete = true;
  Watch::Send(picture, fd, report);
  _exit(0);
}

bool Run(const Job& job, Report* out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(fds[0]);
    RunChild(job, fds[1]);
  }
  close(fds[1]);
  bool ok = ReadAll(fds[0], static_cast<Figures*>(out), sizeof(Figures));
  std::uint64_t words = 0;
  ok = ok && ReadAll(fds[0], &words, sizeof words);
  if (ok) {
    out->words.resize(words);
    ok = ReadAll(fds[0], out->words.data(), words * sizeof(std::uint16_t));
  }
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  out->peakKb = usage.ru_maxrss;
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The first `bits` bits of two streams agree.
bool SamePrefix(const Report& a, const Report& b, std::uint32_t bits) {
  if (a.bits < bits || b.bits < bits) return false;
  const std::uint32_t whole = bits / 16;
  if (std::memcmp(a.words.data(), b.words.data(), whole * sizeof(std::uint16_t)) != 0) return false;
  const unsigned rest = bits % 16;
  if (rest == 0) return true;
  const auto mask = static_cast<std::uint16_t>(0xFFFFu << (16 - rest));
  return (a.words[whole] & mask) == (b.words[whole] & mask);
}

double Mb(double kb) {
  return kb / 1024.0;
}

struct Decoded {
  double seconds = 0.0;
  std::vector<std::uint8_t> pixels;
};

Decoded DecodeTimed(const std::vector<std::uint8_t>& file, DecodeMethod method) {
  Decoded best;
  DecodeOptions options;
  options.method = method;
  for (int round = 0; round < 3; ++round) {
    DibImage* image = nullptr;
    const Clock::time_point start = Clock::now();
    if (DecodeBytes(file.data(), file.size(), options, &image) != DecodeStatus::Ok) return {};
    const OwnedImage owned(image);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (round == 0 || seconds < best.seconds) best.seconds = seconds;
    best.pixels.assign(image->pixels, image->pixels + image->Stride() * image->height);
  }
  return best;
}

// The compressed file of a run's stream.
std::vector<std::uint8_t> FileOf(const Report& run, const Job& job) {
  fif::Header header;
  header.width = run.width;
  header.height = run.height;
  header.range = job.r;
  header.domainStep = static_cast<std::uint8_t>(job.s);
  header.streamLength = fif::StreamBytesFor(run.bits);
  return FileBytes(header, run.words.data(), run.words.size());
}

// The sample multiply-adds of the exhaustive search behind `file`: every block that was
// searched (a Match, or a Split of a block that is not flat) takes the dot products of
// its eight turned n x n versions with every domain position. A block was split exactly
// when smaller leaves cover it, so the blocks searched at side n are the Match leaves
// of side n, the side-2 sample leaves at n = 2, and the area of the leaves below side n
// over n^2.
double ExhaustiveMultiplyAdds(const std::vector<std::uint8_t>& file) {
  fif::StreamImage stream;
  fif::Fault fault;
  fif::RecordList list;
  if (fif::LoadStream(file.data(), file.size(), &stream, &fault) != DecodeStatus::Ok ||
      fif::ParseRecords(stream, &list, &fault) != DecodeStatus::Ok) {
    return 0.0;
  }
  const fif::DomainGrid& grid = stream.grid;
  if (grid.domainCols < 1 || grid.domainRows < 1) return 0.0;
  const double entries = static_cast<double>(grid.domainCols) * grid.domainRows;
  double total = 0.0;
  for (const fif::PlaneRecords& plane : list.planes) {
    double area[256] = {}, searched[256] = {};
    for (const fif::MatchLeaf& m : plane.matches) {
      area[m.side] += m.side * m.side;
      searched[m.side] += 1.0;
    }
    for (const fif::ConstantLeaf& c : plane.constants) {
      area[c.side] += c.side * c.side;
      if (c.kind == fif::ConstantKind::Raw) searched[2] += 1.0;
    }
    for (unsigned n = 2; n <= stream.header.range; n *= 2) {
      double below = 0.0;
      for (unsigned side = 1; side < n; ++side) below += area[side];
      searched[n] += below / (n * n);
      total += searched[n] * entries * 8.0 * n * n;
    }
  }
  return total;
}

// The processor's clock as the system reports it (GHz), 0 when unknown.
double ClockGhz() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cpu MHz", 0) == 0) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) return std::atof(line.c_str() + colon + 1) / 1000.0;
    }
  }
  return 0.0;
}

}  // namespace

int EncodeBench(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: encode_bench PICTURE.bmp R,S,T,F [--reference-cap SECONDS] "
                 "[--one-thread-cap SECONDS] [--threads N] [--repeat N]\n");
    return 1;
  }
  Job job{};
  job.path = argv[1];
  int r = 0, s = 0, f = 0;
  if (std::sscanf(argv[2], "%d,%d,%lf,%d", &r, &s, &job.t, &f) != 4) {
    std::fprintf(stderr, "encode_bench: parameters are R,S,T,F\n");
    return 1;
  }
  // Tolerances are scanned as single precision by the encoder.
  job.t = static_cast<double>(static_cast<float>(job.t));
  job.r = static_cast<std::uint16_t>(r);
  job.s = static_cast<std::uint16_t>(s);
  job.best = f != 0;
  double cap = 0.0;
  double oneCap = 0.0;
  unsigned threads = platform::WorkersFor(0);
  int repeat = 3;
  for (int a = 3; a + 1 < argc; a += 2) {
    if (std::strcmp(argv[a], "--reference-cap") == 0) cap = std::atof(argv[a + 1]);
    if (std::strcmp(argv[a], "--one-thread-cap") == 0) oneCap = std::atof(argv[a + 1]);
    if (std::strcmp(argv[a], "--threads") == 0)
      threads = static_cast<unsigned>(std::atoi(argv[a + 1]));
    if (std::strcmp(argv[a], "--repeat") == 0) repeat = std::atoi(argv[a + 1]);
  }
  // The best of `repeat` runs; memory is the largest seen.
  auto best = [repeat](const Job& run, Report* out) {
    for (int round = 0; round < (repeat > 1 ? repeat : 1); ++round) {
      Report result;
      if (!Run(run, &result)) return false;
      if (round == 0 || result.seconds < out->seconds) {
        const long peak = round == 0 ? result.peakKb : std::max(result.peakKb, out->peakKb);
        *out = std::move(result);
        out->peakKb = peak;
      } else {
        out->peakKb = std::max(out->peakKb, result.peakKb);
      }
    }
    return true;
  };

  Report ref, one, all;
  Job j = job;
  j.reference = true;
  j.threads = 1;
  j.capSeconds = cap;
  const bool refOk = Run(j, &ref);
  j = job;
  j.threads = 1;
  j.capSeconds = oneCap;
  const bool oneOk = oneCap > 0.0 ? Run(j, &one) : best(j, &one);
  j.capSeconds = 0.0;
  j.threads = threads;
  const bool allOk = best(j, &all);
  if (!refOk || !oneOk || !allOk) {
    std::fprintf(stderr, "encode_bench: a run failed\n");
    return 2;
  }
  auto shareOf = [](const Report& run) {
    return run.blocksTotal > 0 ? static_cast<double>(run.blocksDone) / run.blocksTotal : 1.0;
  };
  const double share = shareOf(ref);
  const double refSeconds = ref.complete ? ref.seconds : ref.seconds / share;
  const double oneShare = shareOf(one);
  const double oneSeconds = one.complete ? one.seconds : one.seconds / oneShare;
  // Every run against the complete one on all cores (a capped run by its prefix).
  auto sameAsAll = [&all](const Report& run) {
    return run.complete ? run.bits == all.bits && run.words == all.words
                        : SamePrefix(run, all, run.bits);
  };
  const bool same = sameAsAll(one) && sameAsAll(ref);
  const double budgetMb = Mb(2.0 * static_cast<double>(all.planeBytes) / 1024.0 +
                             static_cast<double>(all.cacheBytes) / 1024.0);
  char refText[96];
  if (ref.complete) {
    std::snprintf(refText, sizeof refText, "%.2f", refSeconds);
  } else {
    std::snprintf(refText, sizeof refText, "%.0f (extrapolated from %.1f%% of blocks)", refSeconds,
                  100.0 * share);
  }
  char oneText[96];
  if (one.complete) {
    std::snprintf(oneText, sizeof oneText, "%.2f", oneSeconds);
  } else {
    std::snprintf(oneText, sizeof oneText, "%.0f (extrapolated from %.1f%% of blocks)", oneSeconds,
                  100.0 * oneShare);
  }
  const std::vector<std::uint8_t> file = FileOf(all, job);
  // The ideal AVX2 core: two 16-lane 16-bit multiply-adds per cycle.
  const double madds = ExhaustiveMultiplyAdds(file);
  const double floorSeconds = ClockGhz() > 0.0 ? madds / (32.0 * ClockGhz() * 1e9) : 0.0;
  const Decoded list = DecodeTimed(file, DecodeMethod::RecordList);
  const Decoded reparse = DecodeTimed(file, DecodeMethod::Reparse);
  const bool samePixels = !list.pixels.empty() && list.pixels == reparse.pixels;
  const char* name = std::strrchr(job.path, '/');
  std::printf(
      "| %s | [%s] | %s | %s | %.3f | %.1fx | %.0fx | %.1f | %.1f G | %.2f | %.1fx | "
      "%.1f / %.1f / %.1f | %.1f + %.1f | "
      "%s%s "
      "| %.1f / %.1f ms, %s |\n",
      name != nullptr ? name + 1 : job.path, argv[2], refText, oneText, all.seconds,
      refSeconds / oneSeconds, refSeconds / all.seconds, refSeconds / all.seconds / threads,
      madds / 1e9, floorSeconds, floorSeconds > 0.0 ? oneSeconds / floorSeconds : 0.0,
      Mb(static_cast<double>(ref.peakKb)), Mb(static_cast<double>(one.peakKb)),
      Mb(static_cast<double>(all.peakKb)), Mb(static_cast<double>(all.baselineKb)), budgetMb,
      same ? "yes" : "NO", ref.complete && one.complete ? "" : " (prefix)", list.seconds * 1e3,
      reparse.seconds * 1e3, samePixels ? "same pixels" : "PIXELS DIFFER");
  return same && samePixels ? 0 : 3;
}

}  // namespace fif

int main(int argc, char** argv) {
  return fif::EncodeBench(argc, argv);
}
