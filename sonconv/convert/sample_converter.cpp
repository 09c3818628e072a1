#include "sonconv/convert/sample_converter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "codecs/g711.h"
#include "formats/bytes.h"
#include "sonconv/convert/rate/sample_unpacker.h"

namespace sonconv {

namespace {

// Frames converted at a time: the unpacked and mapped samples of a piece stay in the cache
// between the three loops.
constexpr std::size_t kPieceFrames = 4096;

// The floored quotient k of a division by 2^by, with its remainder r, rounded to nearest,
// ties to even: plus one where the remainder, with half the divisor less one and one more for
// an odd k, reaches the divisor; a remainder of exactly half so rounds towards the even
// quotient and every other one to the nearer. Without branches, so that the loops below run on
// whole vectors, and without a sum that could pass the width of the dividend; an unsigned k
// one below the top wraps to the bottom when rounded up. An unsigned sum (below 1.5 x 2^by,
// `by` at most one less than the bits of `Wide`) is kept in the width of `Wide`, so that the
// compiler keeps 16-bit lanes for the 24-bit samples; a signed one is left promoted, the
// faster form for the loops of 16-bit samples.
template <typename Wide>
Wide roundedQuotient(Wide k, Wide r, int by) {
    const Wide half = static_cast<Wide>(Wide{1} << (by - 1));
    if constexpr (std::is_unsigned_v<Wide>) {
        const auto sum = static_cast<Wide>(r + half - 1 + (k & 1));
        return static_cast<Wide>(k + (sum >> by));
    }
    return static_cast<Wide>(k + ((r + half - 1 + (k & 1)) >> by));
}

// p / 2^shift (shift 1 or more) rounded to nearest, ties to even: the floored quotient (an
// arithmetic shift floors) and the remainder rounded together. A shift known when compiling
// (`kShift`, 0 where it is not) bounds every step, so that the compiler may run 16-bit values
// in 16-bit lanes.
template <typename Wide, int kShift = 0>
struct ShiftQuotient {
    // The floored quotient of a sample is never below the smallest value of the narrower
    // width, and rounding only adds to it: only the top can be passed.
    static constexpr bool kClipsOnlyAbove = true;
    int shift = kShift;
    Wide operator()(Wide p) const {
        const int by = kShift > 0 ? kShift : shift;
        const Wide half = static_cast<Wide>(Wide{1} << (by - 1));
        const Wide k = static_cast<Wide>(p >> by);
        const Wide r = static_cast<Wide>(p & (2 * half - 1));
        return roundedQuotient(k, r, by);
    }
};

// p x factor (a power of two), exact: a wider output, and no mean that could need rounding.
// A product rather than a shift, which the compiler runs on whole vectors only by a constant.
template <typename Wide>
struct ShiftProduct {
    static constexpr bool kClipsOnlyAbove = false;
    Wide factor = 1;
    Wide operator()(Wide p) const { return p * factor; }
};

// p as it is: the same width, and no mean.
template <typename Wide>
struct Unchanged {
    static constexpr bool kClipsOnlyAbove = false;
    Wide operator()(Wide p) const { return p; }
};

// p x 2^up / q rounded to nearest, ties to even; q > 0 (the mean of a number of channels
// that is not a power of two).
struct Quotient {
    static constexpr bool kClipsOnlyAbove = false;
    int up = 0;
    std::int64_t q = 1;
    std::int64_t operator()(std::int64_t p) const {
        p *= std::int64_t{1} << up;
        std::int64_t k = p / q;
        std::int64_t r = p % q;
        if (r < 0) {
            k -= 1;
            r += q;
        }
        if (2 * r > q || (2 * r == q && (k & 1) != 0)) {
            k += 1;
        }
        return k;
    }
};

// The integer arithmetic of every conversion: the sum `take(i)` of the channels behind output
// frame i, scaled by `scale` (x 2^up / q, rounded), clipped to `target` bits where rounding
// can pass them (`clips`; a product of a narrower sample stays within them) and written
// `copies` times (twice where a mono input fills both channels).
template <typename Wide, std::size_t copies, bool clips, typename Take, typename Scale>
void mapEach(std::size_t count, Take take, Scale scale, int target, std::int16_t* out) {
    const auto high = static_cast<Wide>((Wide{1} << (target - 1)) - 1);
    const auto low = static_cast<Wide>(-high - 1);
    for (std::size_t i = 0; i < count; ++i) {
        Wide value = scale(static_cast<Wide>(take(i)));
        if constexpr (clips && Scale::kClipsOnlyAbove) {
            value = std::min<Wide>(value, high);
        } else if constexpr (clips) {
            value = std::clamp<Wide>(value, low, high);
        }
        for (std::size_t c = 0; c < copies; ++c) {
            out[copies * i + c] = static_cast<std::int16_t>(value);
        }
    }
}

// The same with the factor 2^up / q (a change of width over a number of channels): by one
// shift where q is a power of two, as it nearly always is. `clips` is false where q is only
// the number of channels and the width stays: a rounded mean stays within its samples' range.
// The shifts of the usual conversions (8 bits less, the mean of two channels) are constants.
template <typename Wide, std::size_t copies, typename Take>
void mapWith(Take take, std::size_t count, int up, std::int64_t q, bool clips, int target,
             std::int16_t* out) {
    const auto divisor = static_cast<std::uint64_t>(q);
    if (!std::has_single_bit(divisor)) {
        mapEach<std::int64_t, copies, true>(count, take, Quotient{up, q}, target, out);
        return;
    }
    const int shift = up - std::countr_zero(divisor);
    if (shift == 0) {
        mapEach<Wide, copies, false>(count, take, Unchanged<Wide>{}, target, out);
    } else if (shift > 0) {
        const ShiftProduct<Wide> product{static_cast<Wide>(Wide{1} << shift)};
        mapEach<Wide, copies, false>(count, take, product, target, out);
    } else if (!clips && shift == -1) {
        mapEach<Wide, copies, false>(count, take, ShiftQuotient<Wide, 1>{}, target, out);
    } else if (!clips) {
        mapEach<Wide, copies, false>(count, take, ShiftQuotient<Wide>{-shift}, target, out);
    } else if (shift == -8) {
        mapEach<Wide, copies, true>(count, take, ShiftQuotient<Wide, 8>{}, target, out);
    } else {
        mapEach<Wide, copies, true>(count, take, ShiftQuotient<Wide>{-shift}, target, out);
    }
}

// x (within ±32768) rounded to nearest, ties to even, as a 16-bit value. Adding 1.5 x 2^52
// (1.5 x 2^23 to a float) gives a number whose last mantissa bit is worth 1, so the sum is x
// rounded by the processor's default rounding; the low 16 bits of its mantissa are that whole
// number in two's complement, the constant's own low bits being zero. The same as
// std::nearbyint in the default rounding mode, with neither a library call nor a conversion.
template <typename Real>
std::int16_t roundedSample(Real x) {
    using Bits = std::conditional_t<sizeof(Real) == 4, std::uint32_t, std::uint64_t>;
    constexpr Real kRounder = sizeof(Real) == 4 ? Real{12582912.0F} : Real{6755399441055744.0};
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(std::bit_cast<Bits>(x + kRounder)));
}

// Where the one-pass loops below put output sample i: the output's bytes, 16-bit
// little-endian PCM or 8-bit unsigned. On a little-endian machine a 16-bit sample is stored as
// the value's own bytes, which the compiler runs on whole vectors of 16-bit lanes (stored a
// byte at a time, it would take the bytes apart); elsewhere they are put in order first.
struct ToPcm16 {
    std::uint8_t* at;
    void operator()(std::size_t i, std::int16_t value) const {
        const auto bits = static_cast<std::uint16_t>(value);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(at + 2 * i, &bits, sizeof bits);
        } else {
            at[2 * i] = static_cast<std::uint8_t>(bits);
            at[2 * i + 1] = static_cast<std::uint8_t>(bits >> 8);
        }
    }
};
struct ToPcm8 {
    std::uint8_t* at;
    void operator()(std::size_t i, std::int16_t value) const {
        at[i] = static_cast<std::uint8_t>(value + 128);
    }
};

