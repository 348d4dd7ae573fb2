#pragma once
// Reading a compressed file for the decoder, through the platform's file layer.
#include <cstdint>

#include "decoder/pod_array.h"

namespace fif {

enum class ReadResult { Ok, CannotOpen, NoMemory };

// Reads the 17-byte header and the N stream bytes it announces; never more than the
// file holds, and nothing after the stream, which readers ignore. A file shorter than
// its header claims is read as far as it goes and left for the decoder to refuse.
ReadResult ReadFifFile(const char* path, PodArray<std::uint8_t>* bytes);

}  // namespace fif
