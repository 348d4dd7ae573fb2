#pragma once
// The encoder's run from a loaded picture to the bytes of its file: geometry from the
// parameters, the three planes, every top-level block through the coder, then header
// and stream. Quarnel runs it on the bitmap it loaded, the library's fif_encode on the
// caller's pixels; what each shows on the way is up to its RunObserver.
#include <cstdint>
#include <vector>

#include "encoder/coding_run.h"
#include "encoder/parameters.h"

namespace fif {

class Picture;

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // The geometry is set (picture.codedWidth and codedHeight hold the coded size); the
  // planes are not made yet.
  virtual void Sized(const Picture& picture, const Parameters& params) = 0;
  // The three planes, from the picture's pixel array unless the observer has the rows.
  virtual bool MakePlanes(Picture& picture);
  // Where the coder reports after every top-level block; nullptr for the console.
  virtual ProgressSink* Sink() { return nullptr; }
};

enum class RunStatus { Ok, NoMemory, Cancelled };

// On Ok, `file` holds the file's bytes; the planes and stream are released either way.
RunStatus EncodeLoaded(Picture& picture, const Parameters& params, const CodingOptions& options,
                       RunObserver& observer, std::vector<std::uint8_t>* file);

}  // namespace fif