// Floats scaled, clipped and rounded. A float sample scaled by a power of two, its clipping
// and its rounding are exact in float as in double, so one channel of 32-bit floats taken as it
// is runs in float, on twice as many lanes; a mean of channels runs in double.
// `mean`: the samples are means of channels, which may be NaN; a single sample read is never
// NaN (the unpacker reads NaN as 0), nor is its product with the scale.
// `put(i, value)` stores output sample i. `target` must come as a value the compiler cannot
// fold: with the bound known when compiling, gcc 12 makes the two comparisons compares and
// blends rather than the minimum and maximum instructions, at nearly twice the time.
template <typename Real, bool mean = false, typename Take, typename Put>
void mapEachReal(Take take, std::size_t count, int target, Put put) {
    const Real scale = target == 8 ? Real{128} : Real{32768};
    const Real high = scale - 1;
    for (std::size_t i = 0; i < count; ++i) {
        // Clipped before rounding, so that huge values and infinities stay in range; the mean
        // of infinities of both signs is NaN, and silence. Each comparison is written as the
        // processor's minimum and maximum instructions take their operands (the second where
        // either is NaN), so that it becomes one of them rather than a compare and a blend.
        const Real value = take(i) * scale;
        const Real below = value < high ? value : high;
        const Real clipped = below > -scale ? below : -scale;
        const Real scaled = !mean || value == value ? clipped : Real{0};
        put(i, roundedSample(scaled));
    }
}

