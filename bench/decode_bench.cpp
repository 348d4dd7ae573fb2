// Decoding speed: the record-list decoder against the re-parsing reference, on random
// valid streams (Flat, Match and Split records to every depth) of growing pictures; and
// the C API's decoding (the record list, then the RGB top-down rows it delivers).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "decoder/decoder.h"
#include "fif/fif.h"
#include "testing/stream_builder.h"

namespace fif {

namespace {

std::vector<std::uint8_t> Picture(std::uint16_t side, std::uint16_t range) {
  std::mt19937 rng(side + range);
  return fif::testing::RandomValidFile(rng, side, side, range, 4);
}

void BM_Decode(benchmark::State& state, DecodeMethod method) {
  const auto side = static_cast<std::uint16_t>(state.range(0));
  const auto range = static_cast<std::uint16_t>(state.range(1));
  const std::vector<std::uint8_t> file = Picture(side, range);
  DecodeOptions options;
  options.method = method;
  for (auto _ : state) {
    DibImage* image = nullptr;
    if (DecodeBytes(file.data(), file.size(), options, &image) != DecodeStatus::Ok)
      state.SkipWithError("refused");
    const OwnedImage owned(image);
    benchmark::DoNotOptimize(image->pixels);
  }
  state.SetItemsProcessed(state.iterations() * side * side);  // pixels
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_ApiDecode(benchmark::State& state) {
  const auto side = static_cast<std::uint16_t>(state.range(0));
  const auto range = static_cast<std::uint16_t>(state.range(1));
  const std::vector<std::uint8_t> file = Picture(side, range);
  for (auto _ : state) {
    fif_image image;
    fif_image_init(&image);
    if (fif_decode_memory(file.data(), file.size(), nullptr, &image, nullptr) != FIF_OK)
      state.SkipWithError("refused");
    benchmark::DoNotOptimize(image.pixels);
    fif_free(image.pixels);
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}

void Shapes(benchmark::internal::Benchmark* b) {
  b->Args({256, 16})->Args({1024, 16})->Args({1024, 4})->Args({2048, 8});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Decode, RecordList, DecodeMethod::RecordList)->Apply(Shapes);
BENCHMARK_CAPTURE(BM_Decode, Reparse, DecodeMethod::Reparse)->Apply(Shapes);
BENCHMARK(BM_ApiDecode)->Apply(Shapes);

}  // namespace

}  // namespace fif

BENCHMARK_MAIN();
