#pragma once
// The second half of the encoder's run: every top-level block of every plane through
// the coder, progress on the console, then the file and the time taken.
#include <cstdint>

class Picture;

// Exit status of the run: 0 when the file was written, 2 when it could not be.
int CodePicture(Picture& picture, std::uint16_t range, const char* outputPath,
                std::uint32_t startMs);

// Codes the three planes into picture.stream, printing the progress line after every
// top-level block.
void CodePlanes(Picture& picture, std::uint16_t range);

// Header and stream as the file holds them.
bool WriteCompressedFile(const Picture& picture, std::uint16_t range, const char* outputPath);

std::uint32_t ClockMs();
