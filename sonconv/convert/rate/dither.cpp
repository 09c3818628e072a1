#include "sonconv/convert/rate/dither.h"

#include <algorithm>
#include <array>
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

// Dither values made at a time into a buffer on the stack before they are added to samples.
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

template <typename Out, typename Convert>
void quantise(std::span<const float> in, std::span<Out> out, TpdfDither* dither, Convert convert) {
    const std::size_t n = std::min(in.size(), out.size());
    if (dither == nullptr) {
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = convert(in[i], 0.0f);
        }
        return;
    }
    std::array<float, kDitherBlock> noise;
    for (std::size_t at = 0; at < n; at += kDitherBlock) {
        const std::size_t count = std::min(kDitherBlock, n - at);
        dither->fill(std::span(noise).first(count));
        const float* x = in.data() + at;
        Out* y = out.data() + at;
        for (std::size_t i = 0; i < count; ++i) {
            y[i] = convert(x[i], noise[i]);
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