void pack(SampleCoding coding, std::span<const std::int16_t> values, std::uint8_t* to) {
    const std::int16_t* from = values.data();
    const std::size_t count = values.size();
    switch (coding) {
        case SampleCoding::Unsigned8:
            for (std::size_t i = 0; i < count; ++i) {
                to[i] = static_cast<std::uint8_t>(from[i] + 128);
            }
            break;
        case SampleCoding::Alaw:
            codecs::encodeAlaw(values, std::span(to, count));
            break;
        case SampleCoding::Mulaw:
            codecs::encodeMulaw(values, std::span(to, count));
            break;
        default:
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(to, from, 2 * count);
                break;
            }
            for (std::size_t i = 0; i < count; ++i) {
                const auto value = static_cast<std::uint16_t>(from[i]);
                to[2 * i] = static_cast<std::uint8_t>(value);
                to[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
            }
            break;
    }
}

// 32-bit samples to 16 or 8 bits (`kShift` 16 or 24) at `put`, in one pass from the input
// bytes: the bits below the valid ones cleared (`mask`), then the quotient and its clip of the
// general arithmetic. On a little-endian machine a sample is its bytes as they are, one load
// (put together from four, the compiler would gather the bytes of every lane apart).
template <int kShift, typename Put>
[[gnu::always_inline]] inline void narrow32(const std::uint8_t* from, std::size_t count,
                                            std::uint32_t mask, Put put) {
    constexpr ShiftQuotient<std::int32_t, kShift> quotient{};
    constexpr std::int32_t high = (std::int32_t{1} << (31 - kShift)) - 1;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t raw = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&raw, from + 4 * i, sizeof raw);
        } else {
            raw = formats::loadLe32(std::span(from + 4 * i, 4), 0);
        }
        const std::int32_t value = quotient(static_cast<std::int32_t>(raw & mask));
        put(i, static_cast<std::int16_t>(std::min(value, high)));
    }
}

// A 24-bit sample to 16 bits, from its low byte and its top two bytes: they are its floored
// quotient by 2^8 and the remainder, rounded together as in the general arithmetic (the bits
// below the valid ones cleared by the masks first). The top quotient, 0x7FFF, is the clip and
// stays: rounded up, it would wrap.
struct Narrowed24 {
    std::uint16_t lowMask;
    std::uint16_t highMask;
    std::int16_t operator()(std::uint16_t low, std::uint16_t high) const {
        low = static_cast<std::uint16_t>(low & lowMask);
        high = static_cast<std::uint16_t>(high & highMask);
        const std::uint16_t rounded = roundedQuotient<std::uint16_t>(high, low, 8);
        return static_cast<std::int16_t>(high == 0x7FFF ? high : rounded);
    }
};

// The little-endian 16-bit word at `from`.
std::uint16_t wordAt(const std::uint8_t* from) {
    std::uint16_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, from, sizeof word);
    } else {
        word = static_cast<std::uint16_t>(from[0] | from[1] << 8);
    }
    return word;
}

