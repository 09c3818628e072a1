#include "sonconv/adpcm4.h"

#include <algorithm>
#include <cstddef>

namespace sonconv {

namespace {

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
        std::clamp((code & 8) != 0 ? leaked - difference : leaked + difference, -32768, 32767);
    channel.step = std::clamp((kStepFactor[magnitude] * channel.step) >> 8, kMinStep, kMaxStep);
    return static_cast<std::int16_t>(channel.predictor);
}

void decodeAdpcm4(std::span<const std::uint8_t> bytes, unsigned channels, Adpcm4State& state,
                  std::vector<std::int16_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + 2 * bytes.size());
    std::int16_t* samples = out.data() + start;
    Adpcm4Channel& high = state.channels[0];
    Adpcm4Channel& low = channels == 2 ? state.channels[1] : state.channels[0];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        samples[2 * i] = decodeAdpcm4Code(high, bytes[i] >> 4);
        samples[2 * i + 1] = decodeAdpcm4Code(low, bytes[i] & 0x0F);
    }
}

}  // namespace sonconv
