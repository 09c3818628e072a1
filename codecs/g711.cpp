#include "codecs/g711.h"

#include <algorithm>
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
// The low bits of a 16-bit sample that each code leaves out.
constexpr unsigned kAlawDropped = 3;
constexpr unsigned kMulawDropped = 2;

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

constexpr std::uint8_t alawCode(int sample) {
    // A negative value takes the magnitude's ones' complement, so that -1 falls in the
    // smallest negative interval rather than the positive one.
    const int scaled = sample >> kAlawDropped;
    const bool negative = scaled < 0;
    const auto magnitude = static_cast<unsigned>(negative ? -scaled - 1 : scaled);  // 0..4095
    const auto width = static_cast<int>(std::bit_width(magnitude));
    const unsigned segment = width > 5 ? static_cast<unsigned>(width - 5) : 0;
    const unsigned mantissa = (magnitude >> (segment < 2 ? 1 : segment)) & kMantissaMask;
    // With the even bits inverted, a set sign bit marks a positive value.
    const unsigned sign = negative ? 0 : kSignBit;
    return static_cast<std::uint8_t>((sign | (segment << kSegmentShift) | mantissa) ^ kAlawToggle);
}

constexpr std::uint8_t mulawCode(int sample) {
    const int scaled = sample >> kMulawDropped;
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

// A-law drops the low three bits of a sample and mu-law the low two: the code of a sample is
// that of its top 13 or 14 bits, so a table indexed by those bits holds every code, made once
// by the arithmetic above.
template <std::size_t droppedBits, std::uint8_t (*code)(int)>
constexpr std::array<std::uint8_t, (std::size_t{1} << (16 - droppedBits))> makeCodes() {
    std::array<std::uint8_t, (std::size_t{1} << (16 - droppedBits))> codes{};
    for (std::size_t top = 0; top < codes.size(); ++top) {
        // The sample whose top bits are `top`, as a signed 16-bit value.
        const auto bits = static_cast<std::uint16_t>(top << droppedBits);
        codes[top] = code(bits >= 0x8000 ? static_cast<int>(bits) - 0x10000 : bits);
    }
    return codes;
}

constexpr auto kAlawCodes = makeCodes<kAlawDropped, alawCode>();
constexpr auto kMulawCodes = makeCodes<kMulawDropped, mulawCode>();

template <std::size_t size>
void encodeWith(const std::array<std::uint8_t, size>& table, unsigned droppedBits,
                std::span<const std::int16_t> samples, std::span<std::uint8_t> codes) {
    const std::int16_t* from = samples.data();
    std::uint8_t* to = codes.data();
    const std::uint8_t* const lookup = table.data();
    const std::size_t count = std::min(samples.size(), codes.size());
    for (std::size_t i = 0; i < count; ++i) {
        to[i] = lookup[static_cast<std::uint16_t>(from[i]) >> droppedBits];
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
    return kAlawCodes[static_cast<std::uint16_t>(sample) >> kAlawDropped];
}

std::uint8_t encodeMulaw(std::int16_t sample) {
    return kMulawCodes[static_cast<std::uint16_t>(sample) >> kMulawDropped];
}

void encodeAlaw(std::span<const std::int16_t> samples, std::span<std::uint8_t> codes) {
    encodeWith(kAlawCodes, kAlawDropped, samples, codes);
}
void encodeMulaw(std::span<const std::int16_t> samples, std::span<std::uint8_t> codes) {
    encodeWith(kMulawCodes, kMulawDropped, samples, codes);
}

void encodeAlaw(std::span<const std::int16_t> samples, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + samples.size());
    encodeAlaw(samples, std::span(out).subspan(start));
}
void encodeMulaw(std::span<const std::int16_t> samples, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + samples.size());
    encodeMulaw(samples, std::span(out).subspan(start));
}

}  // namespace codecs
