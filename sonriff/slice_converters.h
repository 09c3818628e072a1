#pragma once
// The per-slice routines of the rate and channel conversion: the three copies and the four
// converter families (insert, interpolate, drop, thin), each for every pair of source and
// target channel counts, for 8-bit unsigned samples and for 16-bit signed little-endian
// samples. Pure functions over byte buffers: no I/O, no state between calls.

#include <cstddef>
#include <cstdint>
#include <span>

namespace sonriff {

/// The source and target sample rates in Hz, per channel.
struct RatePair {
    std::uint32_t source = 0;
    std::uint32_t target = 0;
};

/// How the samples of one slice are turned into the target's samples.
enum class Family {
    Copy,         // no rate change: copied, channels doubled or mixed
    Insert,       // target rate above the source rate, at most twice it
    Interpolate,  // target rate more than twice the source rate
    Drop,         // source rate at or above the target rate, at most twice it
    Thin,         // source rate more than twice the target rate
};

/// 8-bit unsigned samples (128 the zero line) or 16-bit signed little-endian samples.
enum class SampleWidth { Bits8, Bits16 };

/// Bytes of one sample of one channel.
constexpr std::size_t sampleBytes(SampleWidth width) {
    return width == SampleWidth::Bits16 ? 2 : 1;
}

/// Converts one slice of source units (one sample of a mono source, one frame of a stereo
/// source) from `input` into `output` and returns the number of output bytes. Every slice
/// starts afresh: the accumulator at 0, no unit remembered from an earlier slice. Bytes at the
/// end of `input` that make no whole unit are not used. The routine never writes past the end
/// of `output`: it processes no more units than `output` can take in the worst case (the slice
/// sizes of conversion.h always fit a 27,648-byte output). A rate pair outside the family's
/// range gives 0 bytes.
using SliceConverter = std::size_t (*)(std::span<const std::uint8_t> input,
                                       std::span<std::uint8_t> output, RatePair rates);

/// The slice routine of `family` for the sample width and the channel counts (1 or 2; any
/// count other than 2 counts as mono).
SliceConverter sliceConverter(Family family, SampleWidth width, int sourceChannels,
                              int targetChannels);

}  // namespace sonriff
