#pragma once
// Reading a compressed file for the decoder, through the platform's file layer.
#include <cstdint>

#include "decoder/pod_array.h"
#include "decoder/stream_image.h"

namespace fif {

enum class ReadResult { Ok, CannotOpen, NoMemory };

// What a reader takes: any file, FIFOs and devices included (read in bounded chunks),
// or only a regular file, a FIFO or device being refused at once (the viewers).
enum class InputKind { Any, RegularOnly };

// Reads the 17-byte header, validates it, and then the N stream bytes it announces;
// never more, and nothing after the stream, which readers ignore. A header the format
// refuses, or an N beyond the end of a regular file, is left for the decoder to refuse
// from the header alone, before anything of N's size is allocated; a stream (pipe,
// device) is read in chunks while its bytes arrive, so a short one costs only what
// it holds.
ReadResult ReadFifFile(const char* path, PodArray<std::uint8_t>* bytes,
                       InputKind kind = InputKind::Any);

// The same reading, the stream's bytes put straight into the words the decoder keeps
// (Decode takes them over), so a file is never held twice.
ReadResult ReadFifFile(const char* path, FileImage* image, InputKind kind = InputKind::Any);

// The header and how many stream bytes the file has (at most N), without holding the
// stream: a regular file's size is told by the file system, a pipe is read through.
// `image->words` stays empty.
ReadResult MeasureFifFile(const char* path, FileImage* image);

}  // namespace fif
