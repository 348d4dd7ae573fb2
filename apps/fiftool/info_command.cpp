// fiftool info IN.fif: the header, the values derived from it, and per plane the
// records by kind and block side with the bits they take.
#include <cstdio>
#include <string>

#include "apps/fiftool/command.h"
#include "apps/fiftool/fif_input.h"
#include "apps/fiftool/options.h"
#include "apps/fiftool/record_stats.h"
#include "decoder/records.h"
#include "decoder/stream_image.h"

namespace fif::fiftool {
// A namespace-scope const has internal linkage unless it is first declared extern; this line lets
// other source files refer to the definition at the end.
extern const Command kInfoCommand;

namespace {

using ull = unsigned long long;

// Expects a stream that LoadStream accepted, since it divides by the range size: a width of 512
// with range 16 prints 32 across. The casts to ull match %llu on platforms where the 64-bit types
// are unsigned long.
void PrintHeader(const std::string& path, std::size_t fileSize, const fif::StreamImage& s) {
  const fif::Header& h = s.header;
  const fif::DomainGrid& g = s.grid;
  std::printf("file          %s, %llu bytes\n", path.c_str(), static_cast<ull>(fileSize));
  std::printf("version       %u\n", h.version);
  std::printf("size          %u x %u\n", h.width, h.height);
  std::printf("range size    %u\n", h.range);
  std::printf("reserved      %u\n", h.reserved);
  std::printf("domain step   %u\n", h.domainStep);
  std::printf("stream        %u bytes (%llu bits)\n", h.streamLength,
              static_cast<ull>(s.streamBits));
  std::printf("domain grid   %d x %d positions, index bits %u (column) and %u (row)\n",
              g.domainCols, g.domainRows, g.colBits, g.rowBits);
  std::printf("blocks        %llu per plane (%u across, %u down)\n",
              static_cast<ull>(fif::BlocksPerPlane(h)), h.width / h.range, h.height / h.range);
}

// The counts come from `c` and only the starting bit from `plane`. The heading and the rows share
// the widths 5, 9, 9, 9 and 11, so a change to one needs the same change in the other.
void PrintPlane(const char* name, const fif::PlaneRecords& plane, const PlaneCounts& c) {
  std::printf("\n%s plane: %llu records, %llu bits from bit %llu\n", name,
              static_cast<ull>(c.records), static_cast<ull>(c.bits),
              static_cast<ull>(plane.firstBit));
  std::printf("  %5s %9s %9s %9s %11s\n", "side", "Flat", "Match", "Split", "bits");
  for (const SideCounts& s : c.sides)
    std::printf("  %5u %9llu %9llu %9llu %11llu\n", s.side, static_cast<ull>(s.flat),
                static_cast<ull>(s.match), static_cast<ull>(s.split), static_cast<ull>(s.bits));
}

// Loads and parses the whole file before printing, so a damaged one gives its fault and no
// half-finished table on standard output.
int Show(const std::string& in) {
  PodArray<std::uint8_t> bytes;
  if (std::string fault = ReadFif(in, &bytes); !fault.empty()) return InputFault(in, fault);

  fif::Fault fault;
  fif::StreamImage stream;
  fif::RecordList records;
  // ParseRecords runs only on a stream that loaded, and both steps share `fault`, which therefore
  // describes the step that failed.
  if (fif::LoadStream(bytes.data(), bytes.size(), &stream, &fault) != DecodeStatus::Ok ||
      fif::ParseRecords(stream, &records, &fault) != DecodeStatus::Ok)
    return InputFault(in, FaultText(fault.what, fault.bit));

  PrintHeader(in, bytes.size(), stream);
  std::uint64_t total = 0;
  // The names go by index, so their order has to follow that of records.planes.
  const char* names[] = {"red", "green", "blue"};
  for (int p = 0; p < 3; ++p) {
    const PlaneCounts c = CountRecords(records.planes[p], stream.header.range, stream.grid);
    PrintPlane(names[p], records.planes[p], c);
    // Planes of 100, 90 and 80 bits add up to 270, which the closing line sets against the length
    // of the whole stream.
    total += c.bits;
  }
  std::printf("\nrecords take %llu of the stream's %llu bits\n", static_cast<ull>(total),
              static_cast<ull>(stream.streamBits));
  // Explains how the rows relate: each Split counted at side 8 accounts for four of the records
  // counted at side 4.
  std::puts(
      "(a Split of side 2 carries four samples; a larger one has four records of half its "
      "side)");
  return kExitOk;
}

// Shared by the usage text and the command entry, so the two cannot differ.
constexpr const char kSynopsis[] = "[OPTIONS] IN.fif...";

// The empty option list still leaves --help and --version, which ParseOptions answers itself and
// reports as Done.
int Run(const Args& args) {
  const CommandLine line{
      "info",
      kSynopsis,
      "print the header of each IN.fif ('-' standard input), the derived values and per plane\n"
      "the records by kind and block side with the bits they take",
      {}};
  const ParseResult parsed = ParseOptions(line, args);
  if (parsed.outcome == ParseResult::Done) return kExitOk;
  if (parsed.outcome == ParseResult::Wrong) return kExitUsage;
  if (parsed.operands.empty()) return Wrong("info", "give the files");
  int status = kExitOk;
  for (std::size_t k = 0; k < parsed.operands.size(); ++k) {
    if (k > 0) std::puts("");
    // A bad file does not stop the loop: later ones are still shown, and one failure is enough to
    // fix the exit code at kExitBadInput.
    if (Show(parsed.operands[k]) != kExitOk) status = kExitBadInput;
  }
  return status;
}

}  // namespace

const Command kInfoCommand = {"info", kSynopsis,
                              "the header, the derived values and the records of each plane", Run};

}  // namespace fif::fiftool
