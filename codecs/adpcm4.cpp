#include "codecs/adpcm4.h"

#include <cstddef>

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

}  // namespace

std::int16_t decodeAdpcm4Code(Adpcm4Channel& channel, unsigned code) {
    const unsigned magnitude = code & 7;
    const int difference = ((2 * static_cast<int>(magnitude) + 1) * channel.step) >> 3;
    // The predictor leaks towards zero by 2/256 per sample, so that an offset dies out.
    const int leaked = (channel.predictor * 254) >> 8;
    channel.predictor =
        clampValue((code & 8) != 0 ? leaked - difference : leaked + difference, -32768, 32767);
    channel.step = clampValue((kStepFactor[magnitude] * channel.step) >> 8, kMinStep, kMaxStep);
    return static_cast<std::int16_t>(channel.predictor);
}

namespace {

// A record that no decoder made (a step or a sample out of range) is brought into range, so
// that the arithmetic cannot overflow.
Adpcm4Channel inRange(const Adpcm4Channel& channel) {
    return {clampValue(channel.predictor, -32768, 32767),
            clampValue(channel.step, kMinStep, kMaxStep)};
}

// Runs on local copies of the states, stored back at the end, so that they stay in registers;
// with `stereo` false both codes of a byte run on the first state.
template <bool stereo>
void decodeBytes(std::span<const std::uint8_t> bytes, Adpcm4State& state,
                 std::span<std::int16_t> samples) {
    Adpcm4Channel high = inRange(state.channels[0]);
    Adpcm4Channel second = inRange(state.channels[1]);
    Adpcm4Channel& low = stereo ? second : high;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        samples[2 * i] = decodeAdpcm4Code(high, bytes[i] >> 4);
        samples[2 * i + 1] = decodeAdpcm4Code(low, bytes[i] & 0x0F);
    }
    state.channels[0] = high;
    state.channels[1] = second;
}

}  // namespace

void decodeAdpcm4(std::span<const std::uint8_t> bytes, unsigned channels, Adpcm4State& state,
                  std::vector<std::int16_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + 2 * bytes.size());
    const std::span<std::int16_t> samples(out.data() + start, 2 * bytes.size());
    if (channels == 2) {
        decodeBytes<true>(bytes, state, samples);
    } else {
        decodeBytes<false>(bytes, state, samples);
    }
}

}  // namespace codecs
