#pragma once
// Encoders for the ADPCM codings that sonconv decodes, to make test material: no common tool
// writes them. The 4-bit ADPCM of codec 0x0200 and the greedy 8-bit encoder search over the
// decoder itself: for every code position they take the code whose decoded sample comes
// nearest the wanted one, so what they assume can never drift from what the decoder does. The
// exact 8-bit encoder is the project's own (codecs/adpcm8_encoder.h), as sonconv runs it.

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/adpcm8.h"

namespace tools {

/// The bytes of the 4-bit ADPCM of codec 0x0200 for 16-bit `samples` (interleaved when
/// `channels` is 2), two codes per byte. A mono stream of odd length repeats its last sample
/// to fill the last byte.
std::vector<std::uint8_t> encodeAdpcm4(std::span<const std::int16_t> samples, unsigned channels);

/// The samples of the 8-bit ADPCM encoders: on the 8-bit scale in units of 1/256 (a 16-bit
/// sample + 32768), interleaved when `channels` is 2.
using PackedAdpcmInput = std::span<const std::int32_t>;

/// The input value of a 16-bit sample.
constexpr std::int32_t packedAdpcmInputOf(std::int16_t sample) {
    return std::int32_t{sample} + 32768;
}

/// The bytes of one stream of the 8-bit ADPCM of `kind` by the project's exact encoder: the
/// reference byte of each channel (left first), then the codes, alternating left and right
/// for stereo, each channel searched on its own. The codes that fill the last byte keep the
/// values as near the last samples as they can.
std::vector<std::uint8_t> encodePackedAdpcm8(codecs::PackedAdpcmKind kind, PackedAdpcmInput samples,
                                             unsigned channels);

/// The same layout by a greedy search: the reference byte nearest the first sample, then for
/// every code position the code whose decoded sample comes nearest the wanted one (the last
/// sample for the codes that fill the last byte). For comparison with the exact encoder.
std::vector<std::uint8_t> encodePackedAdpcm8Greedy(codecs::PackedAdpcmKind kind,
                                                   PackedAdpcmInput samples, unsigned channels);

/// Test material for the 8-bit ADPCM encoders, 16-bit mono at `rate`: a music-like clip (a
/// melody of plucked notes with harmonics over a soft chord, notes changing every quarter of a
/// second) and a speech-like clip (syllables of a pulse train through three moving resonances,
/// hissed consonants between them and pauses between words). Both are the same for a seed.
std::vector<std::int16_t> musicClip(std::uint32_t rate, std::size_t frames, std::uint32_t seed = 1);
std::vector<std::int16_t> speechClip(std::uint32_t rate, std::size_t frames,
                                     std::uint32_t seed = 1);

}  // namespace tools
