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
constexpr std::int32_t kMulawClip = 8158;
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

// The codes are found without branches or tables, so that a loop over samples runs on whole
// vectors: the highest set bit of a magnitude (its segment) and the four bits below it (its
// mantissa) are the exponent and the top of the mantissa of the magnitude as a float, which
// holds it exactly. Shifted right by 19, the float's bits read (127 + e) x 16 + m for a
// magnitude of 2^e x 1.m.

constexpr std::uint8_t alawCode(std::int32_t sample) {
    // A negative value takes the magnitude's ones' complement, so that -1 falls in the
    // smallest negative interval rather than the positive one.
    const std::int32_t scaled = sample >> kAlawDropped;
    const std::int32_t negative = scaled >> 31;        // every bit set below zero
    const std::int32_t magnitude = scaled ^ negative;  // 0..4095
    // From 32 up, the segment is e - 4 (1 to 7) and the mantissa the four bits below the
    // highest; below 32 the segment is 0 and the mantissa the magnitude halved.
    const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(magnitude));
    const auto segmented = static_cast<std::int32_t>(bits >> 19) - (127 + 4) * 16;
    const std::int32_t small = (magnitude - 32) >> 31;  // every bit set below 32
    const std::int32_t low = (small & (magnitude >> 1)) | (~small & segmented);
    // With the even bits inverted, a set sign bit marks a positive value.
    const std::int32_t sign = ~negative & static_cast<std::int32_t>(kSignBit);
    return static_cast<std::uint8_t>((sign | low) ^ static_cast<std::int32_t>(kAlawToggle));
}

constexpr std::uint8_t mulawCode(std::int32_t sample) {
    const std::int32_t scaled = sample >> kMulawDropped;
    const std::int32_t negative = scaled >> 31;  // every bit set below zero
    const std::int32_t magnitude = std::min((scaled ^ negative) - negative, kMulawClip);
    // 33..8191, whose highest set bit is 5 to 12: the segment is e - 5.
    const std::int32_t biased = magnitude + (kMulawBias >> 2);
    const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(biased));
    const auto low = static_cast<std::int32_t>(bits >> 19) - (127 + 5) * 16;
    // With every bit inverted, a set sign bit marks a negative value.
    const std::int32_t sign = negative & static_cast<std::int32_t>(kSignBit);
    return static_cast<std::uint8_t>((sign | low) ^ static_cast<std::int32_t>(kMulawToggle));
}

// The codes of `count` samples, on whole vectors: inlined into each of the loops below,
// which the compiler builds for their own vector units. Integer and conversion instructions
// only, no arithmetic on floats, so every build gives the same codes.
[[gnu::always_inline]] inline void encodeRun(bool alaw, const std::int16_t* from, std::uint8_t* to,
                                             std::size_t count) {
    if (alaw) {
        for (std::size_t i = 0; i < count; ++i) {
            to[i] = alawCode(from[i]);
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            to[i] = mulawCode(from[i]);
        }
    }
}

void encodeBaseline(bool alaw, const std::int16_t* from, std::uint8_t* to, std::size_t count) {
    encodeRun(alaw, from, to, count);
}

#if defined(__x86_64__)
// Eight samples at a time where the x86-64 baseline takes four.
[[gnu::target("avx2")]] void encodeAvx2(bool alaw, const std::int16_t* from, std::uint8_t* to,
                                        std::size_t count) {
    encodeRun(alaw, from, to, count);
}
#endif

void encodeBy(G711Loop loop, bool alaw, std::span<const std::int16_t> samples,
              std::span<std::uint8_t> codes) {
    const std::size_t count = std::min(samples.size(), codes.size());
#if defined(__x86_64__)
    if (loop == G711Loop::Avx2 && g711Avx2Available()) {
        encodeAvx2(alaw, samples.data(), codes.data(), count);
        return;
    }
#endif
    encodeBaseline(alaw, samples.data(), codes.data(), count);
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
    return alawCode(sample);
}

std::uint8_t encodeMulaw(std::int16_t sample) {
    return mulawCode(sample);
}

bool g711Avx2Available() {
#if defined(__x86_64__)
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
#else
    return false;
#endif
}

void encodeAlaw(std::span<const std::int16_t> samples, std::span<std::uint8_t> codes,
                G711Loop loop) {
    encodeBy(loop, true, samples, codes);
}
void encodeMulaw(std::span<const std::int16_t> samples, std::span<std::uint8_t> codes,
                 G711Loop loop) {
    encodeBy(loop, false, samples, codes);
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
