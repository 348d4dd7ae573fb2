/*
 * Codes a picture's three planes one after another, using one domain cache and one PlaneRun for
 * all of them. The cache is pointed at a plane before its blocks are coded and emptied afterwards.
 * Cancelling ends the loop, but the cache is still released.
 */
#include "encoder/coding_run.h"

#include <chrono>
#include <cstdio>

#include "dsp/kernels.h"
#include "encoder/messages.h"
#include "encoder/picture.h"
#include "encoder/plane_run.h"

namespace fif {

std::uint32_t ClockMs() {
  using namespace std::chrono;
  // The count wraps after 2^32 ms, about 49.7 days; unsigned differences across one wrap stay
  // correct.
  return static_cast<std::uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void ConsoleProgress::BlockDone(const std::string& coderText, const Progress& p) {
  if (!coderText.empty()) {
    if (picture_.print != nullptr) {
      picture_.print(coderText.c_str());
    } else {
      std::fputs(coderText.c_str(), stdout);
    }
  }
  std::printf(text::kProgress, p.blocksDone / static_cast<double>(p.blocksTotal) * 100.0,
              (p.bitPos * 0.125) / p.samplesDone * 100.0);
}

bool CodePlanes(Picture& picture, std::uint16_t range, const CodingOptions& options,
                ProgressSink* sink) {
  ConsoleProgress console(picture);
  // The kernel table is chosen here, before any thread asks for it.
  GetKernels();
  PlaneRun run(picture, range, options, sink != nullptr ? *sink : console);
  picture.domainCache.Create(picture.levelCount, picture.domainCols, picture.domainRows);
  const auto width = static_cast<std::int16_t>(picture.codedWidth);
  bool complete = true;
  for (unsigned p = 0; p < 3 && complete; ++p) {
    picture.domainCache.SetPlane(picture.planes[p], width, picture.domainStep, range);
    complete = run.CodePlane(picture.planes[p]);
    // Drops the entries but keeps the memory, which the next plane's levels reuse.
    picture.domainCache.Clear();
  }
  picture.domainCache.Destroy();
  return complete;
}

}  // namespace fif
