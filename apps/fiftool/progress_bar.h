#pragma once
// A one-line progress bar for a terminal, redrawn in place: how much of the picture is
// coded and the size so far, as a share of the samples coded.
#include <cstdio>
#include <string>

#include "encoder/coding_run.h"

namespace tools {

class ProgressBar : public ProgressSink {
 public:
  explicit ProgressBar(std::FILE* to) : to_(to) {}
  ~ProgressBar() override;
  void BlockDone(const std::string& coderText, const Progress& progress) override;

 private:
  std::FILE* to_;
  int drawn_ = -1;  // the last drawn tenth of a percent
};

// The bar's line for a state of the run, without the carriage return.
std::string BarLine(const Progress& progress, unsigned width);

}  // namespace tools