// 24-bit samples to 16 bits in one pass, in 16-bit lanes: two samples a step from the three
// 16-bit words they fill, which the compiler takes apart on whole vectors (from bytes at a
// stride of three it makes far more shuffles).
[[gnu::always_inline]] inline void narrow24To16(const std::uint8_t* from, std::size_t count,
                                                std::uint32_t mask, ToPcm16 put) {
    const Narrowed24 narrowed{static_cast<std::uint16_t>(mask & 0xFF),
                              static_cast<std::uint16_t>(mask >> 8)};
    const std::size_t pairs = count / 2;
    for (std::size_t i = 0; i < pairs; ++i) {
        const std::uint16_t first = wordAt(from + 6 * i);
        const std::uint16_t middle = wordAt(from + 6 * i + 2);
        const std::uint16_t last = wordAt(from + 6 * i + 4);
        put(2 * i, narrowed(first & 0xFF, static_cast<std::uint16_t>(first >> 8 | middle << 8)));
        put(2 * i + 1, narrowed(middle >> 8, last));
    }
    if (count % 2 != 0) {
        const std::uint8_t* const at = from + 3 * (count - 1);
        put(count - 1, narrowed(at[0], static_cast<std::uint16_t>(at[1] | at[2] << 8)));
    }
}

// `count` samples of the input made the output's (of `target` bits) at `to` in one pass, by
// `narrowing`: inlined into each of the three loops below, which the compiler builds for their
// own vector units. Float samples are read where they lie and mapped as mapReals maps them.
[[gnu::always_inline]] inline void narrowRun(SampleConverter::Narrowing narrowing,
                                             const std::uint8_t* from, std::size_t count,
                                             std::uint32_t mask, int target, std::uint8_t* to) {
    switch (narrowing) {
        case SampleConverter::Narrowing::From24To16:
            narrow24To16(from, count, mask, ToPcm16{to});
            break;
        case SampleConverter::Narrowing::From32To16:
            narrow32<16>(from, count, mask, ToPcm16{to});
            break;
        case SampleConverter::Narrowing::From32To8:
            narrow32<24>(from, count, mask, ToPcm8{to});
            break;
        case SampleConverter::Narrowing::FromFloat32To16:
            mapEachReal<float>([from](std::size_t i) { return realAt<float>(from + 4 * i); }, count,
                               target, ToPcm16{to});
            break;
        case SampleConverter::Narrowing::FromFloat64To16:
            mapEachReal<double>([from](std::size_t i) { return realAt<double>(from + 8 * i); },
                                count, target, ToPcm16{to});
            break;
        case SampleConverter::Narrowing::None:
            break;
    }
}

void narrowBaseline(SampleConverter::Narrowing narrowing, const std::uint8_t* from,
                    std::size_t count, std::uint32_t mask, int target, std::uint8_t* to) {
    narrowRun(narrowing, from, count, mask, target, to);
}

#if defined(__x86_64__)
// Vectors twice as wide as the x86-64 baseline's and, unlike the baseline, a way to gather
// 3-byte samples into vectors.
[[gnu::target("avx2")]] void narrowAvx2(SampleConverter::Narrowing narrowing,
                                        const std::uint8_t* from, std::size_t count,
                                        std::uint32_t mask, int target, std::uint8_t* to) {
    narrowRun(narrowing, from, count, mask, target, to);
}

// Twice as wide again, with byte and word lanes and masks for the ends of a run; a third of
// AVX2's time for 24-bit samples, half for 32-bit. These units bring fused multiply-adds
// along: no loop here adds to a product in the same expression (a float sample's product is
// clipped first), so none can be fused.
[[gnu::target("avx512f,avx512bw,avx512vl")]] void narrowAvx512(SampleConverter::Narrowing narrowing,
                                                               const std::uint8_t* from,
                                                               std::size_t count,
                                                               std::uint32_t mask, int target,
                                                               std::uint8_t* to) {
    narrowRun(narrowing, from, count, mask, target, to);
}
#endif

// The widest form of the loops this processor runs.
ConverterLoop availableLoop() {
#if defined(__x86_64__)
    static const ConverterLoop available = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vl")) {
            return ConverterLoop::Avx512;
        }
        return __builtin_cpu_supports("avx2") ? ConverterLoop::Avx2 : ConverterLoop::Baseline;
    }();
    return available;
#else
    return ConverterLoop::Baseline;
#endif
}

