// The compressed file appears at its path only once it is complete (platform's
// OutputFile: an existing file is replaced in one step, a device or pipe written
// directly, and nothing is left behind on failure).
#include "platform/output_file.h"

#include <string>
#include <vector>

#include "encoder/coding_run.h"
#include "encoder/picture.h"
#include "format/header.h"

namespace fif {

std::vector<std::uint8_t> CompressedBytes(const Picture& picture, std::uint16_t range) {
  fif::Header header;
  header.width = picture.codedWidth;
  header.height = picture.codedHeight;
  header.range = range;
  header.domainStep = picture.domainStep;
  header.streamLength = fif::StreamBytesFor(picture.stream.bitPos);
  return FileBytes(header, picture.stream.Words(), picture.stream.UsedWords());
}

bool WriteFileBytes(const std::vector<std::uint8_t>& bytes, const char* outputPath) {
  platform::OutputFault fault;
  return platform::WriteOutputFile(outputPath, bytes.data(), bytes.size(), &fault) ==
         platform::OutputStatus::Ok;
}

}  // namespace fif
