/*
 * Derives the numbers of one encoding and owns its pixel and plane memory. SetGeometry must run
 * before the planes are made, since they take the coded size from it; Settings then copies the
 * results for the search.
 */
#include "encoder/picture.h"

#include "format/header.h"
#include "format/planes.h"
#include "platform/heap.h"

namespace fif {

Picture::~Picture() {
  if (pixels != nullptr) platform::HeapRelease(pixels);
  pixels = nullptr;
}

void Picture::SetGeometry(std::uint16_t r, std::uint16_t step, double tolerance) {
  range = r;
  // Cropped down to a multiple of R: width 100 at R = 8 gives 100 - 4 = 96, and a side below R
  // gives 0.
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
  // With T = 2 and R = 8, a is 32768 and the threshold 16777216.
  threshold = a * a / (r * r);
}

bool Picture::MakePlanes() {
  // The stride spans the whole bitmap row, cropped columns included.
  const bool made =
      MakePlanesFrom(pixels, 3 * std::ptrdiff_t{bmpWidth} + rowPadding, fif::PixelOrder::Bgr);
  if (!made) return false;
  // The planes now hold the samples; after a failure the pixels stay for the destructor to free.
  platform::HeapRelease(pixels);
  pixels = nullptr;
  return true;
}

bool Picture::MakePlanesFrom(const std::uint8_t* first, std::ptrdiff_t stride,
                             fif::PixelOrder order) {
  const std::size_t planeSize = static_cast<std::size_t>(codedWidth) * codedHeight;
  for (auto& plane : planes) {
    plane = static_cast<std::uint8_t*>(platform::TryHeapAllocate(planeSize));
    if (plane == nullptr) {
      ReleasePlanes();
      return false;
    }
  }
  fif::SplitPlanes(first, stride, codedWidth, codedHeight, order, planes);
  return true;
}

void Picture::ReleasePlanes() {
  for (auto& plane : planes) {
    if (plane != nullptr) platform::HeapRelease(plane);
    // EncodeLoaded releases again after a failed allocation; the null keeps a plane from being
    // freed twice.
    plane = nullptr;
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

}  // namespace fif
