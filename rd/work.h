#pragma once
// The state the rate-distortion coder's iterations share: the node choices and
// shortlists of the three planes, the domain source of the current search, and the
// outcome of one decided coding. Internal to rd/.
#include <cstdint>
#include <memory>
#include <vector>

#include "rd/choice.h"
#include "rd/decision.h"
#include "rd/geometry.h"
#include "rd/options.h"
#include "rd/shortlists.h"

namespace fif::rd {

struct Work {
  Geometry g;
  const Planes* picture = nullptr;
  Options options;
  unsigned threads = 1;
  PlaneChoices choices[3];
  std::vector<std::uint8_t> source[3];  // the domain source of the current search
  // Per plane and searched level: each node's shortlist, kept between searches.
  std::vector<Shortlists> shortlists[3];
};

// One decided coding with its decoded outcome.
struct Outcome {
  double lambda = 0.0;
  std::uint64_t bits = 0;
  double error = 0.0;     // true squared error after the decoder's passes
  double promised = 0.0;  // what the choices promised against the domain source
  std::vector<std::uint8_t> file;
  std::vector<std::uint8_t> lastSource[3];
  // Kept with the image the last pass reads, for refining this coding block by block:
  // the Matches it was decided from (only in the best coding: see Adopt), the
  // decisions, and each top-level block's true squared error after the decoder's passes.
  std::vector<MatchChoice> matches[3];
  PlaneDecision decisions[3];
  std::vector<double> blockError[3];
  bool valid = false;
};

// Makes `current`, just realised from the choices in `w`, the best coding: it takes
// their Matches, into the tables of the best it replaces, which it hands to `current`.
void Adopt(const Work& w, std::unique_ptr<Outcome>& best, std::unique_ptr<Outcome>& current);

// True when `a` serves the asked target better than `b` (always when `b` is not valid).
bool Better(const Options& o, const Geometry& g, const Outcome& a, const Outcome& b);

// Searches every node whose constant costs more than `flatEnough` in squared error; a
// node at or below it keeps no Match, which loses nothing for any lambda of at least
// flatEnough / (matchBits - kFlatBits): a Match could never beat its Flat record. With
// `rescan` the shortlists are made afresh from all domains, else measured again.
void Search(Work& w, double flatEnough, bool rescan, double progressFrom, double progressTo);

// The decided bits of all planes for `lambda`.
std::uint64_t DecidedBits(const Work& w, double lambda, PlaneDecision decisions[3]);

// Stream bits that a file of `bytes` bytes can hold.
std::uint64_t BudgetBits(std::uint64_t bytes);

// Samples of the three coded planes.
double Samples(const Geometry& g);

// The smallest lambda whose decided bits fit the budget.
double LambdaForBits(const Work& w, std::uint64_t budget);

// The coding for the asked target, decoded; `near` is a lambda that reached the PSNR
// target before (0 when none).
std::unique_ptr<Outcome> RealiseForTarget(const Work& w, double near);

// Refines `best` for `rounds` rounds: each measures the shortlists against the image its
// decoder's last pass reads, takes the new coding only for the top-level blocks it
// helps most, and keeps the result only if the decoded picture is better.
void Polish(Work& w, std::unique_ptr<Outcome>& best, unsigned rounds, double progressFrom,
            double progressTo);

}  // namespace fif::rd
