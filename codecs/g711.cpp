#include "codecs/g711.h"

#include <array>
#include <bit>
#include <cstddef>

namespace codecs {

namespace {

constexpr unsigned kSignBit = 0x80;
constexpr unsigned kSegmentShift = 4;
constexpr unsigned kSegmentMask = 0x70;
constexpr unsigned kMantissaMask = 0x0F;
// A-law codes are stored with their even bits inverted, mu-law codes with every bit inverted.
constexpr unsigned kAlawToggle = 0x55;
constexpr unsigned kMulawToggle = 0xFF;
constexpr int kMulawBias = 0x84;
// The largest 14-bit magnitude mu-law encodes: with the bias it is the top of segment 7, so
// every larger magnitude gets the largest code.
constexpr int kMulawClip = 8158;

constexpr std::int16_t alawValue(unsigned code) {
    const unsigned bits = code ^ kAlawToggle;
    const int mantissa = static_cast<int>(bits & kMantissaMask);
    const unsigned segment = (bits & kSegmentMask) >> kSegmentShift;
    const int magnitude =
        segment == 0 ? (2 * mantissa + 1) << 3 : (2 * mantissa + 33) << (segment + 2);
    return static_cast<std::int16_t>((bits & kSignBit) != 0 ? magnitude : -magnitude);
}

constexpr std::int16_t mulawValue(unsigned code) {
    const unsigned bits = code ^ kMulawToggle;
    const unsigned segment = (bits & kSegmentMask) >> kSegmentShift;
    const int biased = ((static_cast<int>(bits & kMantissaMask) << 3) + kMulawBias) << segment;
    return static_cast<std::int16_t>((bits & kSignBit) != 0 ? kMulawBias - biased
                                                            : biased - kMulawBias);
}

template <std::int16_t (*value)(unsigned)>
constexpr std::array<std::int16_t, 256> makeTable() {
    std::array<std::int16_t, 256> table{};
    for (unsigned code = 0; code < table.size(); ++code) {
        table[code] = value(code);
    }
    return table;
}

constexpr auto kAlawTable = makeTable<alawValue>();
constexpr auto kMulawTable = makeTable<mulawValue>();

void decodeWith(const std::array<std::int16_t, 256>& table, std::span<const std::uint8_t> codes,
                std::vector<std::int16_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + codes.size());
    std::int16_t* samples = out.data() + start;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        samples[i] = table[codes[i]];
    }
}

template <std::uint8_t (*encode)(std::int16_t)>
void encodeWith(std::span<const std::int16_t> samples, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + samples.size());
    std::uint8_t* codes = out.data() + start;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        codes[i] = encode(samples[i]);
    }
}

}  // namespace

std::int16_t decodeAlaw(std::uint8_t code) {
    return kAlawTable[code];
}
std::int16_t decodeMulaw(std::uint8_t code) {
    return kMulawTable[code];
}

void decodeAlaw(std::span<const std::uint8_t> codes, std::vector<std::int16_t>& out) {
    decodeWith(kAlawTable, codes, out);
}
void decodeMulaw(std::span<const std::uint8_t> codes, std::vector<std::int16_t>& out) {
    decodeWith(kMulawTable, codes, out);
}

std::uint8_t encodeAlaw(std::int16_t sample) {
    // A negative value takes the magnitude's ones' complement, so that -1 falls in the
    // smallest negative interval rather than the positive one.
    const int scaled = sample >> 3;
    const bool negative = scaled < 0;
    const auto magnitude = static_cast<unsigned>(negative ? -scaled - 1 : scaled);  // 0..4095
    const auto width = static_cast<int>(std::bit_width(magnitude));
    const unsigned segment = width > 5 ? static_cast<unsigned>(width - 5) : 0;
    const unsigned mantissa = (magnitude >> (segment < 2 ? 1 : segment)) & kMantissaMask;
    // With the even bits inverted, a set sign bit marks a positive value.
    const unsigned sign = negative ? 0 : kSignBit;
    return static_cast<std::uint8_t>((sign | (segment << kSegmentShift) | mantissa) ^ kAlawToggle);
}

std::uint8_t encodeMulaw(std::int16_t sample) {
    const int scaled = sample >> 2;
    const bool negative = scaled < 0;
    int magnitude = negative ? -scaled : scaled;
    if (magnitude > kMulawClip) {
        magnitude = kMulawClip;
    }
    const auto biased = static_cast<unsigned>(magnitude + (kMulawBias >> 2));  // 33..8191
    const auto width = static_cast<int>(std::bit_width(biased));
    const unsigned segment = width > 6 ? static_cast<unsigned>(width - 6) : 0;
    const unsigned mantissa = (biased >> (segment + 1)) & kMantissaMask;
    // With every bit inverted, a set sign bit marks a negative value.
    const unsigned sign = negative ? kSignBit : 0;
    return static_cast<std::uint8_t>((sign | (segment << kSegmentShift) | mantissa) ^ kMulawToggle);
}

void encodeAlaw(std::span<const std::int16_t> samples, std::vector<std::uint8_t>& out) {
    encodeWith<static_cast<std::uint8_t (*)(std::int16_t)>(encodeAlaw)>(samples, out);
}
void encodeMulaw(std::span<const std::int16_t> samples, std::vector<std::uint8_t>& out) {
    encodeWith<static_cast<std::uint8_t (*)(std::int16_t)>(encodeMulaw)>(samples, out);
}

}  // namespace codecs