bool isWideCoding(SampleCoding coding) {
    return coding == SampleCoding::Signed24 || coding == SampleCoding::Signed32 ||
           coding == SampleCoding::Float32;
}

// The sum of the input channels behind output channel `c` (one of them unless mixing).
template <typename T>
auto mappedValue(ChannelMap map, const T* in, std::size_t inChannels, std::size_t c) {
    using Sum = std::conditional_t<std::is_floating_point_v<T>, double, std::int64_t>;
    switch (map) {
        case ChannelMap::Keep:
        case ChannelMap::FirstTwo:
            return static_cast<Sum>(in[c]);
        case ChannelMap::Duplicate:
            return static_cast<Sum>(in[0]);
        case ChannelMap::Mean:
            break;
    }
    Sum sum = 0;
    for (std::size_t i = 0; i < inChannels; ++i) {
        sum += in[i];
    }
    return sum;
}

// A wide output sample: the bits of a 32-bit float, or a signed integer of 24 or 32 bits.
using WideSample = std::uint32_t;

// A float of full scale 1.0 as a wide sample: kept as float (beyond 1.0 too), or scaled,
// clipped and rounded to nearest.
WideSample realWide(double value, SampleCoding coding) {
    if (coding == SampleCoding::Float32) {
        return std::bit_cast<std::uint32_t>(static_cast<float>(value));
    }
    const double scale = coding == SampleCoding::Signed24 ? 8388608.0 : 2147483648.0;
    const double clipped = std::clamp(value * scale, -scale, scale - 1);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::nearbyint(clipped)));
}

// The sum of `channels` integer samples of `source` bits as a wide sample: their mean at
// `target` bits (rounded to nearest, ties to even), or as float of full scale 1.0.
WideSample integerWide(std::int64_t sum, std::int64_t channels, int source, int target,
                       SampleCoding coding) {
    if (coding == SampleCoding::Float32) {
        const double value = std::ldexp(static_cast<double>(sum), 1 - source);
        return std::bit_cast<std::uint32_t>(
            static_cast<float>(value / static_cast<double>(channels)));
    }
    const int up = target > source ? target - source : 0;
    const std::int64_t q = (source > target ? std::int64_t{1} << (source - target) : 1) * channels;
    const std::int64_t value = q == 1 ? sum * (std::int64_t{1} << up) : Quotient{up, q}(sum);
    const std::int64_t high = (std::int64_t{1} << (target - 1)) - 1;
    return static_cast<std::uint32_t>(
        static_cast<std::int32_t>(std::clamp(value, -high - 1, high)));
}

void storeWide(SampleCoding coding, WideSample value, std::span<std::uint8_t> bytes,
               std::size_t at) {
    if (coding == SampleCoding::Signed24) {
        formats::storeLe24(bytes, at, value & 0xFFFFFF);
    } else {
        formats::storeLe32(bytes, at, value);
    }
}

// The sum of two adjacent 16-bit values, read as one 32-bit word whose halves are taken apart
// by shifts (the order of the halves does not matter to a sum): the compiler then runs it on
// whole vectors of 32-bit lanes, with no shuffling of 16-bit values to widen them.
std::int32_t pairSum(const std::int16_t* pair) {
    std::uint32_t word = 0;
    std::memcpy(&word, pair, sizeof word);
    return (static_cast<std::int32_t>(word << 16) >> 16) + (static_cast<std::int32_t>(word) >> 16);
}

// The sum of two adjacent samples of up to 24 bits.
std::int32_t pairSum(const std::int32_t* pair) {
    return pair[0] + pair[1];
}

// The output bytes of `count` one-byte samples from the table of all 256, `width` bytes each.
// The width is a constant of each loop, so that the copy of a sample is one move rather than
// a call; the table comes through a local pointer, since a store through `to` may alias
// anything and the loop would otherwise load the vector's data pointer again for every sample.
template <std::size_t width>
void lookUp(const std::uint8_t* table, const std::uint8_t* from, std::size_t count,
            std::uint8_t* to) {
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(to + width * i, table + width * from[i], width);
    }
}

