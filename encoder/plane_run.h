#pragma once
// One plane's top-level blocks through the coder, on one thread or several,
// reported in block order with the figures a serial run has after each block.
#include <cstdint>
#include <string>

#include "encoder/coding_run.h"
#include "encoder/domain_search.h"

namespace fif {

class Picture;

class PlaneRun {
 public:
  PlaneRun(Picture& picture, std::uint16_t range, const CodingOptions& options, ProgressSink& sink);
  // Codes every top-level block of `plane` (the picture's current plane, whose domains
  // the picture's cache holds) and appends their records to the picture's stream.
  // False when the sink cancelled the run.
  bool CodePlane(const std::uint8_t* plane);

 private:
  bool Run(const std::uint8_t* plane, unsigned threads);
  // Counts one more block done and reports it; the block's records are in the stream.
  void Report(const std::string& coderText);

  Picture& picture_;
  std::uint16_t range_;
  CoderSettings settings_;
  unsigned threads_;
  ProgressSink& sink_;
  Progress progress_;
  std::int32_t blockCols_;
  std::int32_t blockRows_;
};

}  // namespace fif
