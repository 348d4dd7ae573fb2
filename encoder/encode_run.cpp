/*
 * Carries a loaded picture through geometry, planes and coding to file bytes; the geometry must
 * come first, because it gives the coded size and allocates the stream.
 */
#include "encoder/encode_run.h"

#include "encoder/picture.h"

namespace fif {

bool RunObserver::MakePlanes(Picture& picture) {
  return picture.MakePlanes();
}

RunStatus EncodeLoaded(Picture& picture, const Parameters& params, const CodingOptions& options,
                       RunObserver& observer, std::vector<std::uint8_t>* file) {
  picture.bestMatch = params.bestMatch ? 1 : 0;
  picture.SetGeometry(params.range, params.step, params.tolerance);
  observer.Sized(picture, params);
  // Runs on every return below, and on Ok only after CompressedBytes has read the stream.
  struct Release {
    Picture& p;
    ~Release() {
      p.ReleasePlanes();
      p.stream.Release();
    }
  } release{picture};
  if (!observer.MakePlanes(picture)) return RunStatus::NoMemory;
  if (!CodePlanes(picture, params.range, options, observer.Sink())) return RunStatus::Cancelled;
  *file = CompressedBytes(picture, params.range);
  return RunStatus::Ok;
}

}  // namespace fif
