#include "sonconv/convert/rate/dither.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

namespace sonconv {

namespace {

// Adding and taking away 1.5 x 2^23 rounds a float of magnitude below 2^22 to a whole number
// (to nearest, ties to even): the sum lies in [2^23, 2^24), where floats are whole numbers.
constexpr float kRounder = 12582912.0f;

// Rounds to nearest (ties to even) a float of magnitude below 2^22, written without branches
// or library calls so that the loops below run on whole vectors.
inline int rounded(float value) {
    return static_cast<int>((value + kRounder) - kRounder);
}

// The same read from the bits of the sum with 1.5 x 2^23, whose low bits then hold the whole
// number: no conversion to an integer, so a value out of range (which the caller throws away)
// is no fault, and a vector takes it in two steps.
inline int roundedFromBits(float value) {
    return static_cast<int>(std::bit_cast<std::uint32_t>(value + kRounder) -
                            std::bit_cast<std::uint32_t>(kRounder));
}

// Rounds to nearest (ties to even) within [low, high]; NaN gives 0.
inline int roundClipped(float value, float low, float high) {
    value = value == value ? value : 0.0f;
    return rounded(std::min(std::max(value, low), high));
}

// Samples quantised at a time, with the dither values of a block made as they are taken.
constexpr std::size_t kDitherBlock = 256;

// The one loop that makes dither values: each from the state after its step. Inlined into
// each path, so that each is compiled for its own instructions.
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

// The scale of an output width: full scale in LSB; the magnitude below which a sum rounds to
// a sample within the width without clipping (half a step short of the top, where a tie
// rounds up past it); and what is added to a whole number to make the sample (128 for
// unsigned 8-bit).
struct Width {
    float scale;
    float unclipped;
    int offset;
};

// Samples to quantise: floats of full scale 1, or whole numbers that are read as such, each
// times `unit` (2^-(bits - 1) for their width: exact, and how the rate stage decodes them).
template <typename In>
struct Input {
    std::span<const In> samples;
    float unit = 1;
};

inline float sampleOf(float x, float) {
    return x;
}
inline float sampleOf(std::int16_t x, float unit) {
    return static_cast<float>(x) * unit;
}

// Quantises a block in one pass: each sample times the scale, plus its dither value (the
// values from `state` on) where `kDithered`, rounded (and clipped where `kClipped`) and offset
// into `y`. Tells whether every sum was short of `unclipped` in magnitude (NaN and the
// infinities are not), read from the bits, which compare as integers on whole vectors; where
// one was not, an unclipped block is to be made again clipped. The scales are powers of two,
// so x x scale is exact and a multiply-add fused into one rounding gives the same sum as the
// two roundings.
template <bool kDithered, bool kClipped, typename In, typename Out>
[[gnu::always_inline]] inline bool quantiseBlock(std::uint64_t state, const In* x, float unit,
                                                 Out* y, std::size_t count, Width width) {
    const auto limit = std::bit_cast<std::uint32_t>(width.unclipped);
    const float low = -width.scale;
    const float high = width.scale - 1;
    std::uint32_t beyond = 0;
    for (std::size_t i = 0; i < count; ++i) {
        float sum = sampleOf(x[i], unit) * width.scale;
        if constexpr (kDithered) {
            state += TpdfDither::kStep;
            sum += TpdfDither::valueOf(TpdfDither::mix(state));
        }
        beyond |=
            static_cast<std::uint32_t>((std::bit_cast<std::uint32_t>(sum) & 0x7FFFFFFFu) >= limit);
        if constexpr (kClipped) {
            y[i] = static_cast<Out>(roundClipped(sum, low, high) + width.offset);
        } else {
            y[i] = static_cast<Out>(roundedFromBits(sum) + width.offset);
        }
    }
    return beyond == 0;
}

// Quantises `in` into `out` (as many samples) a block at a time, with dither from `state` on
// where `kDithered`; returns the state after the values taken. A block whose sums all lie
// within the width, as nearly every block of sound does, is only rounded: clipping there
// changes nothing and takes twice as long. Blocks that reach past it come in runs (a loud
// stretch), so after one the next is clipped at once, until a block lies within again.
template <bool kDithered, typename In, typename Out>
[[gnu::always_inline]] inline std::uint64_t quantiseBlocks(std::uint64_t state, Input<In> in,
                                                           std::span<Out> out, Width width) {
    const std::size_t n = in.samples.size();
    bool clipping = false;
    for (std::size_t at = 0; at < n; at += kDitherBlock) {
        const std::size_t count = std::min(kDitherBlock, n - at);
        const In* x = in.samples.data() + at;
        Out* y = out.data() + at;
        if (clipping) {
            clipping = !quantiseBlock<kDithered, true>(state, x, in.unit, y, count, width);
        } else if (!quantiseBlock<kDithered, false>(state, x, in.unit, y, count, width)) {
            quantiseBlock<kDithered, true>(state, x, in.unit, y, count, width);
            clipping = true;
        }
        if constexpr (kDithered) {
            state += TpdfDither::kStep * count;
        }
    }
    return state;
}

template <typename In, typename Out>
void quantisePlain(Input<In> in, std::span<Out> out, Width width) {
    quantiseBlocks<false>(0, in, out, width);
}

template <typename In, typename Out>
void ditherBaseline(std::uint64_t state, Input<In> in, std::span<Out> out, Width width) {
    quantiseBlocks<true>(state, in, out, width);
}

#if defined(__x86_64__)
// Without 64-bit vector multiplies a lane of the generator costs more than a scalar step; with
// them eight values take little more than one. These instructions bring fused multiply-adds
// along: the one product here that meets an add is exact (see quantiseBlock), so fusing it
// cannot change a value.
[[gnu::target("avx512f,avx512dq")]] std::uint64_t fillWide(std::uint64_t state,
                                                           std::span<float> out) {
    return fillValues(state, out);
}

// Whole blocks of 64 samples on 512-bit vectors take the 64-bit multiplies and the narrowing
// to 8 and 16 bits of the 256-bit ones as well.
template <typename In, typename Out>
[[gnu::target("avx512f,avx512dq,avx512vl,avx512bw")]] void ditherWide(std::uint64_t state,
                                                                      Input<In> in,
                                                                      std::span<Out> out,
                                                                      Width width) {
    quantiseBlocks<true>(state, in, out, width);
}

bool detectWide() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
}
#else
std::uint64_t fillWide(std::uint64_t state, std::span<float> out) {
    return fillBaseline(state, out);
}

template <typename In, typename Out>
void ditherWide(std::uint64_t state, Input<In> in, std::span<Out> out, Width width) {
    ditherBaseline(state, in, out, width);
}

bool detectWide() {
    return false;
}
#endif

// Quantises `in` into `out` (the samples both hold), with the next values of `dither` where
// given.
template <typename In, typename Out>
void quantise(Input<In> in, std::span<Out> out, TpdfDither* dither, Width width) {
    in.samples = in.samples.first(std::min(in.samples.size(), out.size()));
    if (dither == nullptr) {
        quantisePlain(in, out, width);
        return;
    }
    const bool wide = dither->wide();
    const std::uint64_t state = dither->take(in.samples.size());
    if (wide) {
        ditherWide(state, in, out, width);
    } else {
        ditherBaseline(state, in, out, width);
    }
}

constexpr Width kWidth16{32768.0f, 32767.5f, 0};
constexpr Width kWidth8{128.0f, 127.5f, 128};

}  // namespace

bool widePathAvailable() {
    static const bool available = detectWide();
    return available;
}

bool TpdfDither::wide() const {
    return path_ != DitherPath::baseline && widePathAvailable();
}

void TpdfDither::fill(std::span<float> out) {
    state_ = wide() ? fillWide(state_, out) : fillBaseline(state_, out);
}

bool widthReduced(int sourceBits, bool sourceFloat, int outputBits) {
    return sourceFloat || sourceBits > outputBits;
}

void quantise16(std::span<const float> in, std::span<std::int16_t> out, TpdfDither* dither) {
    quantise(Input<float>{in}, out, dither, kWidth16);
}

void quantise8(std::span<const float> in, std::span<std::uint8_t> out, TpdfDither* dither) {
    quantise(Input<float>{in}, out, dither, kWidth8);
}

void quantise8(std::span<const std::int16_t> in, int bits, std::span<std::uint8_t> out,
               TpdfDither* dither) {
    const float unit = 1.0f / static_cast<float>(std::int32_t{1} << (bits - 1));
    quantise(Input<std::int16_t>{in, unit}, out, dither, kWidth8);
}

}  // namespace sonconv
