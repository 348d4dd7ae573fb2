#pragma once
// Interleaved 8-bit pixels split into the three planes the format codes: red, green,
// blue, each row-major with plane row 0 first.
#include <cstddef>
#include <cstdint>

namespace fif {

// The byte order of one pixel.
enum class PixelOrder { Bgr, Rgb };

// Plane row y of the width x height planes is read from the pixel row at
// first + y * stride; a negative stride reads the rows upwards in memory.
void SplitPlanes(const std::uint8_t* first, std::ptrdiff_t stride, std::size_t width,
                 std::size_t height, PixelOrder order, std::uint8_t* const planes[3]);

}  // namespace fif
