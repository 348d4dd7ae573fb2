#include "encoder/coding_run.h"

#include <chrono>
#include <cstdio>

#include "encoder/messages.h"
#include "encoder/picture.h"
#include "square/square.h"

std::uint32_t ClockMs() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CodePlanes(Picture& picture, std::uint16_t range) {
  Square block;
  const int blocksTotal = 3 * ((picture.codedWidth * picture.codedHeight) / (range * range));
  std::int32_t blocksDone = 0;
  std::uint32_t samplesDone = 0;
  picture.domainCache.Create(picture.levelCount, picture.domainCols, picture.domainRows);
  const auto width = static_cast<std::int16_t>(picture.codedWidth);
  for (unsigned p = 0; p < 3; ++p) {
    picture.currentPlane = static_cast<std::uint8_t>(p);
    const std::uint8_t* plane = picture.planes[p];
    picture.domainCache.SetPlane(plane, width, picture.domainStep);
    for (std::int32_t x = 0; x < picture.codedWidth; x += range) {
      for (std::int32_t y = 0; y < picture.codedHeight; y += range) {
        ++blocksDone;
        block.ExtractRange(plane, width, x, y, range);
        picture.CodeBlock(block);
        samplesDone += block.count;
        std::printf(text::kProgress, blocksDone / static_cast<double>(blocksTotal) * 100.0,
                    (picture.stream.bitPos * 0.125) / samplesDone * 100.0);
      }
    }
    picture.domainCache.Clear();
  }
  picture.domainCache.Destroy();
}

int CodePicture(Picture& picture, std::uint16_t range, const char* outputPath,
                std::uint32_t startMs) {
  CodePlanes(picture, range);
  const bool written = WriteCompressedFile(picture, range, outputPath);
  if (!written) std::printf(text::kCannotCreate, outputPath);
  picture.ReleasePlanes();
  picture.stream.Release();
  const std::uint32_t elapsed = ClockMs() - startMs;
  std::printf(text::kTime, static_cast<double>(static_cast<float>(elapsed) * 0.001f));
  return written ? 0 : 2;
}
