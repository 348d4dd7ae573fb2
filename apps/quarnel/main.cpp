// Quarnel: Quarnel input.bmp output.fif [R,S,T,F]
//
// Exit codes: 0 the file was written; 1 the arguments were rejected; 2 the bitmap could
// not be loaded or coded, the file could not be written, or the output is the input.
#include <cstdio>
#include <vector>

#include "encoder/bmp_loader.h"
#include "encoder/coding_run.h"
#include "encoder/encode_run.h"
#include "encoder/messages.h"
#include "encoder/parameters.h"
#include "encoder/picture.h"
#include "platform/output_file.h"

namespace fif {

namespace {

// The size lines, and a word when nothing is left to code; the coder's lines and the
// progress go to the console.
class Console : public RunObserver {
  void Sized(const Picture& picture, const Parameters& params) override {
    std::printf(text::kOriginSize, picture.bmpWidth, picture.bmpHeight);
    std::printf(text::kNewSize, picture.codedWidth, picture.codedHeight);
    if (picture.codedWidth == 0 || picture.codedHeight == 0) {
      // Nothing to code: the run goes on and writes a valid file of an empty picture.
      std::fflush(stdout);
      std::fprintf(stderr, text::kTooSmall, picture.bmpWidth, picture.bmpHeight, params.range);
    }
  }
};

}  // namespace

int RunQuarnel(int argc, char** argv) {
  // Progress is printed after every block; full buffering keeps it cheap.
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

  Parameters params;
  if (!ParseParameters(argc, argv, &params)) {
    std::printf("%s", text::kInvalidParameters);
    return 1;
  }
  // Replacing the bitmap with its own coding would lose it: refused before any work.
  if (platform::SameFile(params.inputPath, params.outputPath)) {
    std::fprintf(stderr, text::kOutputIsInput, params.outputPath);
    return 2;
  }
  const std::uint32_t start = ClockMs();
  Picture picture;
  if (LoadBmp(params.inputPath, picture) == 0) return 2;

  Console console;
  std::vector<std::uint8_t> file;
  // Every core codes blocks; the output is the same as on one.
  CodingOptions options;
  options.threads = 0;
  if (EncodeLoaded(picture, params, options, console, &file) != RunStatus::Ok) {
    std::fflush(stdout);
    std::fputs("Out of memory\n", stderr);
    return 2;
  }
  const bool written = WriteFileBytes(file, params.outputPath);
  if (!written) std::printf(text::kCannotCreate, params.outputPath);
  const std::uint32_t elapsed = ClockMs() - start;
  std::printf(text::kTime, static_cast<double>(static_cast<float>(elapsed) * 0.001f));
  return written ? 0 : 2;
}

}  // namespace fif

int main(int argc, char** argv) {
  return fif::RunQuarnel(argc, argv);
}
