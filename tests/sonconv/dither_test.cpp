#include "sonconv/convert/rate/dither.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace sonconv {
namespace {

struct RoundCase {
    float in;
    std::int16_t out16;
    std::uint8_t out8;
};

// Without dither: round to nearest, clip, NaN is 0.
TEST(Quantise, RoundsToNearestAndClips) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const RoundCase cases[] = {
        {0.0f, 0, 128},
        {0.4f / 32768, 0, 128},
        {0.6f / 32768, 1, 128},
        {-0.6f / 32768, -1, 128},
        {100.4f / 32768, 100, 128},
        {0.6f / 128, 154, 129},
        {-0.6f / 128, -154, 127},
        {0.5f, 16384, 192},
        {-1.0f, -32768, 0},
        {32767.0f / 32768, 32767, 255},
        {1.0f, 32767, 255},
        {-1.5f, -32768, 0},
        {inf, 32767, 255},
        {-inf, -32768, 0},
        {nan, 0, 128},
    };
    for (const RoundCase& c : cases) {
        std::int16_t s16 = 1;
        std::uint8_t s8 = 1;
        quantise16(std::span(&c.in, 1), std::span(&s16, 1), nullptr);
        quantise8(std::span(&c.in, 1), std::span(&s8, 1), nullptr);
        EXPECT_EQ(s16, c.out16) << c.in;
        EXPECT_EQ(s8, c.out8) << c.in;
    }
}

TEST(Quantise, DitherOnlyWhereTheWidthShrinks) {
    EXPECT_TRUE(widthReduced(16, false, 8));
    EXPECT_TRUE(widthReduced(24, false, 16));
    EXPECT_TRUE(widthReduced(32, false, 16));
    EXPECT_TRUE(widthReduced(32, true, 16));
    EXPECT_TRUE(widthReduced(64, true, 16));
    EXPECT_FALSE(widthReduced(16, false, 16));
    EXPECT_FALSE(widthReduced(8, false, 8));
    EXPECT_FALSE(widthReduced(8, false, 16));
}

// The dither is triangular over (-1, 1) LSB: mean 0, variance 1/6, three quarters of the
// values within ±½.
TEST(TpdfDither, IsTriangularAndReproducible) {
    TpdfDither a;
    TpdfDither b;
    constexpr int n = 200000;
    double sum = 0;
    double squares = 0;
    int inner = 0;
    for (int i = 0; i < n; ++i) {
        const float d = a.next();
        ASSERT_EQ(d, b.next()) << "two generators from the fixed seed part at " << i;
        ASSERT_GT(d, -1.0f);
        ASSERT_LT(d, 1.0f);
        sum += d;
        squares += double{d} * d;
        inner += std::abs(d) < 0.5f;
    }
    EXPECT_NEAR(sum / n, 0.0, 0.005);
    EXPECT_NEAR(squares / n, 1.0 / 6, 0.003);
    EXPECT_NEAR(double(inner) / n, 0.75, 0.005);
    EXPECT_NE(TpdfDither(1).next(), TpdfDither(2).next());
}

// Dither makes the average of the quantised samples follow a level that falls between two
// steps, which rounding alone loses; the error is the same noise (¼ LSB² in all) whatever the
// level.
TEST(TpdfDither, KeepsLevelsBetweenSteps) {
    for (float lsb : {0.3f, -0.7f, 2.5f, 100.25f}) {
        const std::vector<float> in(100000, lsb / 32768);
        std::vector<std::int16_t> plain(in.size());
        std::vector<std::int16_t> dithered(in.size());
        TpdfDither dither;
        quantise16(in, plain, nullptr);
        quantise16(in, dithered, &dither);
        double sum = 0;
        double squares = 0;
        for (std::int16_t v : dithered) {
            sum += v;
            squares += (v - lsb) * (v - lsb);
        }
        EXPECT_NEAR(sum / static_cast<double>(in.size()), lsb, 0.01) << lsb;
        EXPECT_NEAR(squares / static_cast<double>(in.size()), 0.25, 0.01) << lsb;
        EXPECT_EQ(plain.front(), std::lrint(lsb)) << lsb;
    }
    // The same for 8 bits, a third of a step above the midpoint.
    const std::vector<float> in(100000, (1.0f / 3) / 128);
    std::vector<std::uint8_t> out(in.size());
    TpdfDither dither;
    quantise8(in, out, &dither);
    double sum = 0;
    for (std::uint8_t v : out) {
        sum += v - 128;
    }
    EXPECT_NEAR(sum / static_cast<double>(in.size()), 1.0 / 3, 0.01);
}

}  // namespace
}  // namespace sonconv
