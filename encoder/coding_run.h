#pragma once
// The second half of the encoder's run: every top-level block of every plane through
// the coder, progress on the console, then the file and the time taken.
//
// Top-level blocks may be coded on several threads at once: a block's records depend
// only on its plane and the parameters, so each is coded into a buffer of its own and
// the buffers are appended in the fixed order (plane, then x, then y). Everything
// observable, the stream, the coder's lines and the progress lines with their
// figures, comes out as a serial run gives it, whatever the thread count.
#include <cstdint>
#include <string>
#include <vector>

namespace fif {

class Picture;

struct CodingOptions {
  // Threads that code blocks; 0 means one per usable processor (what Quarnel asks
  // for; platform::WorkersFor).
  unsigned threads = 1;
  // The plain search of every candidate (with the scalar kernels selected by the
  // caller, the reference path).
  bool reference = false;
};

// The state of the run after one more top-level block, reported in block order.
struct Progress {
  std::int32_t blocksDone = 0;
  std::int32_t blocksTotal = 0;
  std::uint32_t bitPos = 0;
  std::uint32_t samplesDone = 0;
};

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // `coderText` holds the coder's lines of that block ("\n**2**\n", "\n**Low**\n").
  virtual void BlockDone(const std::string& coderText, const Progress& progress) = 0;
  // True once the run is to stop: no block is started after that.
  virtual bool Cancelled() const { return false; }
};

// Prints the coder's lines (through picture.print when set) and the progress line.
class ConsoleProgress : public ProgressSink {
 public:
  explicit ConsoleProgress(Picture& picture) : picture_(picture) {}
  void BlockDone(const std::string& coderText, const Progress& progress) override;

 private:
  Picture& picture_;
};

// Codes the three planes into picture.stream, reporting after every top-level block
// (to the console when `sink` is null). False when the sink cancelled the run; the
// stream then holds only part of it.
bool CodePlanes(Picture& picture, std::uint16_t range, const CodingOptions& options = {},
                ProgressSink* sink = nullptr);

// Header and stream as the file holds them.
std::vector<std::uint8_t> CompressedBytes(const Picture& picture, std::uint16_t range);
// Those bytes at `outputPath`, complete or not at all.
bool WriteFileBytes(const std::vector<std::uint8_t>& bytes, const char* outputPath);

std::uint32_t ClockMs();

}  // namespace fif
