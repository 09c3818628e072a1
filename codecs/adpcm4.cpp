#include "codecs/adpcm4.h"

#include <algorithm>
#include <cstddef>

#include "formats/bytes.h"

namespace codecs {

namespace {

// A clamp on values, which both compilers turn into conditional moves: std::clamp works on
// references, and clang then branches, which random codes mispredict half the time.
constexpr int clampValue(int value, int low, int high) {
    value = value < low ? low : value;
    return value > high ? high : value;
}

constexpr int kMinStep = 511;
constexpr int kMaxStep = 32767;
// The factor, in 256ths, by which each magnitude scales the step size.
constexpr std::array<int, 8> kStepFactor{230, 230, 230, 230, 307, 409, 512, 614};

// The predictor is kept with this bias added, 0 to 65535, so that its limits are 0 and
// 65535 and the leak a shift of the distance to the middle.
constexpr int kBias = 32768;
constexpr int kBiasedTop = 65535;

// What one code does to the step, worked out once: one multiply by the step gives both the
// scaled step and the signed difference, so that a code costs few instructions and the chain
// from sample to sample is two adds, a shift and a clamp.
struct CodeRule {
    // The step factor in 256ths plus (2m + 1) × 2^32, the latter negated for a negative code:
    // × step, the low 32 bits hold factor × step (below 2^25) and the high ones ±(2m + 1) ×
    // step.
    std::uint64_t multiplier = 0;
    // 7 × 2^32 for a negative code, so that the arithmetic shift of the negated product by
    // 35 gives -(((2m + 1) × step) >> 3). The low half adds less than 2^-10 to the eighth and
    // never carries it to the next whole number.
    std::uint64_t rounding = 0;
};

constexpr CodeRule ruleOf(unsigned code) {
    const unsigned magnitude = code & 7;
    const bool negative = (code & 8) != 0;
    const std::uint64_t spread = std::uint64_t{2 * magnitude + 1} << 32;
    const auto factor = static_cast<std::uint64_t>(kStepFactor[magnitude]);
    // The negation wraps modulo 2^64, as the product does.
    return {(negative ? 0 - spread : spread) + factor, negative ? std::uint64_t{7} << 32 : 0};
}

// The rules of the two codes of each byte, the high one first.
struct ByteRule {
    CodeRule high;
    CodeRule low;
};

constexpr std::array<ByteRule, 256> makeByteRules() {
    std::array<ByteRule, 256> rules{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        rules[byte] = {ruleOf(byte >> 4), ruleOf(byte & 0x0FU)};
    }
    return rules;
}

constexpr std::array<ByteRule, 256> kByteRules = makeByteRules();

// One channel in the decoder: the biased predictor and the step, 511 to 32767, the step held
// at the width of the multiply so that no widening lies on its chain.
struct Lane {
    int sample;
    std::int64_t step;
};

// Decodes one code: the predictor leaks towards zero by 2/256 per sample, so that an offset
// dies out ((p * 254) >> 8 is p + ((-p) >> 7)), and moves by the difference; the step scales
// by the magnitude's factor. Both stay within their limits, by minima and maxima, which
// compile to no branch: the codes are as good as random. Gives the sample, biased.
inline int advance(Lane& lane, const CodeRule& rule) {
    const std::uint64_t product = static_cast<std::uint64_t>(lane.step) * rule.multiplier;
    const auto difference =
        static_cast<int>(static_cast<std::int64_t>(product + rule.rounding) >> 35);
    const auto scaled = static_cast<std::int64_t>(static_cast<std::uint32_t>(product) >> 8);
    const int next = lane.sample + difference + ((kBias - lane.sample) >> 7);
    lane.sample = std::min(std::max(next, 0), kBiasedTop);
    lane.step = std::min(std::max(scaled, std::int64_t{kMinStep}), std::int64_t{kMaxStep});
    return lane.sample;
}

// A record that no decoder made (a step or a sample out of range) is brought into range, so
// that the arithmetic cannot overflow.
Lane laneOf(const Adpcm4Channel& channel) {
    return {clampValue(channel.predictor, -32768, 32767) + kBias,
            clampValue(channel.step, kMinStep, kMaxStep)};
}

Adpcm4Channel channelOf(const Lane& lane) {
    return {lane.sample - kBias, static_cast<int>(lane.step)};
}

// Runs on local copies of the states, stored back at the end, so that they stay in registers;
// with `stereo` the two codes of a byte are two independent chains, one per channel, and
// without it both run on the first state one after the other. The two samples of a byte go
// out in one 32-bit store, the bias taken off both at once.
template <bool stereo>
void decodeBytes(std::span<const std::uint8_t> bytes, Adpcm4State& state,
                 std::span<std::uint8_t> out) {
    Lane high = laneOf(state.channels[0]);
    Lane second = laneOf(state.channels[1]);
    Lane& low = stereo ? second : high;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const ByteRule& rule = kByteRules[bytes[i]];
        const auto first = static_cast<std::uint32_t>(advance(high, rule.high));
        const auto next = static_cast<std::uint32_t>(advance(low, rule.low));
        formats::storeLe32(out, kAdpcm4BytesOut * i, (first | next << 16) ^ 0x80008000U);
    }
    state.channels[0] = channelOf(high);
    state.channels[1] = channelOf(second);
}

}  // namespace

std::int16_t decodeAdpcm4Code(Adpcm4Channel& channel, unsigned code) {
    Lane lane = laneOf(channel);
    const int sample = advance(lane, ruleOf(code & 0x0FU));
    channel = channelOf(lane);
    return static_cast<std::int16_t>(sample - kBias);
}

void decodeAdpcm4Le(std::span<const std::uint8_t> bytes, unsigned channels, Adpcm4State& state,
                    std::span<std::uint8_t> out) {
    const std::size_t count = std::min(bytes.size(), out.size() / kAdpcm4BytesOut);
    if (channels == 2) {
        decodeBytes<true>(bytes.first(count), state, out);
    } else {
        decodeBytes<false>(bytes.first(count), state, out);
    }
}

void decodeAdpcm4(std::span<const std::uint8_t> bytes, unsigned channels, Adpcm4State& state,
                  std::vector<std::int16_t>& out) {
    std::vector<std::uint8_t> encoded(kAdpcm4BytesOut * bytes.size());
    decodeAdpcm4Le(bytes, channels, state, encoded);
    const std::size_t start = out.size();
    out.resize(start + 2 * bytes.size());
    for (std::size_t i = 0; i < 2 * bytes.size(); ++i) {
        out[start + i] = static_cast<std::int16_t>(formats::loadLe16(encoded, 2 * i));
    }
}

}  // namespace codecs
