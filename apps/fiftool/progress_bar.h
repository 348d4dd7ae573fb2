#pragma once
// fiftool's one progress bar, for both coders: redrawn in place on a terminal with the
// share done, the time taken and an estimate of the time left. Off a terminal it draws
// nothing, so logs get no carriage-return floods.
#include <chrono>
#include <cstdio>
#include <string>

namespace fif::fiftool {

class ProgressBar {
 public:
  // Draws on `to` only when `draw` is true.
  ProgressBar(std::FILE* to, bool draw);
  ~ProgressBar();  // ends the line when anything was drawn
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // `fraction` from 0 to 1; `extra` follows the figures ("size 25.00%").
  void Show(double fraction, const std::string& extra = {});
  // Clears the bar's line, so that a message can be printed on it.
  void Clear();
  double Seconds() const;

 private:
  std::FILE* to_;
  bool draw_;
  bool drawn_ = false;
  int shown_ = -1;  // the last drawn tenth of a percent
  std::chrono::steady_clock::time_point start_;
};

// The bar's line, without the carriage return: "[####....]  50.0%  0:04, about 0:04 left".
std::string BarLine(double fraction, double seconds, const std::string& extra, unsigned width);

}  // namespace fif::fiftool
