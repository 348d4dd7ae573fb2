#include "encoder/picture.h"

#include <cstdio>

#include <string>

#include "format/header.h"
#include "encoder/block_coder.h"
#include "platform/heap.h"

Picture::~Picture() {
  if (pixels != nullptr) platform::HeapRelease(pixels);
  pixels = nullptr;
}

void Picture::SetGeometry(std::uint16_t r, std::uint16_t step, double tolerance) {
  range = r;
  codedWidth = static_cast<std::uint16_t>(bmpWidth - bmpWidth % r);
  codedHeight = static_cast<std::uint16_t>(bmpHeight - bmpHeight % r);
  // 1.2 times the bytes of three planes of the bitmap's height, truncated.
  const int planeBytes = bmpHeight * codedWidth * 3;
  stream.Allocate(static_cast<std::uint32_t>(1.2 * planeBytes));
  const fif::DomainGrid grid = fif::DeriveDomainGrid(codedWidth, codedHeight, r, step);
  domainCols = grid.domainCols;
  domainRows = grid.domainRows;
  domainStep = static_cast<std::uint8_t>(step);
  colBits = grid.colBits;
  rowBits = grid.rowBits;
  levelCount = fif::IndexBits(r);
  // 65536 * T^2 * R^2, formed as the coder has always formed it.
  const double a = ((tolerance * 256.0) * r) * r;
  threshold = a * a / (r * r);
}

bool Picture::MakePlanes() {
  const std::size_t planeSize = static_cast<std::size_t>(codedWidth) * codedHeight;
  for (auto& plane : planes) {
    plane = static_cast<std::uint8_t*>(platform::TryHeapAllocate(planeSize));
    if (plane == nullptr) {
      ReleasePlanes();
      return false;
    }
  }
  const std::size_t skip = 3u * (bmpWidth - codedWidth) + rowPadding;
  const std::uint8_t* src = pixels;
  std::size_t at = 0;
  for (unsigned row = 0; row < codedHeight; ++row, src += skip) {
    for (unsigned col = 0; col < codedWidth; ++col, src += 3, ++at) {
      planes[0][at] = src[2];
      planes[1][at] = src[1];
      planes[2][at] = src[0];
    }
  }
  platform::HeapRelease(pixels);
  pixels = nullptr;
  return true;
}

void Picture::ReleasePlanes() {
  for (auto& plane : planes) {
    if (plane != nullptr) platform::HeapRelease(plane);
    plane = nullptr;
  }
}

void Picture::Print(const char* text) {
  if (print != nullptr) {
    print(text);
  } else {
    std::fputs(text, stdout);
  }
}

CoderSettings Picture::Settings(bool reference) const {
  CoderSettings s;
  s.threshold = threshold;
  s.bestMatch = bestMatch;
  s.domainCols = domainCols;
  s.domainRows = domainRows;
  s.colBits = colBits;
  s.rowBits = rowBits;
  s.reference = reference;
  return s;
}

void Picture::CodeBlock(const Square& block) {
  BlockCoder coder(Settings(false), domainCache);
  std::string text;
  coder.CodeBlock(block, stream, text);
  if (!text.empty()) Print(text.c_str());
}