// The one-pass narrowing of `input` to `output` samples, their channels mapped by `map`.
SampleConverter::Narrowing narrowingFor(SampleCoding input, SampleCoding output, ChannelMap map,
                                        bool vectors) {
    using enum SampleConverter::Narrowing;
    if (map != ChannelMap::Keep) {
        return None;
    }
    if (input == SampleCoding::Signed24 && output == SampleCoding::Signed16 && vectors) {
        return From24To16;
    }
    if (input == SampleCoding::Signed32 && output == SampleCoding::Signed16) {
        return From32To16;
    }
    if (input == SampleCoding::Signed32 && output == SampleCoding::Unsigned8) {
        return From32To8;
    }
    if (input == SampleCoding::Float32 && output == SampleCoding::Signed16) {
        return FromFloat32To16;
    }
    if (input == SampleCoding::Float64 && output == SampleCoding::Signed16) {
        return FromFloat64To16;
    }
    return None;
}

}  // namespace

const char* loopName(ConverterLoop loop) {
    switch (loop) {
        case ConverterLoop::Baseline:
            return "Baseline";
        case ConverterLoop::Avx2:
            return "Avx2";
        case ConverterLoop::Avx512:
            break;
    }
    return "Avx512";
}

ChannelMap channelMapFor(std::uint16_t inputChannels, std::uint16_t outputChannels) {
    if (inputChannels == outputChannels) {
        return ChannelMap::Keep;
    }
    if (outputChannels == 1) {
        return ChannelMap::Mean;
    }
    if (inputChannels == 1) {
        return ChannelMap::Duplicate;
    }
    return ChannelMap::FirstTwo;
}

SampleConverter::SampleConverter(const StreamFormat& input, const StreamFormat& output,
                                 ConverterLoop loop)
    : SampleConverter(input, output, loop, true) {}

SampleConverter::SampleConverter(const StreamFormat& input, const StreamFormat& output,
                                 ConverterLoop loop, bool withTable)
    : input_(input), output_(output), map_(channelMapFor(input.channels, output.channels)) {
    const int bits = static_cast<int>(bytesPerSample(input.coding) * 8);
    const bool fullWidth = isFloatCoding(input.coding) || input.validBits == 0 ||
                           input.validBits >= bits || input.coding == SampleCoding::Alaw ||
                           input.coding == SampleCoding::Mulaw;
    copy_ = input.coding == output.coding && map_ == ChannelMap::Keep && fullWidth;
    loop_ = std::min(loop, availableLoop());
    narrowing_ = narrowingFor(input.coding, output.coding, map_, loop_ != ConverterLoop::Baseline);
    validMask_ = validBitsMask(input);
    // 8-bit PCM to 16-bit is a product on whole vectors, faster than a look-up per sample.
    const bool product =
        input.coding == SampleCoding::Unsigned8 && output.coding == SampleCoding::Signed16;
    if (withTable && !copy_ && !product && map_ == ChannelMap::Keep &&
        bytesPerSample(input.coding) == 1) {
        StreamFormat monoIn = input;
        monoIn.channels = 1;
        StreamFormat monoOut = output;
        monoOut.channels = 1;
        SampleConverter single(monoIn, monoOut, loop, false);
        std::vector<std::uint8_t> ramp(256);
        for (std::size_t i = 0; i < ramp.size(); ++i) {
            ramp[i] = static_cast<std::uint8_t>(i);
        }
        tableWidth_ = bytesPerSample(output.coding);
        table_.resize(ramp.size() * tableWidth_);
        single.convertPiece(ramp.data(), ramp.size(), table_.data());
    }
}

void SampleConverter::convert(std::span<const std::uint8_t> frames,
                              std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + frames.size() / input_.frameSize() * output_.frameSize());
    convert(frames, std::span(out).subspan(start));
}

