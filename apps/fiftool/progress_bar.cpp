#include "apps/fiftool/progress_bar.h"

namespace tools {

std::string BarLine(const Progress& p, unsigned width) {
  const double done = p.blocksTotal > 0 ? static_cast<double>(p.blocksDone) / p.blocksTotal : 1.0;
  const auto filled = static_cast<unsigned>(done * width);
  std::string line = "[";
  line.append(filled, '#');
  line.append(width - filled, '.');
  char figures[64];
  const double size = p.samplesDone > 0 ? (p.bitPos * 0.125) / p.samplesDone * 100.0 : 0.0;
  std::snprintf(figures, sizeof figures, "] %5.1f%%  size %.2f%%", done * 100.0, size);
  return line + figures;
}

ProgressBar::~ProgressBar() {
  if (drawn_ >= 0) std::fputc('\n', to_);
  std::fflush(to_);
}

void ProgressBar::BlockDone(const std::string&, const Progress& p) {
  // Redrawn only when the tenth of a percent changes: a terminal is slow to write.
  const int tenth =
      p.blocksTotal > 0 ? static_cast<int>(1000LL * p.blocksDone / p.blocksTotal) : 1000;
  if (tenth == drawn_) return;
  drawn_ = tenth;
  std::fprintf(to_, "\r%s", BarLine(p, 40).c_str());
  std::fflush(to_);
}

}  // namespace tools
