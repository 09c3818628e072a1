/*
 * Expands packed ADPCM codes of 4, 3 or 2 bits into unsigned 8-bit samples. decodePackedAdpcm8
 * copies the reference bytes to the output, then hands the remaining bytes to the loop for their
 * packing; each loop cuts a byte into codes from the top bits down and passes them to decodeCode.
 * The channel values, the steps and the count of reference bytes live in the caller's state, so a
 * stream may arrive in pieces as long as the same state comes with each.
 */
#include "sonconv/adpcm8.h"

#include <algorithm>

namespace sonconv {

namespace {

constexpr int kZeroLine = 128;
constexpr unsigned kMaxStep = 3;

// A code is a sign bit above a magnitude; the magnitude shifted by the step plus the fixed shift
// is the change of the value. With 4 bits, step 1 and code 0xD the magnitude is 5 and the value
// falls by 5 << 1 = 10; 5 also reaches the widening limit, so the step is 2 for the next code.
template <unsigned bits, unsigned shift>
inline std::uint8_t decodeCode(PackedAdpcmChannel& channel, unsigned code) {
    constexpr unsigned signBit = 1U << (bits - 1);
    // The largest magnitudes widen the step, a zero magnitude narrows it: 5 and up of the
    // 3-bit magnitudes, 3 of the 2-bit ones, 1 of the 1-bit ones.
    constexpr unsigned widening = 2 * bits - 3;
    const unsigned magnitude = code & (signBit - 1);
    const int difference = static_cast<int>(magnitude << (channel.step + shift));
    // Clamping to -128..127 keeps the later sum with kZeroLine within a byte.
    channel.value =
        std::clamp((code & signBit) != 0 ? channel.value - difference : channel.value + difference,
                   -kZeroLine, kZeroLine - 1);
    if (magnitude >= widening && channel.step < kMaxStep) {
        ++channel.step;
    } else if (magnitude == 0 && channel.step > 0) {
        --channel.step;
    }
    return static_cast<std::uint8_t>(channel.value + kZeroLine);
}

// For mono both references name one channel, so the high nibble must be decoded before the low
// one, whose result builds on it.
void decodeBits4(std::span<const std::uint8_t> bytes, PackedAdpcmChannel& first,
                 PackedAdpcmChannel& second, std::uint8_t* samples) {
    for (const std::uint8_t byte : bytes) {
        *samples++ = decodeCode<4, 0>(first, byte >> 4);
        *samples++ = decodeCode<4, 0>(second, byte & 0x0F);
    }
}

void decodeBits2_6(std::span<const std::uint8_t> bytes, PackedAdpcmChannel& channel,
                   std::uint8_t* samples) {
    for (const std::uint8_t byte : bytes) {
        *samples++ = decodeCode<3, 0>(channel, byte >> 5);
        *samples++ = decodeCode<3, 0>(channel, (byte >> 2) & 0x07);
        *samples++ = decodeCode<2, 0>(channel, byte & 0x03);
    }
}

void decodeBits2(std::span<const std::uint8_t> bytes, PackedAdpcmChannel& first,
                 PackedAdpcmChannel& second, std::uint8_t* samples) {
    for (const std::uint8_t byte : bytes) {
        *samples++ = decodeCode<2, 2>(first, byte >> 6);
        *samples++ = decodeCode<2, 2>(second, (byte >> 4) & 0x03);
        *samples++ = decodeCode<2, 2>(first, (byte >> 2) & 0x03);
        *samples++ = decodeCode<2, 2>(second, byte & 0x03);
    }
}

}  // namespace

std::optional<PackedAdpcmKind> packedAdpcmKindFor(unsigned packMethodOrCodec) {
    if (packMethodOrCodec < 1 || packMethodOrCodec > 3) {
        return std::nullopt;
    }
    return static_cast<PackedAdpcmKind>(packMethodOrCodec);
}

std::uint8_t decodePackedAdpcmCode(PackedAdpcmChannel& channel, unsigned code, unsigned bits,
                                   unsigned shift) {
    if (bits == 4) {
        return decodeCode<4, 0>(channel, code);
    }
    if (bits == 3) {
        return decodeCode<3, 0>(channel, code);
    }
    // Widths other than 4 and 3 are taken as 2 bits, where the shift picks the variant.
    return shift == 2 ? decodeCode<2, 2>(channel, code) : decodeCode<2, 0>(channel, code);
}

void decodePackedAdpcm8(PackedAdpcmKind kind, std::span<const std::uint8_t> bytes,
                        unsigned channels, PackedAdpcmState& state,
                        std::vector<std::uint8_t>& out) {
    const unsigned referenceCount = channels == 2 ? 2 : 1;
    // The count survives the call, so a stereo pair split between two calls is still completed.
    while (state.referenceBytes < referenceCount && !bytes.empty()) {
        out.push_back(bytes.front());
        bytes = bytes.subspan(1);
        ++state.referenceBytes;
    }
    const std::size_t start = out.size();
    out.resize(start + bytes.size() * packedAdpcmSamplesPerByte(kind));
    // Taken after the resize, which may move the buffer.
    std::uint8_t* samples = out.data() + start;
    PackedAdpcmChannel& first = state.channels[0];
    PackedAdpcmChannel& second = channels == 2 ? state.channels[1] : state.channels[0];
    switch (kind) {
        case PackedAdpcmKind::Bits4:
            decodeBits4(bytes, first, second, samples);
            break;
        case PackedAdpcmKind::Bits2_6:
            decodeBits2_6(bytes, first, samples);
            break;
        case PackedAdpcmKind::Bits2:
            decodeBits2(bytes, first, second, samples);
            break;
    }
}

}  // namespace sonconv