std::size_t SampleConverter::convert(std::span<const std::uint8_t> frames,
                                     std::span<std::uint8_t> to) {
    const std::size_t inFrame = input_.frameSize();
    const std::size_t frameCount = frames.size() / inFrame;
    frames = frames.first(frameCount * inFrame);
    const std::size_t outFrame = output_.frameSize();
    if (copy_) {
        std::copy(frames.begin(), frames.end(), to.begin());
        return frames.size();
    }
    if (!table_.empty()) {
        const std::uint8_t* const from = frames.data();
        switch (tableWidth_) {
            case 1:
                lookUp<1>(table_.data(), from, frames.size(), to.data());
                break;
            case 2:
                lookUp<2>(table_.data(), from, frames.size(), to.data());
                break;
            case 3:
                lookUp<3>(table_.data(), from, frames.size(), to.data());
                break;
            default:
                lookUp<4>(table_.data(), from, frames.size(), to.data());
                break;
        }
        return frameCount * outFrame;
    }
    if (narrowing_ != Narrowing::None) {
        const std::size_t samples = frameCount * input_.channels;
        // The output's width as a value, not a constant of the narrowing (see mapEachReal).
        const int target = output_.coding == SampleCoding::Unsigned8 ? 8 : 16;
#if defined(__x86_64__)
        if (loop_ == ConverterLoop::Avx512) {
            narrowAvx512(narrowing_, frames.data(), samples, validMask_, target, to.data());
            return frameCount * outFrame;
        }
        if (loop_ == ConverterLoop::Avx2) {
            narrowAvx2(narrowing_, frames.data(), samples, validMask_, target, to.data());
            return frameCount * outFrame;
        }
#endif
        narrowBaseline(narrowing_, frames.data(), samples, validMask_, target, to.data());
        return frameCount * outFrame;
    }
    for (std::size_t at = 0; at < frameCount; at += kPieceFrames) {
        const std::size_t now = std::min(kPieceFrames, frameCount - at);
        convertPiece(frames.data() + at * inFrame, now, to.data() + at * outFrame);
    }
    return frameCount * outFrame;
}

void SampleConverter::convertPiece(const std::uint8_t* from, std::size_t frameCount,
                                   std::uint8_t* to) {
    const std::size_t samples = frameCount * input_.channels;
    const std::span<const std::uint8_t> bytes(from, frameCount * input_.frameSize());
    const bool wide = isWideCoding(output_.coding);
    const bool narrow = !wide && !isFloatCoding(input_.coding) && unpackedBits(input_.coding) <= 16;
    // Float samples are read where they lie, in the loop that maps them, unless they are mixed
    // (where each is read once for all the channels that mix it) or made wide.
    const bool inPlace = !wide && isFloatCoding(input_.coding) && map_ != ChannelMap::Mean;
    if (inPlace) {
        // Read in the loop below.
    } else if (isFloatCoding(input_.coding)) {
        reals_.resize(samples);
        unpackReals(input_.coding, bytes, reals_);
    } else if (narrow) {
        narrowIntegers_.resize(samples);
        unpackIntegers(input_, bytes, narrowIntegers_);
    } else {
        integers_.resize(samples);
        unpackIntegers(input_, bytes, integers_);
    }
    if (wide) {
        convertWide(frameCount, to);
        return;
    }
    // Samples of the output's width, their channels kept, are mapped to themselves: they are
    // packed as they were unpacked (16-bit samples to A-law or mu-law).
    const int target = output_.coding == SampleCoding::Unsigned8 ? 8 : 16;
    if (narrow && map_ == ChannelMap::Keep && unpackedBits(input_.coding) == target) {
        pack(output_.coding, narrowIntegers_, to);
        return;
    }
    mapped_.resize(frameCount * output_.channels);
    if (inPlace && input_.coding == SampleCoding::Float32) {
        mapReals([from](std::size_t i) { return realAt<float>(from + 4 * i); }, frameCount);
    } else if (inPlace) {
        mapReals([from](std::size_t i) { return realAt<double>(from + 8 * i); }, frameCount);
    } else if (isFloatCoding(input_.coding)) {
        const double* in = reals_.data();
        mapReals([in](std::size_t i) { return in[i]; }, frameCount);
    } else if (narrow) {
        mapIntegers(narrowIntegers_.data(), frameCount);
    } else {
        mapIntegers(integers_.data(), frameCount);
    }
    pack(output_.coding, mapped_, to);
}

