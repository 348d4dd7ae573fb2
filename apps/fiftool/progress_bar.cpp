/*
 * Formats the progress line and decides when it is written. Show passes new figures to BarLine,
 * which is pure text building, while drawn_ and shown_ remember what is on the terminal, so that
 * Clear and the destructor know whether there is a line to wipe or end.
 */
#include "apps/fiftool/progress_bar.h"

#include <algorithm>

namespace fif::fiftool {
namespace {

std::string Clock(double seconds) {
  // Rounded before it is split, so the seconds never read 60: 59.6 becomes 60 and prints as 1:00.
  const auto s = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

}  // namespace

std::string BarLine(double fraction, double seconds, const std::string& extra, unsigned width) {
  const double done = std::clamp(fraction, 0.0, 1.0);
  // Rounds down, so the last cell fills only at 1.0; the clamp above keeps width - filled from
  // wrapping.
  const auto filled = static_cast<unsigned>(done * width);
  std::string line = "[";
  line.append(filled, '#');
  line.append(width - filled, '.');
  char figures[32];
  std::snprintf(figures, sizeof figures, "] %5.1f%%  ", done * 100.0);
  line += figures + Clock(seconds);
  // An estimate from the first hundredth on: before that it says little.
  if (done >= 0.01 && done < 1.0)
    line += ", about " + Clock(seconds * (1.0 - done) / done) + " left";
  if (!extra.empty()) line += "  " + extra;
  return line;
}

ProgressBar::ProgressBar(std::FILE* to, bool draw)
    : to_(to), draw_(draw), start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() {
  if (drawn_) std::fputc('\n', to_);
  std::fflush(to_);
}

double ProgressBar::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ProgressBar::Show(double fraction, const std::string& extra) {
  if (!draw_) return;
  // Redrawn only when the tenth of a percent changes: a terminal is slow to write.
  const int tenth = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000.0);
  if (tenth == shown_) return;
  shown_ = tenth;
  drawn_ = true;
  std::fprintf(to_, "\r%s\033[K", BarLine(fraction, Seconds(), extra, 30).c_str());
  std::fflush(to_);
}

void ProgressBar::Clear() {
  if (!drawn_) return;
  std::fputs("\r\033[K", to_);
  drawn_ = false;
  // Lets the next Show draw again even at an unchanged tenth.
  shown_ = -1;
}

}  // namespace fif::fiftool
