#pragma once
// Both coders keep whole top-level blocks: a picture is cropped to multiples of the range
// size, its right columns and top rows left out. fiftool says so, with advice.
#include <string>

namespace fif::fiftool {

// Empty when nothing is cropped, else "495x498 is coded as 480x496: 15 columns at the
// right and 2 rows at the top are left out (--range 8 codes 488x496)".
std::string CropNote(unsigned width, unsigned height, unsigned range);

// Among the range sizes that suit the rate-distortion coder for this picture (from its
// default down to 4), the one that crops the fewest pixels; the larger on a tie.
unsigned LeastCroppingRange(unsigned width, unsigned height);

}  // namespace fif::fiftool