void SampleConverter::convertWide(std::size_t frameCount, std::uint8_t* to) {
    const std::size_t in = input_.channels;
    const std::size_t outChannels = output_.channels;
    const bool real = isFloatCoding(input_.coding);
    const std::size_t width = bytesPerSample(output_.coding);
    const std::span<std::uint8_t> bytes(to, frameCount * outChannels * width);
    const int source = real ? 0 : unpackedBits(input_.coding);
    const int target = static_cast<int>(width * 8);
    const std::int64_t channels = map_ == ChannelMap::Mean ? static_cast<std::int64_t>(in) : 1;
    for (std::size_t f = 0; f < frameCount; ++f) {
        for (std::size_t c = 0; c < outChannels; ++c) {
            const std::size_t at = (f * outChannels + c) * width;
            if (real) {
                const double value = mappedValue(map_, reals_.data() + f * in, in, c) /
                                     static_cast<double>(channels);
                storeWide(output_.coding, realWide(value, output_.coding), bytes, at);
            } else {
                const std::int64_t sum = mappedValue(map_, integers_.data() + f * in, in, c);
                storeWide(output_.coding,
                          integerWide(sum, channels, source, target, output_.coding), bytes, at);
            }
        }
    }
}

template <typename In>
void SampleConverter::mapIntegers(const In* in, std::size_t frameCount) {
    const std::size_t channels = input_.channels;
    const int source = unpackedBits(input_.coding);
    const int target = output_.coding == SampleCoding::Unsigned8 ? 8 : 16;
    const int up = target > source ? target - source : 0;
    const std::int64_t down = source > target ? std::int64_t{1} << (source - target) : 1;
    const bool clips = up != 0 || down != 1;
    std::int16_t* out = mapped_.data();
    // Single samples, and sums of two of up to 24 bits, fit in 32 bits; single samples of up
    // to 16 bits, scaled, rounded and clipped to 8 or 16, in 16.
    const bool single = map_ != ChannelMap::Mean;
    const bool narrow = single || (channels == 2 && source <= 24);
    const auto run = [&]<std::size_t copies>(auto take, std::size_t count, std::int64_t q) {
        if (single && sizeof(In) == 2) {
            mapWith<std::int16_t, copies>(take, count, up, q, clips, target, out);
        } else if (narrow) {
            mapWith<std::int32_t, copies>(take, count, up, q, clips, target, out);
        } else {
            mapWith<std::int64_t, copies>(take, count, up, q, clips, target, out);
        }
    };
    const auto one = [in](std::size_t i) { return in[i]; };
    switch (map_) {
        case ChannelMap::Keep:
            run.template operator()<1>(one, frameCount * channels, down);
            break;
        case ChannelMap::FirstTwo:
            run.template operator()<1>(
                [in, channels](std::size_t i) { return in[(i >> 1) * channels + (i & 1)]; },
                frameCount * 2, down);
            break;
        case ChannelMap::Duplicate:
            run.template operator()<2>(one, frameCount, down);
            break;
        case ChannelMap::Mean:
            if (channels == 2 && narrow) {
                run.template operator()<1>([in](std::size_t i) { return pairSum(in + 2 * i); },
                                           frameCount, 2 * down);
            } else {
                const auto sum = [in, channels](std::size_t i) {
                    std::int64_t total = 0;
                    for (std::size_t c = 0; c < channels; ++c) {
                        total += in[i * channels + c];
                    }
                    return total;
                };
                run.template operator()<1>(sum, frameCount,
                                           static_cast<std::int64_t>(channels) * down);
            }
            break;
    }
}

template <typename At>
void SampleConverter::mapReals(At at, std::size_t frameCount) {
    // A float sample is mapped in float; a double, and a mean of floats, in double.
    using Real = decltype(at(0));
    const std::size_t channels = input_.channels;
    const int target = output_.coding == SampleCoding::Unsigned8 ? 8 : 16;
    const auto out = [values = mapped_.data()](std::size_t i, std::int16_t value) {
        values[i] = value;
    };
    switch (map_) {
        case ChannelMap::Keep:
            mapEachReal<Real>(at, frameCount * channels, target, out);
            break;
        case ChannelMap::FirstTwo:
            mapEachReal<Real>(
                [at, channels](std::size_t i) { return at((i >> 1) * channels + (i & 1)); },
                frameCount * 2, target, out);
            break;
        case ChannelMap::Duplicate:
            mapEachReal<Real>([at](std::size_t i) { return at(i >> 1); }, frameCount * 2, target,
                              out);
            break;
        case ChannelMap::Mean:
            mapEachReal<double, true>(
                [at, channels](std::size_t i) {
                    double value = 0;
                    for (std::size_t c = 0; c < channels; ++c) {
                        value += at(i * channels + c);
                    }
                    return value / static_cast<double>(channels);
                },
                frameCount, target, out);
            break;
    }
}

}  // namespace sonconv
