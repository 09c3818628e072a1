#include "sonconv/convert/rate/dither.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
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

// The generator written out plainly, one value a step: SplitMix64's state goes up by the golden
// ratio step, its output is the state mixed, and a value is the low half less the high half,
// each read as a fraction of 2^32.
struct PlainDither {
    std::uint64_t state;

    float next() {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        const double low = static_cast<double>(z & 0xFFFFFFFFu);
        const double high = static_cast<double>(z >> 32);
        // Each half rounded to float once, as a 32-bit integer converts; their difference
        // rounded once more, then scaled exactly.
        return (static_cast<float>(low) - static_cast<float>(high)) / 4294967296.0f;
    }
};

// 8-bit and 16-bit samples as the rule gives them: scaled, the dither added, NaN as 0, clipped,
// rounded to nearest with ties to even.
std::int32_t plainQuantised(float x, float d, float scale) {
    float v = x * scale + d;
    v = std::isnan(v) ? 0.0f : std::clamp(v, -scale, scale - 1);
    return static_cast<std::int32_t>(std::nearbyint(v));
}

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Pieces of every size about the block of values made at a time and about the vector widths,
// one after another, so that pieces start and end at every place in a block.
const std::vector<std::size_t>& pieceSizes() {
    static const std::vector<std::size_t> sizes = {1,   2,   3,   7,   8,   9,   15,   16,  17,
                                                   31,  33,  63,  64,  65,  127, 128,  129, 255,
                                                   256, 257, 511, 512, 513, 767, 1000, 4096};
    return sizes;
}

const DitherPath kPaths[] = {DitherPath::best, DitherPath::baseline, DitherPath::wide};

class DitherPaths : public ::testing::TestWithParam<DitherPath> {};

std::string pathName(const ::testing::TestParamInfo<DitherPath>& info) {
    switch (info.param) {
        case DitherPath::baseline:
            return "Baseline";
        case DitherPath::wide:
            return "Wide";
        default:
            return "Best";
    }
}

INSTANTIATE_TEST_SUITE_P(Dither, DitherPaths, ::testing::ValuesIn(kPaths), pathName);

// Every path makes the values of the plain generator, bit for bit, over a long run of pieces
// of every size, from the fixed seed and from others; next() goes on where fill() stopped.
TEST_P(DitherPaths, FillsThePlainGeneratorsValues) {
    for (std::uint64_t seed : {TpdfDither::kSeed, std::uint64_t{0}, ~std::uint64_t{0},
                               std::uint64_t{0x123456789ABCDEFull}}) {
        TpdfDither dither(seed, GetParam());
        PlainDither plain{seed};
        std::vector<float> values;
        std::size_t made = 0;
        for (int round = 0; round < 3; ++round) {
            for (std::size_t size : pieceSizes()) {
                values.assign(size + 1, 7.0f);
                dither.fill(std::span(values).first(size));
                ASSERT_EQ(values[size], 7.0f) << "a value written past the piece of " << size;
                for (std::size_t i = 0; i < size; ++i) {
                    const float want = plain.next();
                    ASSERT_TRUE(sameBits(values[i], want))
                        << "seed " << seed << ", value " << made + i << ": " << values[i] << " for "
                        << want;
                }
                made += size;
                ASSERT_TRUE(sameBits(dither.next(), plain.next())) << "after value " << made;
                ++made;
            }
        }
    }
}

// Quantised with dither on every path, in one call or split into pieces of every size, the
// samples are the plain rule's with the plain generator's values in order.
TEST_P(DitherPaths, QuantisesAsThePlainRule) {
    std::mt19937 random(21);
    std::uniform_real_distribution<float> level(-1.05f, 1.05f);
    std::vector<float> in(40000);
    for (float& x : in) {
        x = level(random);
    }
    // Levels at and past full scale, and a NaN, among them; and floats of every bit pattern
    // (of every magnitude, subnormal, infinite and NaN), where a product of the scale that were
    // not exact would round differently when fused with the add of the dither.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {1.0f, -1.0f, 127.5f / 128, -128.5f / 128, 0.5f / 128, nan, 3.0f};
    std::copy(std::begin(specials), std::end(specials), in.begin() + 300);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (std::size_t i = 20000; i < 30000; ++i) {
        in[i] = std::bit_cast<float>(bits(random));
    }
    PlainDither plain8{TpdfDither::kSeed};
    PlainDither plain16{TpdfDither::kSeed};
    std::vector<std::uint8_t> want8(in.size());
    std::vector<std::int16_t> want16(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        want8[i] = static_cast<std::uint8_t>(plainQuantised(in[i], plain8.next(), 128.0f) + 128);
        want16[i] = static_cast<std::int16_t>(plainQuantised(in[i], plain16.next(), 32768.0f));
    }
    for (bool split : {false, true}) {
        TpdfDither dither8(TpdfDither::kSeed, GetParam());
        TpdfDither dither16(TpdfDither::kSeed, GetParam());
        std::vector<std::uint8_t> out8(in.size());
        std::vector<std::int16_t> out16(in.size());
        std::size_t at = 0;
        for (std::size_t k = 0; at < in.size(); ++k) {
            const std::size_t size =
                split ? std::min(pieceSizes()[k % pieceSizes().size()], in.size() - at) : in.size();
            const auto piece = std::span<const float>(in).subspan(at, size);
            quantise8(piece, std::span(out8).subspan(at, size), &dither8);
            quantise16(piece, std::span(out16).subspan(at, size), &dither16);
            at += size;
        }
        for (std::size_t i = 0; i < in.size(); ++i) {
            ASSERT_EQ(out8[i], want8[i]) << "8-bit sample " << i << (split ? ", split" : "");
            ASSERT_EQ(out16[i], want16[i]) << "16-bit sample " << i << (split ? ", split" : "");
        }
    }
}

