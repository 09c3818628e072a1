#include "sonconv/convert/rate/dither.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

namespace sonconv {

namespace {

// Rounds to nearest (ties to even) a float of magnitude below 2^22: adding and taking away
// 1.5 x 2^23 leaves it a whole number. Written without branches or library calls so that the
// loops below run on whole vectors.
inline int rounded(float value) {
    constexpr float kRounder = 12582912.0f;
    return static_cast<int>((value + kRounder) - kRounder);
}

// Rounds to nearest (ties to even) within [low, high]; NaN gives 0.
inline int roundClipped(float value, float low, float high) {
    value = value == value ? value : 0.0f;
    return rounded(std::min(std::max(value, low), high));
}

// Samples quantised at a time: their dither values are made into a buffer on the stack, and
// their sums with them take the values' places.
constexpr std::size_t kDitherBlock = 256;

// The one loop of every path: each value from the state after its step. Inlined into each
// path, so that each is compiled for its own instructions.
[[gnu::always_inline]] inline std::uint64_t fillValues(std::uint64_t state, std::span<float> out) {
    float* values = out.data();
    const std::size_t n = out.size();
    for (std::size_t i = 0; i < n; ++i) {
        state += TpdfDither::kStep;
        values[i] = TpdfDither::valueOf(TpdfDither::mix(state));
    }
    return state;
}

std::uint64_t fillBaseline(std::uint64_t state, std::span<float> out) {
    return fillValues(state, out);
}

#if defined(__x86_64__)
// Without 64-bit vector multiplies a lane of the generator costs more than a scalar step; with
// them eight values take little more than one. The loop adds no product to anything, so the
// fused multiply-add these instructions bring along cannot change a value.
[[gnu::target("avx512f,avx512dq")]] std::uint64_t fillWide(std::uint64_t state,
                                                           std::span<float> out) {
    return fillValues(state, out);
}

bool detectWide() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
}
#else
std::uint64_t fillWide(std::uint64_t state, std::span<float> out) {
    return fillBaseline(state, out);
}

bool detectWide() {
    return false;
}
#endif

// The scale of an output width: full scale in LSB, and the magnitude below which a sum rounds
// to a sample within the width without clipping (half a step short of the top, where a tie
// rounds up past it).
struct Width {
    float scale;
    float unclipped;
};

// Puts each sample of a block times the scale, plus its dither value in `sums` where there is
// dither, in `sums`; tells whether all of them are short of `unclipped` in magnitude (NaN and
// the infinities are not). Read from the bits, which compare as integers on whole vectors.
template <bool kDithered>
bool scaleBlock(const float* x, float* sums, std::size_t count, Width width) {
    const auto limit = std::bit_cast<std::uint32_t>(width.unclipped);
    std::uint32_t beyond = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float sum = kDithered ? x[i] * width.scale + sums[i] : x[i] * width.scale;
        sums[i] = sum;
        beyond |=
            static_cast<std::uint32_t>((std::bit_cast<std::uint32_t>(sum) & 0x7FFFFFFFu) >= limit);
    }
    return beyond == 0;
}

// Quantises a block at a time: the sums first, then each rounded. A block whose sums all lie
// within the width, as nearly every block of sound does, is only rounded; clipping there would
// change nothing and takes twice as long. `narrow` makes an output sample of a whole number.
template <typename Out, typename Narrow>
void quantise(std::span<const float> in, std::span<Out> out, TpdfDither* dither, Width width,
              Narrow narrow) {
    const std::size_t n = std::min(in.size(), out.size());
    const float low = -width.scale;
    const float high = width.scale - 1;
    std::array<float, kDitherBlock> sums;
    for (std::size_t at = 0; at < n; at += kDitherBlock) {
        const std::size_t count = std::min(kDitherBlock, n - at);
        const float* x = in.data() + at;
        bool within = false;
        if (dither != nullptr) {
            dither->fill(std::span(sums).first(count));
            within = scaleBlock<true>(x, sums.data(), count, width);
        } else {
            within = scaleBlock<false>(x, sums.data(), count, width);
        }
        Out* y = out.data() + at;
        if (within) {
            for (std::size_t i = 0; i < count; ++i) {
                y[i] = narrow(rounded(sums[i]));
            }
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                y[i] = narrow(roundClipped(sums[i], low, high));
            }
        }
    }
}

}  // namespace

bool widePathAvailable() {
    static const bool available = detectWide();
    return available;
}

void TpdfDither::fill(std::span<float> out) {
    const bool wide = path_ != DitherPath::baseline && widePathAvailable();
    state_ = wide ? fillWide(state_, out) : fillBaseline(state_, out);
}

bool widthReduced(int sourceBits, bool sourceFloat, int outputBits) {
    return sourceFloat || sourceBits > outputBits;
}

void quantise16(std::span<const float> in, std::span<std::int16_t> out, TpdfDither* dither) {
    quantise(in, out, dither, Width{32768.0f, 32767.5f},
             [](int whole) { return static_cast<std::int16_t>(whole); });
}

void quantise8(std::span<const float> in, std::span<std::uint8_t> out, TpdfDither* dither) {
    quantise(in, out, dither, Width{128.0f, 127.5f},
             [](int whole) { return static_cast<std::uint8_t>(whole + 128); });
}

}  // namespace sonconv
