#pragma once
// The sample arithmetic of the 16-bit to 8-bit reduction: pure functions over buffers, in
// place, so that the reduction needs no second buffer and a benchmark can time them alone.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace sonblok {

/// The half-band low-pass filter's weights in units of 1/4096, outermost tap first, the centre
/// tap last. The tap at distance m from the centre has the weight `kHalfBandTable[15 - m]`;
/// the 31 weights add up to 4090.
inline constexpr std::array<std::int16_t, 16> kHalfBandTable{-9,   0, 19,  0, -39,  0, 71,   0,
                                                             -122, 0, 211, 0, -403, 0, 1293, 2048};

/// The filter's history: the most recent input samples of each channel (byte value - 128) in a
/// ring of 256 entries, and the position of the newest entry. A new file starts from silence;
/// the portions of one file carry the rings over, so a split file filters without a seam.
struct FilterRings {
    std::array<std::array<std::int16_t, 256>, 2> ring{};
    std::uint8_t position = 0;
};

/// Turns the 16-bit signed little-endian samples of `block` into unsigned 8-bit samples: sample
/// i becomes byte i, (s + 32768) >> 8 (the high byte with its top bit inverted, no rounding).
/// A trailing odd byte is dropped. Gives back the number of 8-bit samples, block.size() / 2.
std::size_t toEightBit(std::span<std::uint8_t> block);

/// Filters the 8-bit samples of `samples` (one channel, or two interleaved left before right)
/// and keeps the first frame of every pair of frames, writing the output frames from the
/// start of `samples` over the input already used. Each output frame is the filter centred on
/// the input frame 15 frames before it; `rings` carries the history across calls. An odd last
/// frame still gives an output frame; a trailing half frame of stereo data is ignored. Gives
/// back the number of output bytes.
std::size_t halfBandDecimate(std::span<std::uint8_t> samples, unsigned channels,
                             FilterRings& rings);

}  // namespace sonblok
