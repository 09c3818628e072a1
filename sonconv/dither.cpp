/*
 * Turns float samples into 16-bit or unsigned 8-bit integers: both entry points hand their scaling
 * to one shared loop, which adds any dither before rounding and clipping.
 */
#include "sonconv/dither.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace sonconv {

namespace {

// Rounds to nearest within [low, high]; NaN gives 0. The clamp comes first so that the
// conversion never sees a value out of range.
int roundClipped(float value, float low, float high) {
    if (std::isnan(value)) {
        return 0;
    }
    // lrint follows the current rounding mode, by default ties to even: 2.5 gives 2.
    return static_cast<int>(std::lrint(std::clamp(value, low, high)));
}

template <typename Out, typename Convert>
void quantise(std::span<const float> in, std::span<Out> out, TpdfDither* dither, Convert convert) {
    const std::size_t n = std::min(in.size(), out.size());
    if (dither == nullptr) {
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = convert(in[i], 0.0f);
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = convert(in[i], dither->next());
        }
    }
}

}  // namespace

// A float source counts as reduced at any width; integer 16 to 16 does not.
bool widthReduced(int sourceBits, bool sourceFloat, int outputBits) {
    return sourceFloat || sourceBits > outputBits;
}

void quantise16(std::span<const float> in, std::span<std::int16_t> out, TpdfDither* dither) {
    // Undithered, 1.0 scales to 32768 and clips to 32767.
    quantise(in, out, dither, [](float x, float d) {
        return static_cast<std::int16_t>(roundClipped(x * 32768.0f + d, -32768.0f, 32767.0f));
    });
}

void quantise8(std::span<const float> in, std::span<std::uint8_t> out, TpdfDither* dither) {
    // Adding 128 after clipping moves -128..127 to 0..255, so NaN becomes 128, the midpoint.
    quantise(in, out, dither, [](float x, float d) {
        return static_cast<std::uint8_t>(roundClipped(x * 128.0f + d, -128.0f, 127.0f) + 128);
    });
}

}  // namespace sonconv
