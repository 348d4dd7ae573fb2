// fiftool info IN.fif: the header, the values derived from it, and per plane the
// records by kind and block side with the bits they take.
#include <cstdio>
#include <filesystem>
#include <string>

#include "apps/fiftool/command.h"
#include "apps/fiftool/fif_input.h"
#include "apps/fiftool/record_stats.h"
#include "decoder/records.h"
#include "decoder/stream_image.h"

namespace tools {
extern const Command kInfoCommand;

namespace {

using ull = unsigned long long;

void PrintHeader(const std::string& path, const fif::StreamImage& s) {
  const fif::Header& h = s.header;
  const fif::DomainGrid& g = s.grid;
  std::error_code ec;
  const auto fileSize = static_cast<ull>(std::filesystem::file_size(path, ec));
  std::printf("file          %s, %llu bytes\n", path.c_str(), ec ? 0ull : fileSize);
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

void PrintPlane(const char* name, const fif::PlaneRecords& plane, const PlaneCounts& c) {
  std::printf("\n%s plane: %llu records, %llu bits from bit %llu\n", name,
              static_cast<ull>(c.records), static_cast<ull>(c.bits),
              static_cast<ull>(plane.firstBit));
  std::printf("  %5s %9s %9s %9s %11s\n", "side", "Flat", "Match", "Split", "bits");
  for (const SideCounts& s : c.sides)
    std::printf("  %5u %9llu %9llu %9llu %11llu\n", s.side, static_cast<ull>(s.flat),
                static_cast<ull>(s.match), static_cast<ull>(s.split), static_cast<ull>(s.bits));
}

int Run(const Args& args) {
  if (args.size() != 1 || (args[0].size() > 1 && args[0][0] == '-'))
    return UsageError(kInfoCommand);
  const std::string in(args[0]);
  PodArray<std::uint8_t> bytes;
  if (std::string fault = ReadFif(in, &bytes); !fault.empty()) return InputFault(in, fault);

  fif::Fault fault;
  fif::StreamImage stream;
  fif::RecordList records;
  if (fif::LoadStream(bytes.data(), bytes.size(), &stream, &fault) != DecodeStatus::Ok ||
      fif::ParseRecords(stream, &records, &fault) != DecodeStatus::Ok)
    return InputFault(in, FaultText(fault.what, fault.bit));

  PrintHeader(in, stream);
  std::uint64_t total = 0;
  const char* names[] = {"red", "green", "blue"};
  for (int p = 0; p < 3; ++p) {
    const PlaneCounts c = CountRecords(records.planes[p], stream.header.range, stream.grid);
    PrintPlane(names[p], records.planes[p], c);
    total += c.bits;
  }
  std::printf("\nrecords take %llu of the stream's %llu bits\n", static_cast<ull>(total),
              static_cast<ull>(stream.streamBits));
  std::puts(
      "(a Split of side 2 carries four samples; a larger one has four records of half its "
      "side)");
  return kExitOk;
}

}  // namespace

const Command kInfoCommand = {
    "info", "IN.fif",
    "print the header, the derived values and per plane the records by kind and block side", Run};

}  // namespace tools
