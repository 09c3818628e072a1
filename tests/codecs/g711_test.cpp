/*
 * Checks the A-law and mu-law codecs from three sides: decoder values from a list, round trips and
 * interval coding over whole value ranges, and encoders compared with plain arithmetic models. The
 * round-trip and interval tests judge the encoder by the decoder, so a fault shared by both could
 * pass them; the listed values and the models stand apart from that pairing. The buffer forms are
 * held to the one-sample forms or to the same models.
 */
#include "codecs/g711.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace {

using namespace codecs;

// One byte and the sample each law makes of it; the laws read it differently, 0x00 being -5504 in
// A-law and -32124 in mu-law.
struct CodeCase {
    std::uint8_t code;
    std::int16_t alaw;
    std::int16_t mulaw;
};

// Values as FFmpeg's pcm_alaw and pcm_mulaw decoders give them.
constexpr CodeCase kCodeCases[] = {
    {0x00, -5504, -32124}, {0x01, -5248, -31100}, {0x2A, -32256, -5372}, {0x55, -8, -716},
    {0x7F, -848, 0},       {0x80, 5504, 32124},   {0xAA, 32256, 5372},   {0xD5, 8, 716},
    {0xFE, 880, 8},        {0xFF, 848, 0},        {0x70, -688, -120},    {0xF0, 688, 120},
};

class G711Codes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(G711Codes, DecodeToTheTableValue) {
    EXPECT_EQ(decodeAlaw(GetParam().code), GetParam().alaw);
    EXPECT_EQ(decodeMulaw(GetParam().code), GetParam().mulaw);
}

INSTANTIATE_TEST_SUITE_P(Vectors, G711Codes, ::testing::ValuesIn(kCodeCases));

TEST(G711, BufferDecodeAppendsTheSameValues) {
    std::vector<std::uint8_t> codes(256);
    for (unsigned i = 0; i < codes.size(); ++i) {
        codes[i] = static_cast<std::uint8_t>(i);
    }
    // The 7 already there shows that decoding appends: the 256 values must start at index 1 and
    // the size must end at 257.
    std::vector<std::int16_t> alaw{7};
    std::vector<std::int16_t> mulaw{7};
    decodeAlaw(codes, alaw);
    decodeMulaw(codes, mulaw);
    ASSERT_EQ(alaw.size(), 257U);
    ASSERT_EQ(mulaw.size(), 257U);
    EXPECT_EQ(alaw[0], 7);
    for (unsigned i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(alaw[i + 1], decodeAlaw(codes[i])) << i;
        EXPECT_EQ(mulaw[i + 1], decodeMulaw(codes[i])) << i;
    }
}

TEST(G711, EveryCodeEncodesBackToItself) {
    // The counter is wider than a byte, since a uint8_t would wrap from 255 to 0 and the loop
    // would not end.
    for (unsigned code = 0; code < 256; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        EXPECT_EQ(encodeAlaw(decodeAlaw(byte)), byte) << code;
        // Both zeros of mu-law are 0 in 16 bits; 0 encodes as the positive one.
        EXPECT_EQ(encodeMulaw(decodeMulaw(byte)), code == 0x7F ? 0xFF : byte) << code;
    }
}

using Decoder = std::int16_t (*)(std::uint8_t);
using Encoder = std::uint8_t (*)(std::int16_t);

// Every 16-bit value must be coded as one of the two levels around it (the interval it lies
// in), never a level further off, and the coded level must not fall as the value rises.
void expectIntervalCoding(Decoder decode, Encoder encode) {
    std::vector<int> levels;
    for (unsigned code = 0; code < 256; ++code) {
        levels.push_back(decode(static_cast<std::uint8_t>(code)));
    }
    // Code order is not value order (A-law 0x00 is -5504 but 0x2A is -32256), and lower_bound
    // needs sorted levels.
    std::sort(levels.begin(), levels.end());
    int previous = std::numeric_limits<int>::min();
    // An int counter can step past 32767 and end the loop; an int16_t could not.
    for (int x = -32768; x <= 32767; ++x) {
        const int level = decode(encode(static_cast<std::int16_t>(x)));
        const auto above = std::lower_bound(levels.begin(), levels.end(), x);
        // Beyond the outermost level both bounds become that level: A-law 32767 lies above 32256,
        // so only 32256 is accepted.
        const int upper = above == levels.end() ? levels.back() : *above;
        // A value that is itself a level has itself as both bounds and must be coded exactly.
        // Between levels either neighbour will do, as -8 or 8 for A-law 0.
        const int lower = above == levels.begin()                  ? levels.front()
                          : (above != levels.end() && *above == x) ? x
                                                                   : *(above - 1);
        ASSERT_TRUE(level == lower || level == upper)
            << x << " coded as " << level << ", between " << lower << " and " << upper;
        ASSERT_GE(level, previous) << x;
        previous = level;
    }
}

TEST(G711, AlawEncodesEveryValueIntoItsInterval) {
    // The parameter types of expectIntervalCoding pick the one-sample overloads from the names
    // shared with the buffer forms.
    expectIntervalCoding(decodeAlaw, encodeAlaw);
}

TEST(G711, MulawEncodesEveryValueIntoItsInterval) {
    expectIntervalCoding(decodeMulaw, encodeMulaw);
}

