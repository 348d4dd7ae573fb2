#pragma once
// What the bitmap loader must do with any bytes, checked on one input: either it
// refuses with exactly one message and hands back no pixels, or it loads a picture
// within the codec's limits whose pixel array is the file's bytes from the pixel data
// offset, exactly as stored, with whatever the file does not supply read as zero (and
// then one message says so). A file with a complete, sound header must load.
//
// Shared by the fuzz target and the mutation sweep test.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fif::fuzz {

class InputFile;

// Empty when every property holds; else a description of the fault.
std::string CheckBmpLoad(const std::uint8_t* data, std::size_t size, InputFile& file);

}  // namespace fif::fuzz
