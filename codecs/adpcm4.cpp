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

// The predictor is kept with this bias added, 0 to 65535, so that one unsigned comparison
// tells a sample past either limit.
constexpr int kBias = 32768;
constexpr int kBiasedTop = 65535;

// What one code does, worked out once: the chain from sample to sample is then an add, a
// shift, a comparison and a conditional move for the predictor, and a multiply, a shift and a
// conditional move for the step, with nothing that waits on a comparison of the new step.
struct CodeRule {
    int factor = 0;
    // A shrinking factor takes the step under kMinStep exactly when the old step is below
    // `limit`; a growing one takes it over kMaxStep exactly when the old step is `limit` or
    // more. The comparison thus runs beside the multiply, not after it.
    int limit = 0;
    bool grows = false;
    int stepBound = 0;
    // The difference is (spread * step) >> 3, subtracted when `negative` is -1.
    int spread = 0;
    int negative = 0;
    // The biased sample a difference of this sign is held at.
    int sampleBound = 0;
};

constexpr CodeRule ruleOf(unsigned code) {
    const unsigned magnitude = code & 7;
    CodeRule rule;
    rule.factor = kStepFactor[magnitude];
    rule.grows = rule.factor > 256;
    // The least old step whose product reaches the bound: (factor * step) >> 8 < kMinStep
    // holds below it, (factor * step) >> 8 > kMaxStep from it on.
    const int reach = rule.grows ? (kMaxStep + 1) * 256 : kMinStep * 256;
    rule.limit = (reach + rule.factor - 1) / rule.factor;
    rule.stepBound = rule.grows ? kMaxStep : kMinStep;
    rule.spread = 2 * static_cast<int>(magnitude) + 1;
    rule.negative = (code & 8) != 0 ? -1 : 0;
    rule.sampleBound = (code & 8) != 0 ? 0 : kBiasedTop;
    return rule;
}

constexpr std::array<CodeRule, 16> makeRules() {
    std::array<CodeRule, 16> rules{};
    for (unsigned code = 0; code < 16; ++code) {
        rules[code] = ruleOf(code);
    }
    return rules;
}

constexpr std::array<CodeRule, 16> kRules = makeRules();

// One channel in the decoder: the biased predictor and the step, 511 to 32767.
struct Lane {
    int sample;
    int step;
};

// Decodes one code: the predictor leaks towards zero by 2/256 per sample, so that an offset
// dies out ((p * 254) >> 8 is p + ((-p) >> 7)), and moves by the difference; the step scales
// by the magnitude's factor. Both stay within their limits. Gives the sample, biased.
inline int advance(Lane& lane, unsigned code) {
    const CodeRule& rule = kRules[code];
    const int difference = (rule.spread * lane.step) >> 3;
    const int signedDifference = (difference ^ rule.negative) - rule.negative;
    const int next = lane.sample + signedDifference + ((kBias - lane.sample) >> 7);
    lane.sample =
        static_cast<unsigned>(next) > static_cast<unsigned>(kBiasedTop) ? rule.sampleBound : next;
    const int scaled = (rule.factor * lane.step) >> 8;
    lane.step = (lane.step >= rule.limit) == rule.grows ? rule.stepBound : scaled;
    return lane.sample;
}

// A record that no decoder made (a step or a sample out of range) is brought into range, so
// that the arithmetic cannot overflow.
Lane laneOf(const Adpcm4Channel& channel) {
    return {clampValue(channel.predictor, -32768, 32767) + kBias,
            clampValue(channel.step, kMinStep, kMaxStep)};
}

Adpcm4Channel channelOf(const Lane& lane) {
    return {lane.sample - kBias, lane.step};
}

// Writes one sample as 16-bit signed little-endian.
inline void storeSample(std::uint8_t* at, int biased) {
    const auto value = static_cast<unsigned>(biased - kBias);
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

// Runs on local copies of the states, stored back at the end, so that they stay in registers;
// with `stereo` the two codes of a byte are two independent chains, one per channel, and
// without it both run on the first state one after the other.
template <bool stereo>
void decodeBytes(std::span<const std::uint8_t> bytes, Adpcm4State& state, std::uint8_t* out) {
    Lane high = laneOf(state.channels[0]);
    Lane second = laneOf(state.channels[1]);
    Lane& low = stereo ? second : high;
    for (const std::uint8_t byte : bytes) {
        storeSample(out, advance(high, byte >> 4U));
        storeSample(out + 2, advance(low, byte & 0x0FU));
        out += 4;
    }
    state.channels[0] = channelOf(high);
    state.channels[1] = channelOf(second);
}

}  // namespace

std::int16_t decodeAdpcm4Code(Adpcm4Channel& channel, unsigned code) {
    Lane lane = laneOf(channel);
    const int sample = advance(lane, code & 0x0FU);
    channel = channelOf(lane);
    return static_cast<std::int16_t>(sample - kBias);
}

void decodeAdpcm4Le(std::span<const std::uint8_t> bytes, unsigned channels, Adpcm4State& state,
                    std::span<std::uint8_t> out) {
    const std::size_t count = std::min(bytes.size(), out.size() / kAdpcm4BytesOut);
    if (channels == 2) {
        decodeBytes<true>(bytes.first(count), state, out.data());
    } else {
        decodeBytes<false>(bytes.first(count), state, out.data());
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
