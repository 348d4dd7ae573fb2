#pragma once
// The reference decoder: the stream is read again on every pass, record by record,
// and every block is rebuilt in a Square exactly as the format describes it. The fast
// decoder (list_decoder.h) must give the same pixels; tests hold the two together.
#include <cstdint>

#include "decoder/decoder.h"

namespace fif {

class Square;

// Reads one block record of side `side` at decoder.bitPos, advances the position past
// it and leaves in `block` a block of that side. A Match reads its domain from
// decoder.source. Returns false for a record the file may not hold (code 3, a domain
// index outside the grid, a Split at side 1, a record ending beyond the stream): nothing
// outside the decoder's buffers is read even then, the block is left white and no
// further bits of it are read. A side outside 1..128 is refused untouched.
bool DecodeBlock(FifDecoder& decoder, Square& block, unsigned side);

// One plane by the reference path: white at the start, `decoder.options.passes` passes
// from the plane's first record at decoder.bitPos; afterwards decoder.bitPos stands just
// past the plane's last record. The decoded plane is left in `plane`.
bool DecodePlaneReparse(FifDecoder& decoder, std::uint8_t* plane, std::uint8_t* work);

}  // namespace fif