// The codes as the segment tables give them: a 13-bit (A-law) or 14-bit (mu-law) magnitude
// found in the segment whose end it does not pass, and the four bits after the segment's step.
std::uint8_t modelAlaw(int x) {
    const int v = x >> 3;
    // The shift rounds down and -v - 1 mirrors it, so -1 to -8 give magnitude 0 with a negative
    // sign, and -32768 gives 4095, which still ends the search below.
    const int magnitude = v >= 0 ? v : -v - 1;
    constexpr int kEnds[] = {31, 63, 127, 255, 511, 1023, 2047, 4095};
    int segment = 0;
    while (magnitude > kEnds[segment]) {
        ++segment;
    }
    // Segments 0 and 1 share a step of two, hence the separate shift for segment 0. For 5504, v is
    // 688, the segment 5 and the mantissa 21 & 15 = 5; 0xD5 ^ 0x55 gives 0x80.
    const int mantissa = segment == 0 ? magnitude >> 1 : (magnitude >> segment) & 0x0F;
    const int code = (v >= 0 ? 0x80 : 0) | segment << 4 | mantissa;
    return static_cast<std::uint8_t>(code ^ 0x55);
}

std::uint8_t modelMulaw(int x) {
    const int v = x >> 2;
    // The limit of 8158 plus 33 is 8191, the last segment end, so the search stays inside the
    // table. For 5372, v is 1343 and the biased value 1376: segment 5, mantissa 5, and 0x55
    // inverted is 0xAA.
    const int biased = std::min(v >= 0 ? v : -v, 8158) + 33;
    constexpr int kEnds[] = {63, 127, 255, 511, 1023, 2047, 4095, 8191};
    int segment = 0;
    while (biased > kEnds[segment]) {
        ++segment;
    }
    const int mantissa = (biased >> (segment + 1)) & 0x0F;
    const int code = (v < 0 ? 0x80 : 0) | segment << 4 | mantissa;
    return static_cast<std::uint8_t>(~code & 0xFF);
}

// Every 16-bit value, one at a time and in buffers of lengths around a vector's width, by each
// loop the processor runs (the codes are found without tables, on whole vectors).
class G711Loops : public ::testing::TestWithParam<G711Loop> {};

TEST_P(G711Loops, EveryValueEncodesAsTheSegmentTablesSay) {
    // The suite lists Avx2 on whatever processor runs it, so support has to be asked for at run
    // time.
    if (GetParam() == G711Loop::Avx2 && !g711Avx2Available()) {
        GTEST_SKIP() << "no AVX2 on this processor";
    }
    std::vector<std::int16_t> samples;
    for (int x = -32768; x <= 32767; ++x) {
        samples.push_back(static_cast<std::int16_t>(x));
        ASSERT_EQ(encodeAlaw(static_cast<std::int16_t>(x)), modelAlaw(x)) << x;
        ASSERT_EQ(encodeMulaw(static_cast<std::int16_t>(x)), modelMulaw(x)) << x;
    }
    // Lengths that do not divide 65536 also leave a shorter last piece: 2 samples for length 7, 31
    // for length 33.
    for (const std::size_t length :
         {std::size_t{1}, std::size_t{7}, std::size_t{31}, std::size_t{33}, samples.size()}) {
        for (std::size_t at = 0; at < samples.size(); at += length) {
            const auto piece =
                std::span(samples).subspan(at, std::min(length, samples.size() - at));
            // One byte more than the encoder is given; it must still hold 0xA5 afterwards, which
            // shows a write past the end.
            std::vector<std::uint8_t> alaw(piece.size() + 1, 0xA5);
            std::vector<std::uint8_t> mulaw(piece.size() + 1, 0xA5);
            encodeAlaw(piece, std::span(alaw).first(piece.size()), GetParam());
            encodeMulaw(piece, std::span(mulaw).first(piece.size()), GetParam());
            for (std::size_t i = 0; i < piece.size(); ++i) {
                ASSERT_EQ(alaw[i], modelAlaw(piece[i])) << piece[i];
                ASSERT_EQ(mulaw[i], modelMulaw(piece[i])) << piece[i];
            }
            ASSERT_EQ(alaw.back(), 0xA5);
            ASSERT_EQ(mulaw.back(), 0xA5);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, G711Loops, ::testing::Values(G711Loop::Baseline, G711Loop::Avx2),
                         [](const ::testing::TestParamInfo<G711Loop>& param) {
                             return param.param == G711Loop::Avx2 ? "Avx2" : "Baseline";
                         });

TEST(G711, BufferEncodeMatchesSampleEncode) {
    const std::vector<std::int16_t> samples{-32768, -1, 0, 1, 4000, -4000, 32767};
    std::vector<std::uint8_t> alaw;
    std::vector<std::uint8_t> mulaw;
    encodeAlaw(samples, alaw);
    encodeMulaw(samples, mulaw);
    ASSERT_EQ(alaw.size(), samples.size());
    ASSERT_EQ(mulaw.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(alaw[i], encodeAlaw(samples[i]));
        EXPECT_EQ(mulaw[i], encodeMulaw(samples[i]));
    }
    // The extreme inputs must clip to the outermost levels and not wrap to the other sign.
    EXPECT_EQ(decodeAlaw(alaw.front()), -32256);
    EXPECT_EQ(decodeMulaw(mulaw.back()), 32124);
}

}  // namespace
