#pragma once
// Encoders for the ADPCM codings that sonconv decodes, to make test material: no common tool
// writes them. Each is a greedy search over the decoder itself: for every code position it
// takes the code whose decoded sample comes nearest the wanted one, so what the encoder
// assumes can never drift from what the decoder does.

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/adpcm8.h"

namespace tools {

/// The bytes of the 4-bit ADPCM of codec 0x0200 for 16-bit `samples` (interleaved when
/// `channels` is 2), two codes per byte. A mono stream of odd length repeats its last sample
/// to fill the last byte.
std::vector<std::uint8_t> encodeAdpcm4(std::span<const std::int16_t> samples, unsigned channels);

/// The bytes of the 8-bit ADPCM of `kind` for 8-bit unsigned `samples` (interleaved when
/// `channels` is 2): the first sample of each channel as raw reference bytes, then the codes
/// of the other samples in the decoder's order. The last byte is filled up by repeating the
/// last sample.
std::vector<std::uint8_t> encodePackedAdpcm8(codecs::PackedAdpcmKind kind,
                                             std::span<const std::uint8_t> samples,
                                             unsigned channels);

}  // namespace tools
