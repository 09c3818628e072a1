/*
 * Decodes blocks in which each sample is predicted from the two before it by a pair of
 * coefficients, then corrected by a signed 4-bit code times an adaptive delta. The block decoder
 * fills one state per channel from the header, writes the two header samples as the first frames,
 * and passes each further code to the single-code decoder. That decoder shifts the sample history
 * and rescales the delta, so order matters. Output is appended only once the whole header has been
 * accepted.
 */
#include "codecs/ms_adpcm.h"

#include <algorithm>
#include <array>
#include <climits>

namespace codecs {

namespace {

// The factor, in 256ths, by which each code scales the delta.
constexpr std::array<int, 16> kDeltaFactor{230, 230, 230, 230, 307, 409, 512, 614,
                                           768, 614, 512, 409, 307, 230, 230, 230};
// Without this floor the delta could shrink to 0 and stay there, since scaling 0 gives 0.
constexpr int kSmallestDelta = 16;
// A delta read from a damaged header can grow without end; held here, code times delta stays
// far from the limits of an int.
constexpr int kLargestDelta = INT_MAX / 768;

constexpr std::size_t kHeaderBytesPerChannel = 7;

int valueAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8));
}

}  // namespace

// With samples 100 and 50, coefficients 512 and -256 and delta 16, the prediction is 38400 / 256 =
// 150. Code 15 means -1, giving 134, and the delta, scaled to 14, is held at 16.
std::int16_t decodeMsCode(MsChannel& channel, unsigned code) {
    const int signedCode = (code & 8) != 0 ? static_cast<int>(code) - 16 : static_cast<int>(code);
    // The prediction is rounded towards zero, as the common decoders do.
    int predicted = (channel.sample1 * channel.coefficients.first +
                     channel.sample2 * channel.coefficients.second) /
                    256;
    predicted += signedCode * channel.delta;
    // The older sample has to be replaced before sample1 is overwritten.
    channel.sample2 = channel.sample1;
    channel.sample1 = std::clamp(predicted, -32768, 32767);
    channel.delta =
        std::clamp((kDeltaFactor[code & 15] * channel.delta) >> 8, kSmallestDelta, kLargestDelta);
    return static_cast<std::int16_t>(channel.sample1);
}

std::size_t msBlockFrames(std::size_t blockBytes, unsigned channels) {
    const std::size_t header = kHeaderBytesPerChannel * channels;
    if (channels == 0 || blockBytes < header) {
        return 0;
    }
    // 256 bytes give 2 + 249 × 2 = 500 mono frames, or 2 + 242 × 2 / 2 = 244 stereo ones.
    return 2 + (blockBytes - header) * 2 / channels;
}

bool decodeMsBlock(std::span<const std::uint8_t> block, unsigned channels,
                   std::span<const MsCoefficients> coefficients, std::size_t maxFrames,
                   std::vector<std::int16_t>& out) {
    const std::size_t frames = std::min(msBlockFrames(block.size(), channels), maxFrames);
    if (frames == 0 || channels > 2) {
        return false;
    }
    std::array<MsChannel, 2> states{};
    for (unsigned c = 0; c < channels; ++c) {
        const std::size_t pair = block[c];
        if (pair >= coefficients.size()) {
            return false;
        }
        states[c].coefficients = coefficients[pair];
        // Fields are grouped by kind, not by channel: in stereo the deltas start at byte 2,
        // sample1 at 6 and sample2 at 10.
        states[c].delta = valueAt(block, channels + 2 * c);
        states[c].sample1 = valueAt(block, 3 * channels + 2 * c);
        states[c].sample2 = valueAt(block, 5 * channels + 2 * c);
    }
    const std::size_t start = out.size();
    out.resize(start + frames * channels);
    const std::span<std::int16_t> samples(out.data() + start, frames * channels);
    for (unsigned c = 0; c < channels; ++c) {
        samples[c] = static_cast<std::int16_t>(states[c].sample2);
        if (frames > 1) {
            samples[channels + c] = static_cast<std::int16_t>(states[c].sample1);
        }
    }
    const std::span<const std::uint8_t> codes = block.subspan(kHeaderBytesPerChannel * channels);
    // The inner minimum keeps the unsigned subtraction from wrapping when only one frame is
    // wanted.
    const std::size_t codeCount = (frames - std::min<std::size_t>(frames, 2)) * channels;
    for (std::size_t i = 0; i < codeCount; ++i) {
        const unsigned byte = codes[i / 2];
        MsChannel& state = states[channels == 2 ? i % 2 : 0];
        samples[2 * channels + i] = decodeMsCode(state, i % 2 == 0 ? byte >> 4 : byte & 0x0F);
    }
    return true;
}

}  // namespace codecs
