// libFuzzer target: any bytes as a compressed file. Both decoding methods must refuse
// alike or give the same pixels, and neither may touch memory outside its buffers.
#include <cstdlib>
#include <cstring>

#include "viewer/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DibImage* images[2] = {};
  DecodeStatus status[2];
  const DecodeMethod methods[2] = {DecodeMethod::RecordList, DecodeMethod::Reparse};
  for (int m = 0; m < 2; ++m) {
    DecodeOptions options;
    options.method = methods[m];
    status[m] = DecodeBytes(data, size, options, &images[m]);
  }
  if (status[0] != status[1]) std::abort();
  if (status[0] == DecodeStatus::Ok) {
    const DibImage& a = *images[0];
    const DibImage& b = *images[1];
    if (a.width != b.width || a.height != b.height ||
        std::memcmp(a.pixels, b.pixels, a.Stride() * a.height) != 0)
      std::abort();
  }
  ReleaseImage(images[0]);
  ReleaseImage(images[1]);
  return 0;
}
