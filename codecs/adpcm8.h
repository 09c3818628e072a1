#pragma once
// The 8-bit ADPCM of pack methods 1, 2 and 3 (SoundData and Extended blocks) and of codecs 1, 2
// and 3 (NewSoundData blocks), to 8-bit unsigned samples (128 the zero line), decoded as the
// sound hardware these files were made for plays them.
//
// A stream starts with a reference byte (one per channel, left first): it is the first sample,
// the value v starts there and the step s at 0. Each code then moves v by ±Δ(s, m), clamped to
// 0..255, and the result is the next sample; the code's magnitude m then widens or narrows the
// step. A byte holds two 4-bit codes (method 1), three codes (method 2, "2.6 bits": two of 3
// bits and a third of 2 bits that counts as a 3-bit code of an even magnitude) or four 2-bit
// codes (method 3), the first code in the highest bits. A SoundData or NewSoundData block starts
// a new stream; a SoundContinue block goes on with the state of the stream before it.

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

/// The arithmetic of one coding: codes of `codeBits` bits (the highest the sign, set to
/// subtract), steps 0 to `steps` - 1, Δ(s, m) = scale[s] × m + scale[s] / 2, the step one up
/// (to at most the last) when m ≥ `stepUpFrom` and one down (to at least 0) when m is 0.
struct PackedAdpcmRule {
    unsigned codeBits = 4;
    unsigned steps = 4;
    std::array<int, 6> scale{};
    unsigned stepUpFrom = 5;
};

/// The rule of `kind`.
constexpr PackedAdpcmRule packedAdpcmRule(PackedAdpcmKind kind) {
    switch (kind) {
        case PackedAdpcmKind::Bits4:
            return {4, 4, {1, 2, 4, 8, 0, 0}, 5};
        case PackedAdpcmKind::Bits2_6:
            // The last step's Δ is 10m + 5, not 16m + 8: the hardware's table has it so.
            return {3, 5, {1, 2, 4, 8, 10, 0}, 3};
        case PackedAdpcmKind::Bits2:
            break;
    }
    return {2, 6, {1, 2, 4, 8, 16, 32}, 1};
}

/// Δ(s, m) of `rule`.
constexpr int packedAdpcmDelta(const PackedAdpcmRule& rule, unsigned step, unsigned magnitude) {
    const int scale = rule.scale[step];
    return scale * static_cast<int>(magnitude) + scale / 2;
}

/// The step after a code of magnitude `magnitude` at step `step`.
constexpr unsigned packedAdpcmNextStep(const PackedAdpcmRule& rule, unsigned step,
                                       unsigned magnitude) {
    if (magnitude >= rule.stepUpFrom) {
        return step + 1 < rule.steps ? step + 1 : step;
    }
    if (magnitude == 0) {
        return step > 0 ? step - 1 : 0;
    }
    return step;
}

/// The state of one channel: the last sample (0..255) and the step.
struct PackedAdpcmChannel {
    int value = 128;
    unsigned step = 0;
};

/// The state of a stream: the channel records, how many reference bytes it has had (one, or two
/// for stereo), and which channel the next code of a stereo stream belongs to. `{}` is the
/// state before a stream's first byte.
struct PackedAdpcmState {
    std::array<PackedAdpcmChannel, 2> channels{};
    unsigned referenceBytes = 0;
    unsigned nextChannel = 0;
};

/// Decodes one code of the coding's full width (the third code of a 2.6-bit byte given as the
/// 3-bit code it counts as, its two bits shifted left by one), updates `channel` and gives the
/// sample. A state out of range (a value past 0..255, a step past the last) is brought into
/// range first.
std::uint8_t decodePackedAdpcmCode(PackedAdpcmKind kind, PackedAdpcmChannel& channel,
                                   unsigned code);

/// Appends the samples of `bytes` to `out`: first the reference bytes the stream has not had
/// yet, then the codes of every byte in order. With `channels` 2 the reference bytes and the
/// codes alternate left and right, left first, each channel on its own state. `channels` is 1
/// or 2; any other value counts as 1.
void decodePackedAdpcm8(PackedAdpcmKind kind, std::span<const std::uint8_t> bytes,
                        unsigned channels, PackedAdpcmState& state, std::vector<std::uint8_t>& out);

/// Writes the samples of `bytes` to `out` as decodePackedAdpcm8 appends them, as far as `out`
/// holds packedAdpcmSamplesPerByte(kind) samples per byte (every byte's when it holds that
/// many for all of them), and gives the number of samples written.
std::size_t decodePackedAdpcm8Into(PackedAdpcmKind kind, std::span<const std::uint8_t> bytes,
                                   unsigned channels, PackedAdpcmState& state,
                                   std::span<std::uint8_t> out);

}  // namespace codecs
