#pragma once
// The x86 SIMD kernel tables, each in its own file compiled for its instruction set
// (and never with fused multiply-add). kernels.cpp picks one by what the processor
// reports.
#if defined(__x86_64__) || defined(__i386__)
#define FIF_HAVE_X86_SIMD 1
#else
#define FIF_HAVE_X86_SIMD 0
#endif

#if FIF_HAVE_X86_SIMD
#include <cstddef>
#include <cstdint>

namespace fif {

struct Kernels;
const Kernels& Sse2Kernels();
const Kernels& Avx2Kernels();

namespace screen {
struct Input;
struct Hit;
}  // namespace screen
// The AVX2 screen (screen_avx2.cpp).
unsigned ScreenAvx2(const screen::Input& in, std::size_t first, std::size_t last, screen::Hit* hits,
                    unsigned capacity);
// The AVX2 tile screen (screen_tile_avx2.cpp).
void ScreenTileAvx2(const screen::Input* const* ins, unsigned ranges, std::size_t first,
                    std::size_t last, screen::Hit* hits, std::size_t stride, unsigned* counts);

}  // namespace fif
#endif
