#include "sonconv/convert/sample_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <tuple>

#include "codecs/g711.h"
#include "formats/bytes.h"

namespace sonconv {
namespace {

StreamFormat formatOf(SampleCoding coding, std::uint16_t channels) {
    StreamFormat format;
    format.rate = 8000;
    format.channels = channels;
    format.coding = coding;
    format.validBits = static_cast<std::uint16_t>(bytesPerSample(coding) * 8);
    return format;
}

// Every value of the input coding, as samples of one channel.
std::vector<std::uint8_t> everyValue(SampleCoding coding) {
    std::vector<std::uint8_t> bytes;
    if (bytesPerSample(coding) == 1) {
        for (int v = 0; v < 256; ++v) {
            bytes.push_back(static_cast<std::uint8_t>(v));
        }
    } else {
        for (int v = -32768; v < 32768; ++v) {
            bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        }
    }
    return bytes;
}

// Each sample twice: a stereo frame whose mean is the sample.
std::vector<std::uint8_t> doubled(const std::vector<std::uint8_t>& mono, std::size_t width) {
    std::vector<std::uint8_t> stereo;
    for (std::size_t i = 0; i < mono.size(); i += width) {
        stereo.insert(stereo.end(), mono.begin() + static_cast<long>(i),
                      mono.begin() + static_cast<long>(i + width));
        stereo.insert(stereo.end(), mono.begin() + static_cast<long>(i),
                      mono.begin() + static_cast<long>(i + width));
    }
    return stereo;
}

// The shortcuts for one channel mapped to one (a table of the 256 values of a one-byte coding,
// the one-pass 16 to 8 bits) give what the general arithmetic gives for the same values, which
// the mean of two equal channels goes through.
TEST(SampleConverter, ShortcutsEqualTheGeneralArithmeticForEveryValue) {
    const SampleCoding inputs[] = {SampleCoding::Unsigned8, SampleCoding::Alaw, SampleCoding::Mulaw,
                                   SampleCoding::Signed16};
    const SampleCoding outputs[] = {SampleCoding::Unsigned8, SampleCoding::Signed16,
                                    SampleCoding::Alaw, SampleCoding::Mulaw};
    for (const SampleCoding in : inputs) {
        for (const SampleCoding out : outputs) {
            SCOPED_TRACE(std::string(sampleCodingName(in)) + " to " + sampleCodingName(out));
            if (in == out) {
                // Kept as bytes: G.711's negative zero stays what it is.
                EXPECT_TRUE(SampleConverter(formatOf(in, 1), formatOf(out, 1)).copies());
                continue;
            }
            const auto mono = everyValue(in);
            SampleConverter direct(formatOf(in, 1), formatOf(out, 1));
            SampleConverter general(formatOf(in, 2), formatOf(out, 1));
            std::vector<std::uint8_t> a;
            std::vector<std::uint8_t> b;
            direct.convert(mono, a);
            general.convert(doubled(mono, bytesPerSample(in)), b);
            EXPECT_EQ(a, b);
            EXPECT_FALSE(direct.copies());
        }
    }
}

// One channel of 32-bit floats is scaled, clipped and rounded in float, of 64-bit floats in
// double, either straight into the output's bytes (on the baseline's vectors or AVX2's) or
// through 16-bit values; the mean of two in double, through the general arithmetic. Over a
// large sample of bit patterns (every exponent, NaNs and infinities among them) and the values
// around each rounding step, both give the same bytes.
class FloatLanes
    : public ::testing::TestWithParam<std::tuple<SampleCoding, SampleCoding, ConverterLoop>> {};

template <typename Real, typename Bits>
std::vector<std::uint8_t> floatSample() {
    std::vector<Real> values;
    std::uint64_t state = 88172645463325252u;
    for (int i = 0; i < (1 << 20); ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        values.push_back(std::bit_cast<Real>(static_cast<Bits>(state)));
    }
    for (int step = -32770; step <= 32770; ++step) {
        const Real at = static_cast<Real>(step) / Real{32768};
        for (const Real near : {std::nextafter(at, Real{-2}), at, std::nextafter(at, Real{2}),
                                at + Real{0.5} / Real{32768}, at + Real{0.5} / Real{128}}) {
            values.push_back(near);
            values.push_back(-near);
        }
    }
    std::vector<std::uint8_t> bytes(values.size() * sizeof(Real));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

TEST_P(FloatLanes, EqualTheDoubleArithmetic) {
    const auto [in, out, loop] = GetParam();
    const auto mono = in == SampleCoding::Float32 ? floatSample<float, std::uint32_t>()
                                                  : floatSample<double, std::uint64_t>();
    const std::size_t width = bytesPerSample(in);
    SampleConverter direct(formatOf(in, 1), formatOf(out, 1), loop);
    SampleConverter general(formatOf(in, 2), formatOf(out, 1), loop);
    std::vector<std::uint8_t> a;
    std::vector<std::uint8_t> b;
    direct.convert(mono, a);
    general.convert(doubled(mono, width), b);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::size_t sample = i / bytesPerSample(out) * width;
        double value = 0;
        if (in == SampleCoding::Float32) {
            float f = 0;
            std::memcpy(&f, mono.data() + sample, sizeof f);
            value = f;
        } else {
            std::memcpy(&value, mono.data() + sample, sizeof value);
        }
        ASSERT_EQ(a[i], b[i]) << "value " << value;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codings, FloatLanes,
    ::testing::Combine(::testing::Values(SampleCoding::Float32, SampleCoding::Float64),
                       ::testing::Values(SampleCoding::Signed16, SampleCoding::Unsigned8),
                       ::testing::Values(ConverterLoop::Baseline, ConverterLoop::Avx2,
                                         ConverterLoop::Avx512)),
    [](const auto& param) {
        return std::string(std::get<0>(param.param) == SampleCoding::Float32 ? "F32" : "F64") +
               "To" + (std::get<1>(param.param) == SampleCoding::Signed16 ? "16" : "8") +
               loopName(std::get<2>(param.param));
    });

// 24-bit samples are read four bytes at a time but for the last, which may end the memory it
// lies in: a heap block of exactly the samples (as the address sanitizer checks) converts
// whole.
TEST(SampleConverter, TwentyFourBitSamplesEndingTheirMemory) {
    for (std::size_t count = 1; count <= 5; ++count) {
        SCOPED_TRACE(count);
        std::vector<std::uint8_t> built;
        for (std::size_t i = 0; i < count; ++i) {
            // The 16-bit value 0x8001 + 0x1111 i, and 0x80 below it, a tie kept even.
            const auto value = static_cast<std::uint16_t>(0x8001 + 0x1111 * i);
            built.push_back(0x80);
            built.push_back(static_cast<std::uint8_t>(value & 0xFF));
            built.push_back(static_cast<std::uint8_t>(value >> 8));
        }
        const std::vector<std::uint8_t> bytes(built.begin(), built.end());
        SampleConverter converter(formatOf(SampleCoding::Signed24, 1),
                                  formatOf(SampleCoding::Signed16, 1));
        std::vector<std::uint8_t> out;
        converter.convert(bytes, out);
        ASSERT_EQ(out.size(), 2 * count);
        for (std::size_t i = 0; i < count; ++i) {
            const auto value = static_cast<std::uint16_t>(0x8001 + 0x1111 * i);
            const auto even = static_cast<std::uint16_t>(value + (value & 1));
            EXPECT_EQ(out[2 * i] | out[2 * i + 1] << 8, even) << i;
        }
    }
}

// 24-bit and 32-bit samples whose channels stay are narrowed in one pass from byte to byte,
// on the baseline's vectors or AVX2's; the mean of two equal channels goes through the general
// arithmetic (unpacked, mapped, packed). Both give the same bytes for every 24-bit value, and
// for a large random sample of 32-bit ones with every 16-bit (or 8-bit) top and the remainders
// around each tie and the clip; with bits below the valid ones, which are cleared first. The
// one-pass input comes in runs of sizes around the vector widths and the piece of the general
// path, each in a heap block of its own that it ends (as the address sanitizer checks).
struct NarrowCase {
    const char* name;
    SampleCoding in;
    SampleCoding out;
    std::uint16_t validBits;
    bool everyValue;  // every 24-bit value rather than the sample
};

class OnePassNarrowing : public ::testing::TestWithParam<std::tuple<NarrowCase, ConverterLoop>> {};

// Samples of `width` bytes: every value of 24 bits, or a sample of 32-bit ones.
std::vector<std::uint8_t> narrowingInput(std::size_t width, bool everyValue) {
    std::vector<std::uint32_t> values;
    if (everyValue) {
        for (std::uint32_t v = 0; v < (1u << 24); ++v) {
            values.push_back(v);
        }
    } else {
        // Below the kept 16 (or 8) bits: zero, one, the tie and its neighbours, all ones.
        const std::uint32_t shift = width == 4 ? 16 : 8;
        const std::uint32_t half = 1u << (shift - 1);
        const std::uint32_t rests[] = {0, 1, half - 1, half, half + 1, (1u << shift) - 1};
        for (std::uint32_t top = 0; top < (1u << (8 * width - shift)); ++top) {
            for (const std::uint32_t rest : rests) {
                values.push_back(top << shift | rest);
            }
        }
        for (const std::uint32_t rest : {0x0u, 0x7FFFu, 0x800000u, 0x800001u, 0xFFFFFFu}) {
            for (const std::uint32_t top : {0x00u, 0x01u, 0x7Eu, 0x7Fu, 0x80u, 0x81u, 0xFFu}) {
                values.push_back(top << 24 | rest);
            }
        }
        std::uint32_t state = 88172645u;
        for (int i = 0; i < (1 << 20); ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            values.push_back(state);
        }
    }
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t v : values) {
        for (std::size_t b = 0; b < width; ++b) {
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
        }
    }
    return bytes;
}

TEST_P(OnePassNarrowing, EqualsTheGeneralArithmetic) {
    const auto& [c, loop] = GetParam();
    const std::size_t width = bytesPerSample(c.in);
    const auto mono = narrowingInput(width, c.everyValue);
    StreamFormat monoIn = formatOf(c.in, 1);
    monoIn.validBits = c.validBits;
    StreamFormat stereoIn = formatOf(c.in, 2);
    stereoIn.validBits = c.validBits;
    std::vector<std::uint8_t> expected;
    SampleConverter(stereoIn, formatOf(c.out, 1), loop).convert(doubled(mono, width), expected);

    SampleConverter direct(monoIn, formatOf(c.out, 1), loop);
    const std::size_t runs[] = {1,  2,  3,  5,  7,  8,  15,   16,   17,
                                31, 32, 33, 63, 64, 65, 4095, 4096, 4097};
    std::vector<std::uint8_t> got;
    std::size_t at = 0;
    for (std::size_t n = 0; at < mono.size(); ++n) {
        const std::size_t bytes = std::min(runs[n % std::size(runs)] * width, mono.size() - at);
        const std::vector<std::uint8_t> run(mono.begin() + static_cast<long>(at),
                                            mono.begin() + static_cast<long>(at + bytes));
        direct.convert(run, got);
        at += bytes;
    }
    ASSERT_EQ(got.size(), expected.size());
    const std::size_t outWidth = bytesPerSample(c.out);
    for (std::size_t i = 0; i < got.size(); ++i) {
        const std::size_t sample = i / outWidth * width;
        std::uint32_t value = 0;
        for (std::size_t b = 0; b < width; ++b) {
            value |= std::uint32_t{mono[sample + b]} << (8 * b);
        }
        ASSERT_EQ(got[i], expected[i]) << "sample 0x" << std::hex << value;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codings, OnePassNarrowing,
    ::testing::Combine(
        ::testing::Values(
            NarrowCase{"S24To16", SampleCoding::Signed24, SampleCoding::Signed16, 24, true},
            NarrowCase{"S24Valid20To16", SampleCoding::Signed24, SampleCoding::Signed16, 20, true},
            NarrowCase{"S24Valid12To16", SampleCoding::Signed24, SampleCoding::Signed16, 12, false},
            NarrowCase{"S32To16", SampleCoding::Signed32, SampleCoding::Signed16, 32, false},
            NarrowCase{"S32Valid20To16", SampleCoding::Signed32, SampleCoding::Signed16, 20, false},
            NarrowCase{"S32To8", SampleCoding::Signed32, SampleCoding::Unsigned8, 32, false},
            NarrowCase{"S32Valid12To8", SampleCoding::Signed32, SampleCoding::Unsigned8, 12,
                       false}),
        ::testing::Values(ConverterLoop::Baseline, ConverterLoop::Avx2, ConverterLoop::Avx512)),
    [](const auto& param) {
        return std::string(std::get<0>(param.param).name) + loopName(std::get<1>(param.param));
    });

TEST(SampleConverter, PartialFramesAreLeftOut) {
    SampleConverter converter(formatOf(SampleCoding::Signed16, 2),
                              formatOf(SampleCoding::Unsigned8, 2));
    std::vector<std::uint8_t> out;
    converter.convert(std::vector<std::uint8_t>(7, 0), out);
    EXPECT_EQ(out.size(), 2u);
}

// The rule, modelled apart from the converter: the mean of the channels (or the first two, or
// the one channel twice), times 2^(output width - input width), rounded to nearest with ties
// to even, clipped to the output's width; floats x 128 or x 32768, clipped, rounded, NaN as 0.
struct Case {
    const char* name;
    SampleCoding in;
    std::uint16_t inChannels;
    SampleCoding out;
    std::uint16_t outChannels;
    std::uint16_t validBits = 0;  // 0: the coding's full width
};

class ConversionRule : public ::testing::TestWithParam<Case> {};

int widthOf(SampleCoding coding) {
    switch (coding) {
        case SampleCoding::Unsigned8:
            return 8;
        case SampleCoding::Signed24:
            return 24;
        case SampleCoding::Signed32:
            return 32;
        default:
            return 16;
    }
}

// Sample values of one input sample: the extremes, values on the rounding ties, and a
// pseudo-random rest.
long double modelValue(SampleCoding coding, std::span<const std::uint8_t> bytes,
                       std::uint16_t validBits) {
    std::int64_t v = 0;
    switch (coding) {
        case SampleCoding::Unsigned8:
            v = bytes[0] - 128;
            break;
        case SampleCoding::Signed16:
            v = static_cast<std::int16_t>(bytes[0] | bytes[1] << 8);
            break;
        case SampleCoding::Signed24:
            v = (bytes[0] | bytes[1] << 8 | bytes[2] << 16) -
                ((bytes[2] & 0x80) != 0 ? 1 << 24 : 0);
            break;
        case SampleCoding::Signed32:
            v = static_cast<std::int32_t>(formats::loadLe32(bytes, 0));
            break;
        case SampleCoding::Alaw:
            return codecs::decodeAlaw(bytes[0]);
        case SampleCoding::Mulaw:
            return codecs::decodeMulaw(bytes[0]);
        case SampleCoding::Float32: {
            float f = 0;
            std::memcpy(&f, bytes.data(), 4);
            return std::isnan(f) ? 0 : f;
        }
        case SampleCoding::Float64: {
            double d = 0;
            std::memcpy(&d, bytes.data(), 8);
            return std::isnan(d) ? 0 : d;
        }
    }
    const int width = widthOf(coding);
    if (validBits > 0 && validBits < width) {
        const std::int64_t step = std::int64_t{1} << (width - validBits);
        v = (v >= 0 ? v / step : -((-v + step - 1) / step)) * step;
    }
    return static_cast<long double>(v);
}

std::vector<std::uint8_t> modelConversion(const Case& c, std::span<const std::uint8_t> frames) {
    const std::size_t size = bytesPerSample(c.in);
    const std::size_t frameCount = frames.size() / (size * c.inChannels);
    const int target = c.out == SampleCoding::Unsigned8 ? 8 : 16;
    const bool real = c.in == SampleCoding::Float32 || c.in == SampleCoding::Float64;
    const long double scale =
        real ? std::ldexp(1.0L, target - 1) : std::ldexp(1.0L, target - widthOf(c.in));
    const long double high = std::ldexp(1.0L, target - 1) - 1;
    std::vector<std::uint8_t> out;
    for (std::size_t f = 0; f < frameCount; ++f) {
        std::vector<long double> values;
        for (std::size_t ch = 0; ch < c.inChannels; ++ch) {
            values.push_back(modelValue(c.in, frames.subspan((f * c.inChannels + ch) * size, size),
                                        c.validBits));
        }
        for (std::size_t ch = 0; ch < c.outChannels; ++ch) {
            long double v = 0;
            if (c.outChannels == 1 && c.inChannels > 1) {
                for (const long double x : values) {
                    v += x;
                }
                v /= c.inChannels;
            } else {
                v = values[c.inChannels == 1 ? 0 : ch];
            }
            v *= scale;
            if (std::isnan(v)) {
                v = 0;  // the mean of infinities of both signs
            }
            v = real ? std::nearbyint(std::clamp(v, -high - 1, high))
                     : std::clamp(std::nearbyint(v), -high - 1, high);
            const auto sample = static_cast<std::int16_t>(v);
            switch (c.out) {
                case SampleCoding::Unsigned8:
                    out.push_back(static_cast<std::uint8_t>(sample + 128));
                    break;
                case SampleCoding::Alaw:
                    out.push_back(codecs::encodeAlaw(sample));
                    break;
                case SampleCoding::Mulaw:
                    out.push_back(codecs::encodeMulaw(sample));
                    break;
                default:
                    out.push_back(static_cast<std::uint8_t>(sample & 0xFF));
                    out.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xFF));
                    break;
            }
        }
    }
    return out;
}

// Frames of every kind of value: the extremes and the ties of the rounding (low bytes of 0x80
// and 0x7F, sums of odd and even), then pseudo-random bytes, more than one piece of the
// converter's work in all.
std::vector<std::uint8_t> inputFor(const Case& c) {
    const std::size_t size = bytesPerSample(c.in);
    const std::size_t frameBytes = size * c.inChannels;
    std::vector<std::uint8_t> bytes;
    const bool real = c.in == SampleCoding::Float32 || c.in == SampleCoding::Float64;
    if (real) {
        const double specials[] = {0.0,
                                   1.0,
                                   -1.0,
                                   2.0,
                                   -1e300,
                                   std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN(),
                                   0.5 / 32768,
                                   1.5 / 32768,
                                   -0.5 / 32768,
                                   0.5 / 128,
                                   -2.5 / 128,
                                   32767.5 / 32768};
        for (const double a : specials) {
            for (std::size_t ch = 0; ch < c.inChannels; ++ch) {
                const double value = ch == 0 ? a : -a / 3;
                if (c.in == SampleCoding::Float32) {
                    const auto f = static_cast<float>(value);
                    bytes.resize(bytes.size() + 4);
                    std::memcpy(bytes.data() + bytes.size() - 4, &f, 4);
                } else {
                    bytes.resize(bytes.size() + 8);
                    std::memcpy(bytes.data() + bytes.size() - 8, &value, 8);
                }
            }
        }
    } else {
        const std::uint8_t fills[] = {0x00, 0xFF, 0x7F, 0x80, 0x01};
        for (const std::uint8_t low : fills) {
            for (const std::uint8_t top : fills) {
                for (std::size_t i = 0; i < frameBytes; ++i) {
                    bytes.push_back(i % size == size - 1 ? top : low);
                }
                // A tie of 24 and 32 bits made 16: the half in the byte below the kept two.
                for (std::size_t i = 0; size > 2 && i < frameBytes; ++i) {
                    const std::size_t at = i % size;
                    bytes.push_back(at == size - 3 ? 0x80 : at < size - 3 ? 0 : top);
                }
            }
        }
    }
    std::uint32_t state = 12345;
    while (bytes.size() < 5000 * frameBytes) {
        state = state * 1664525u + 1013904223u;
        const auto byte = static_cast<std::uint8_t>(state >> 24);
        // Random floats are mostly huge or tiny; bytes of small ones stand in.
        bytes.push_back(real && bytes.size() % size == size - 1 ? (byte & 0xBF) : byte);
    }
    bytes.resize(bytes.size() / frameBytes * frameBytes);
    return bytes;
}

TEST_P(ConversionRule, EverySampleAsTheRuleSays) {
    const Case& c = GetParam();
    StreamFormat in = formatOf(c.in, c.inChannels);
    if (c.validBits != 0) {
        in.validBits = c.validBits;
    }
    const auto frames = inputFor(c);
    SampleConverter converter(in, formatOf(c.out, c.outChannels));
    std::vector<std::uint8_t> got;
    converter.convert(frames, got);
    const auto expected = modelConversion(c, frames);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], expected[i]) << "output byte " << i;
    }
}

