// The compressed file appears at its path only once it is complete: it is written to
// a temporary file beside it and moved over the path at the end. On any failure the
// temporary file is removed and an existing file at the path is left as it was.
#include <vector>

#include "format/bits.h"
#include "format/header.h"
#include "encoder/coding_run.h"
#include "encoder/picture.h"
#include "platform/file.h"

bool WriteCompressedFile(const Picture& picture, std::uint16_t range, const char* outputPath) {
  fif::Header header;
  header.width = picture.codedWidth;
  header.height = picture.codedHeight;
  header.range = range;
  header.domainStep = picture.domainStep;
  header.streamLength = fif::StreamBytesFor(picture.stream.bitPos);

  std::vector<std::uint8_t> bytes(fif::kHeaderSize + header.streamLength);
  fif::WriteHeader(header, bytes.data());
  WordsToBytes(picture.stream.Words(), header.streamLength / 2, bytes.data() + fif::kHeaderSize);

  platform::PendingFile file;
  if (!platform::CreateBeside(outputPath, &file)) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream) != bytes.size()) {
    platform::Discard(&file);
    return false;
  }
  return platform::Commit(&file);
}
