#pragma once
// The 8-bit ADPCM of pack methods 1, 2 and 3 (SoundData and Extended blocks) and of codecs 1, 2
// and 3 (NewSoundData blocks), to 8-bit unsigned samples (128 the zero line). Each byte holds
// two 4-bit codes (method 1), three codes of 3, 3 and 2 bits (method 2, "2.6 bits") or four
// 2-bit codes (method 3), the first code in the highest bits.
//
// The first byte of a stream (two bytes for stereo: left, then right) is a raw 8-bit sample
// that is passed through; the predictor still starts at the zero line, as FFmpeg decodes
// these files, so that both give the same samples. The state runs on across blocks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace codecs {

/// The three packings, numbered by their pack method and codec.
enum class PackedAdpcmKind : std::uint8_t {
    Bits4 = 1,
    Bits2_6 = 2,
    Bits2 = 3,
};

/// The packing of a pack method or codec 1 to 3; nothing for any other value.
std::optional<PackedAdpcmKind> packedAdpcmKindFor(unsigned packMethodOrCodec);

/// The number of codes, and so of samples, that one byte of `kind` holds: 2, 3 or 4.
constexpr unsigned packedAdpcmSamplesPerByte(PackedAdpcmKind kind) {
    return static_cast<unsigned>(kind) + 1;
}

/// The state of one channel: the last sample less 128 (-128..127) and the step, 0 to 3.
struct PackedAdpcmChannel {
    int value = 0;
    unsigned step = 0;
};

/// The state of a stream: the channel records and how many raw reference bytes have been
/// passed through so far (the stream's first byte, or its first two for stereo).
struct PackedAdpcmState {
    std::array<PackedAdpcmChannel, 2> channels{};
    unsigned referenceBytes = 0;
};

/// Decodes one code of `bits` bits (the highest the sign, the others the magnitude) whose
/// magnitude is scaled by 2^`shift` (2 for the 2-bit codes of method 3, else 0), updates
/// `channel` and gives the 8-bit unsigned sample.
std::uint8_t decodePackedAdpcmCode(PackedAdpcmChannel& channel, unsigned code, unsigned bits,
                                   unsigned shift);

/// Appends the samples of `bytes` to `out`: first the raw reference bytes the stream has not
/// had yet, then the codes of every byte in order. With `channels` 2 the samples alternate
/// left and right and methods 1 and 3 keep a state per channel; method 2 puts three codes in a
/// byte, so it runs its codes on the first channel's state whatever the channel. `channels`
/// is 1 or 2; any other value counts as 1.
void decodePackedAdpcm8(PackedAdpcmKind kind, std::span<const std::uint8_t> bytes,
                        unsigned channels, PackedAdpcmState& state, std::vector<std::uint8_t>& out);

}  // namespace codecs
