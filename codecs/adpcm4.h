#pragma once
// The 4-bit ADPCM of VOC codec 0x0200 (WAVE format tag 0x0200) to 16-bit samples. Each byte
// holds two 4-bit codes, the high one first: two samples of a mono stream, or the left and
// the right sample of one stereo frame. The decoder's state runs on from byte to byte and from
// block to block of a stream.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace codecs {

/// The state of one channel: the last sample and the step size, 511 to 32767.
struct Adpcm4Channel {
    int predictor = 0;
    int step = 511;
};

/// The state of a stream: one channel record per channel, as a new stream starts.
struct Adpcm4State {
    std::array<Adpcm4Channel, 2> channels{};
};

/// Decodes one 4-bit code (bit 3 the sign, bits 0-2 the magnitude) and updates `channel`. A
/// record no decoder made (a sample or a step out of range) is brought into range first.
std::int16_t decodeAdpcm4Code(Adpcm4Channel& channel, unsigned code);

/// Bytes of 16-bit output that one byte of codes gives: two samples.
constexpr std::size_t kAdpcm4BytesOut = 4;

/// Writes the samples of `bytes` to `out` as 16-bit signed little-endian, two per byte,
/// interleaved when `channels` is 2, as far as `out` holds kAdpcm4BytesOut bytes per byte.
/// `channels` is 1 or 2; any other value counts as 1.
void decodeAdpcm4Le(std::span<const std::uint8_t> bytes, unsigned channels, Adpcm4State& state,
                    std::span<std::uint8_t> out);

/// The two compiled forms of the decoder, which give the same bytes: one for any processor,
/// and one for x86-64 processors with SSE4.1, whose 32-bit multiply and blend of whole vectors
/// make it fast. decodeAdpcm4Le takes the best one this processor runs.
enum class Adpcm4Units { Plain, Sse41 };

/// The fastest form this processor runs.
Adpcm4Units availableAdpcm4Units();

/// decodeAdpcm4Le in the form `units`, which this processor must be able to run.
void decodeAdpcm4LeWith(Adpcm4Units units, std::span<const std::uint8_t> bytes, unsigned channels,
                        Adpcm4State& state, std::span<std::uint8_t> out);

/// Appends the samples of `bytes` to `out`, two per byte, interleaved when `channels` is 2.
/// `channels` is 1 or 2; any other value counts as 1.
void decodeAdpcm4(std::span<const std::uint8_t> bytes, unsigned channels, Adpcm4State& state,
                  std::vector<std::int16_t>& out);

}  // namespace codecs
