/*
 * Works out how many pixels are lost when both sides are cut down to multiples of a range size,
 * and either words that loss as a note or picks the range size that loses least. Both public
 * functions rank range sizes by the same 64-bit pixel count. The range divides the sides, so it
 * must not be zero.
 */
#include "apps/fiftool/crop.h"

#include <cstdint>

#include "rd/geometry.h"

namespace fif::fiftool {
namespace {

// For 495x498 at range 16, 480x496 = 238080 of 246510 pixels are kept, so the result is 8430.
std::uint64_t Cropped(unsigned width, unsigned height, unsigned range) {
  const std::uint64_t kept = std::uint64_t{width - width % range} * (height - height % range);
  return std::uint64_t{width} * height - kept;
}

std::string Size(unsigned width, unsigned height, unsigned range) {
  return std::to_string(width - width % range) + "x" + std::to_string(height - height % range);
}

std::string Count(unsigned n, const char* one) {
  return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

}  // namespace

std::string CropNote(unsigned width, unsigned height, unsigned range) {
  const unsigned columns = width % range;
  const unsigned rows = height % range;
  if (columns == 0 && rows == 0) return {};
  std::string note = std::to_string(width) + "x" + std::to_string(height) + " is coded as " +
                     Size(width, height, range) + ": ";
  if (columns != 0) note += Count(columns, "column") + " at the right";
  if (columns != 0 && rows != 0) note += " and ";
  if (rows != 0) note += Count(rows, "row") + " at the top";
  note += (columns + rows == 1 ? " is" : " are") + std::string(" left out");
  // Advises the largest smaller size that crops strictly less, not the best one: for 495x498 at
  // 16, size 8 loses 4462 pixels against 8430 and ends the search, though 4 would lose 2478.
  for (unsigned smaller = range / 2; smaller >= 1; smaller /= 2) {
    if (Cropped(width, height, smaller) < Cropped(width, height, range)) {
      note +=
          " (--range " + std::to_string(smaller) + " codes " + Size(width, height, smaller) + ")";
      break;
    }
  }
  return note;
}

unsigned LeastCroppingRange(unsigned width, unsigned height) {
  const unsigned largest = rd::DefaultRange(width, height);
  unsigned best = largest;
  // The strict comparison keeps the larger size on a tie. A default below 8 is returned without
  // trying another.
  for (unsigned r = largest / 2; r >= 4; r /= 2)
    if (Cropped(width, height, r) < Cropped(width, height, best)) best = r;
  return best;
}

}  // namespace fif::fiftool
