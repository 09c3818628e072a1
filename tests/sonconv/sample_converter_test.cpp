#include "sonconv/convert/sample_converter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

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

// One channel of 32-bit floats is scaled, clipped and rounded in float, the mean of two in
// double: over a large sample of bit patterns (every exponent, NaNs and infinities among them)
// and the values around each rounding step, both give the same bytes.
TEST(SampleConverter, FloatLanesEqualTheDoubleArithmetic) {
    std::vector<float> values;
    std::uint32_t state = 2463534242u;
    for (int i = 0; i < (1 << 20); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        values.push_back(std::bit_cast<float>(state));
    }
    for (int step = -32770; step <= 32770; ++step) {
        const float at = static_cast<float>(step) / 32768.0F;
        for (const float near : {std::nextafter(at, -2.0F), at, std::nextafter(at, 2.0F),
                                 at + 0.5F / 32768.0F, at + 0.5F / 128.0F}) {
            values.push_back(near);
            values.push_back(-near);
        }
    }
    std::vector<std::uint8_t> mono(values.size() * 4);
    std::memcpy(mono.data(), values.data(), mono.size());
    for (const SampleCoding out : {SampleCoding::Signed16, SampleCoding::Unsigned8}) {
        SCOPED_TRACE(sampleCodingName(out));
        SampleConverter direct(formatOf(SampleCoding::Float32, 1), formatOf(out, 1));
        SampleConverter general(formatOf(SampleCoding::Float32, 2), formatOf(out, 1));
        std::vector<std::uint8_t> a;
        std::vector<std::uint8_t> b;
        direct.convert(mono, a);
        general.convert(doubled(mono, 4), b);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i], b[i]) << "value " << values[i / bytesPerSample(out)];
        }
    }
}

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
                      Case{"F64ThreeToMono", C::Float64, 3, C::Signed16, 1}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace sonconv
