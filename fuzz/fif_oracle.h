#pragma once
// What the decoder must do with any bytes, checked on one input: either it refuses
// (a status with a message, no image; "not a fif file" exactly when the magic is
// missing, the version message exactly when the version is refused, and never out of
// memory on a small picture), or it gives an image of the header's size with rows of
// 3 x W + W % 4 bytes, every byte of which can be read. The record list and the
// re-parsing reference must agree on the status and on every pixel, and so must the
// front ends' entry, DecodeFile, reading the same bytes from a file (with its message
// box saying what the status says).
//
// Shared by the fuzz target and the mutation sweep test.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fif::fuzz {

class InputFile;

// Empty when every property holds; else a description of the fault. `passes` as in
// DecodeOptions: every pass applies the same records, so a fuzzer can take fewer.
// DecodeFile is checked when `file` is given.
std::string CheckFifDecode(const std::uint8_t* data, std::size_t size, unsigned passes = 10,
                           InputFile* file = nullptr);

}  // namespace fif::fuzz