// Whole numbers of 8 and 16 bits, every value of the width twice in a random order, quantised
// to 8 bits with and without dither on every path, in one call or in pieces of every size: the
// samples are the plain rule's for the floats of their values over full scale.
TEST_P(DitherPaths, QuantisesWholeNumbersAsTheirFloats) {
    std::mt19937 random(16);
    for (int bits : {8, 16}) {
        const int full = 1 << (bits - 1);
        std::vector<std::int16_t> in;
        for (int v = -full; v < full; ++v) {
            in.push_back(static_cast<std::int16_t>(v));
            in.push_back(static_cast<std::int16_t>(v));
        }
        std::shuffle(in.begin(), in.end(), random);
        for (bool dithered : {false, true}) {
            PlainDither plain{TpdfDither::kSeed};
            std::vector<std::uint8_t> want(in.size());
            for (std::size_t i = 0; i < in.size(); ++i) {
                const float x = static_cast<float>(in[i]) / static_cast<float>(full);
                want[i] = static_cast<std::uint8_t>(
                    plainQuantised(x, dithered ? plain.next() : 0.0f, 128.0f) + 128);
            }
            for (bool split : {false, true}) {
                TpdfDither dither(TpdfDither::kSeed, GetParam());
                std::vector<std::uint8_t> out(in.size());
                std::size_t at = 0;
                for (std::size_t k = 0; at < in.size(); ++k) {
                    const std::size_t size =
                        split ? std::min(pieceSizes()[k % pieceSizes().size()], in.size() - at)
                              : in.size();
                    quantise8(std::span<const std::int16_t>(in).subspan(at, size), bits,
                              std::span(out).subspan(at, size), dithered ? &dither : nullptr);
                    at += size;
                }
                for (std::size_t i = 0; i < in.size(); ++i) {
                    ASSERT_EQ(out[i], want[i])
                        << bits << "-bit value " << in[i] << ", sample " << i
                        << (dithered ? ", dithered" : "") << (split ? ", split" : "");
                }
            }
        }
    }
}

struct WidthCase {
    const char* name;
    float scale;
};

class QuantiseWidths : public ::testing::TestWithParam<WidthCase> {
  protected:
    // The samples of `in` quantised without dither, as whole numbers (8-bit less 128).
    std::vector<std::int32_t> quantised(const std::vector<float>& in) const {
        std::vector<std::int32_t> whole(in.size());
        if (GetParam().scale == 128.0f) {
            std::vector<std::uint8_t> out(in.size());
            quantise8(in, out, nullptr);
            std::transform(out.begin(), out.end(), whole.begin(), [](auto v) { return v - 128; });
        } else {
            std::vector<std::int16_t> out(in.size());
            quantise16(in, out, nullptr);
            std::copy(out.begin(), out.end(), whole.begin());
        }
        return whole;
    }

    void expectPlainRule(const std::vector<float>& in, const char* what) const {
        const std::vector<std::int32_t> got = quantised(in);
        for (std::size_t i = 0; i < in.size(); ++i) {
            ASSERT_EQ(got[i], plainQuantised(in[i], 0.0f, GetParam().scale))
                << what << ": sample " << i << ", " << in[i] * GetParam().scale << " LSB";
        }
    }
};

std::string widthName(const ::testing::TestParamInfo<WidthCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Quantise, QuantiseWidths,
                         ::testing::Values(WidthCase{"Bits8", 128.0f},
                                           WidthCase{"Bits16", 32768.0f}),
                         widthName);

// Every float for thousands of steps on either side of the two ends of the width, where the
// rounding meets the clipping (ties at the top round up past it, at the bottom down to it),
// in runs that lie wholly within the width and runs that go past it.
TEST_P(QuantiseWidths, RoundsAndClipsAtTheEndsOfTheWidth) {
    const float scale = GetParam().scale;
    for (float end : {scale - 0.5f, -scale - 0.5f, -scale + 0.5f}) {
        for (float toward : {0.0f, 2 * end}) {
            std::vector<float> in;
            float v = end;
            for (int i = 0; i < 3000; ++i) {
                v = std::nextafter(v, toward);
                in.push_back(v / scale);
            }
            expectPlainRule(in, toward == 0.0f ? "toward 0" : "away from 0");
        }
    }
}

// One sample that must be clipped (or is NaN) among samples that need not be, at every place
// about the blocks the quantiser may work in: it is clipped, and nothing else is changed.
TEST_P(QuantiseWidths, ClipsOneSampleAnywhereInAPiece) {
    const float scale = GetParam().scale;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::mt19937 random(8);
    std::uniform_real_distribution<float> level(-0.99f, 0.99f);
    std::vector<float> in(1100);
    for (float& x : in) {
        x = level(random);
    }
    for (float odd : {(scale - 0.5f) / scale, -1.0f - 0.5f / scale, 1.5f, -7.0f, inf, -inf, nan}) {
        for (std::size_t at : {0, 1, 127, 128, 129, 255, 256, 257, 511, 512, 513, 1023, 1099}) {
            std::vector<float> piece = in;
            piece[at] = odd;
            expectPlainRule(piece, "one sample past the width");
        }
    }
}

}  // namespace
}  // namespace sonconv