using C = SampleCoding;
INSTANTIATE_TEST_SUITE_P(
    Maps, ConversionRule,
    ::testing::Values(Case{"S16StereoToMono", C::Signed16, 2, C::Signed16, 1},
                      Case{"S16StereoToMono8", C::Signed16, 2, C::Unsigned8, 1},
                      Case{"S16To8", C::Signed16, 2, C::Unsigned8, 2},
                      Case{"S16MonoToStereo", C::Signed16, 1, C::Signed16, 2},
                      Case{"S16MonoToStereo8", C::Signed16, 1, C::Unsigned8, 2},
                      Case{"S16ThreeToMono", C::Signed16, 3, C::Signed16, 1},
                      Case{"S16FourToMono", C::Signed16, 4, C::Signed16, 1},
                      Case{"S16ThreeToStereo", C::Signed16, 3, C::Signed16, 2},
                      Case{"S16Valid12ToMono", C::Signed16, 2, C::Signed16, 1, 12},
                      Case{"S16ToAlaw", C::Signed16, 2, C::Alaw, 2},
                      Case{"S16ToMulawMono", C::Signed16, 2, C::Mulaw, 1},
                      Case{"S24To16", C::Signed24, 2, C::Signed16, 2},
                      Case{"S24ToMono8", C::Signed24, 2, C::Unsigned8, 1},
                      Case{"S32To16", C::Signed32, 2, C::Signed16, 2},
                      Case{"S32ToMono", C::Signed32, 2, C::Signed16, 1},
                      Case{"S32Valid20ToMono", C::Signed32, 2, C::Signed16, 1, 20},
                      Case{"U8StereoToMono16", C::Unsigned8, 2, C::Signed16, 1},
                      Case{"U8MonoToStereo16", C::Unsigned8, 1, C::Signed16, 2},
                      Case{"U8ThreeToMono16", C::Unsigned8, 3, C::Signed16, 1},
                      Case{"AlawStereoToMono", C::Alaw, 2, C::Signed16, 1},
                      Case{"F32To16", C::Float32, 2, C::Signed16, 2},
                      Case{"F32To8", C::Float32, 1, C::Unsigned8, 1},
                      Case{"F32MonoToStereo8", C::Float32, 1, C::Unsigned8, 2},
                      Case{"F32FourToStereo", C::Float32, 4, C::Signed16, 2},
                      Case{"S24MonoTo16", C::Signed24, 1, C::Signed16, 1},
                      Case{"U8To16", C::Unsigned8, 2, C::Signed16, 2},
                      Case{"F32StereoToMono8", C::Float32, 2, C::Unsigned8, 1},
                      Case{"F64MonoToStereo", C::Float64, 1, C::Signed16, 2},
                      Case{"F64ThreeToMono", C::Float64, 3, C::Signed16, 1},
                      Case{"S24Valid18To16", C::Signed24, 2, C::Signed16, 2, 18},
                      Case{"S32Valid20To16", C::Signed32, 2, C::Signed16, 2, 20},
                      Case{"S32To8", C::Signed32, 2, C::Unsigned8, 2},
                      Case{"S32Valid12To8", C::Signed32, 1, C::Unsigned8, 1, 12},
                      Case{"F64To16", C::Float64, 2, C::Signed16, 2}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace sonconv
