#include "sonconv/convert/rate/dither.h"

#include <algorithm>
#include <cstddef>

namespace sonconv {

namespace {

// Rounds to nearest (ties to even) within [low, high]; NaN gives 0. Written without branches
// or library calls so that the loops below run on whole vectors: adding and taking away 1.5 ×
// 2^23 leaves a float of magnitude below 2^22 rounded to a whole number.
inline int roundClipped(float value, float low, float high) {
    constexpr float kRounder = 12582912.0f;
    value = value == value ? value : 0.0f;
    value = std::min(std::max(value, low), high);
    return static_cast<int>((value + kRounder) - kRounder);
}

template <typename Out, typename Convert>
void quantise(std::span<const float> in, std::span<Out> out, TpdfDither* dither, Convert convert) {
    const std::size_t n = std::min(in.size(), out.size());
    if (dither == nullptr) {
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = convert(in[i], 0.0f);
        }
    } else {
        // The generator's state in a local for the loop: a store of the output may alias the
        // object behind the pointer, and would make every sample load and store it again.
        TpdfDither local = *dither;
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = convert(in[i], local.next());
        }
        *dither = local;
    }
}

}  // namespace

bool widthReduced(int sourceBits, bool sourceFloat, int outputBits) {
    return sourceFloat || sourceBits > outputBits;
}

void quantise16(std::span<const float> in, std::span<std::int16_t> out, TpdfDither* dither) {
    quantise(in, out, dither, [](float x, float d) {
        return static_cast<std::int16_t>(roundClipped(x * 32768.0f + d, -32768.0f, 32767.0f));
    });
}

void quantise8(std::span<const float> in, std::span<std::uint8_t> out, TpdfDither* dither) {
    quantise(in, out, dither, [](float x, float d) {
        return static_cast<std::uint8_t>(roundClipped(x * 128.0f + d, -128.0f, 127.0f) + 128);
    });
}

}  // namespace sonconv
