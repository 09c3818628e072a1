#include "sonconv/convert/rate/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace sonconv {
namespace {

std::vector<float> tone(std::uint32_t rate, std::size_t frames, int channels, double hz,
                        double amplitude = 0.5) {
    std::vector<float> out(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const double v =
            amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate);
        for (int c = 0; c < channels; ++c) {
            // The second channel carries the tone at a third of the level, so a swap shows.
            out[i * channels + c] = static_cast<float>(c == 0 ? v : v / 3);
        }
    }
    return out;
}

Resampler make(std::uint32_t in, std::uint32_t out, int channels,
               RateQuality quality = kRateQuality) {
    RateFault fault;
    std::optional<Resampler> made = Resampler::create({in, out, channels, quality}, fault);
    EXPECT_TRUE(made.has_value()) << fault.reason;
    return std::move(*made);
}

// Converts `input` fed in pieces of `piece` frames (0: all at once) as one signal.
std::vector<float> convert(Resampler& resampler, const std::vector<float>& input,
                           std::size_t piece = 0) {
    std::vector<float> out;
    const FrameSink sink = [&](std::span<const float> frames) {
        out.insert(out.end(), frames.begin(), frames.end());
    };
    const std::size_t step = (piece == 0 ? input.size() : piece * resampler.conversion().channels);
    for (std::size_t at = 0; at < input.size(); at += step) {
        resampler.write(std::span(input).subspan(at, std::min(step, input.size() - at)), sink);
    }
    resampler.finish(sink);
    return out;
}

struct RateCase {
    std::uint32_t in;
    std::uint32_t out;
    int channels;
};

class ResamplerRates : public ::testing::TestWithParam<RateCase> {};

// Every signal gives round(N × out ÷ in) frames, whatever its length and however it is fed.
TEST_P(ResamplerRates, LengthFollowsTheRatioAndPiecesDoNotMatter) {
    const RateCase c = GetParam();
    for (std::size_t frames : {1u, 2u, 3u, 7u, 1023u, 1024u, 1025u, 30011u}) {
        Resampler resampler = make(c.in, c.out, c.channels);
        const std::vector<float> input = tone(c.in, frames, c.channels, 441);
        const std::vector<float> whole = convert(resampler, input);
        const std::uint64_t expected = (frames * std::uint64_t{c.out} + c.in / 2) / c.in;
        EXPECT_EQ(whole.size(), expected * c.channels) << frames << " frames";
        // The same converter, reused after finish(), in pieces of odd sizes.
        EXPECT_EQ(convert(resampler, input, 1000), whole) << frames << " frames in pieces";
        EXPECT_EQ(convert(resampler, input, 7), whole) << frames << " frames in pieces";
    }
}

// A tone comes out at its frequency, level and phase: away from the ends, which see the held
// frames instead of the tone going on, the difference from the ideal tone sampled at the
// output rate is far below what 16 bits resolve. Both channels, each with its own level.
TEST_P(ResamplerRates, ToneKeepsFrequencyLevelAndPhase) {
    const RateCase c = GetParam();
    const double hz = 997 * std::min(c.in, c.out) / 44100.0;
    Resampler resampler = make(c.in, c.out, c.channels);
    const std::vector<float> out = convert(resampler, tone(c.in, c.in, c.channels, hz), 4096);
    const std::vector<float> ideal = tone(c.out, out.size() / c.channels, c.channels, hz);
    ASSERT_EQ(out.size(), ideal.size());
    double errorPower = 0;
    double worst = 0;
    const std::size_t from = out.size() / 4;
    const std::size_t to = out.size() - from;
    for (std::size_t i = from; i < to; ++i) {
        const double e = out[i] - ideal[i];
        errorPower += e * e;
        worst = std::max(worst, std::abs(e));
    }
    const double rms = std::sqrt(errorPower / static_cast<double>(to - from));
    EXPECT_LT(20 * std::log10(rms / 0.5), -100) << "rms error against the ideal tone";
    EXPECT_LT(worst, 0.25 / 32768) << "largest error";
}

INSTANTIATE_TEST_SUITE_P(Pairs, ResamplerRates,
                         ::testing::Values(RateCase{8000, 11025, 1}, RateCase{11025, 44100, 2},
                                           RateCase{22050, 11025, 1}, RateCase{44100, 22050, 2},
                                           RateCase{48000, 44100, 2}, RateCase{1000, 1000000, 1},
                                           RateCase{1000000, 1000, 1}, RateCase{44100, 44101, 2}));

// A level signal stays level to the last frame: nothing rings where it starts or stops, at
// any ratio (the filter's reach differs by a thousand times between these).
TEST(Resampler, LevelSignalHasNoEdges) {
    const RateCase pairs[] = {{22050, 48000, 2},
                              {1000, 1000000, 1},
                              {1000000, 1000, 1},
                              {8000, 11025, 2},
                              {48000, 44100, 1}};
    for (const RateCase& c : pairs) {
        Resampler resampler = make(c.in, c.out, c.channels);
        const std::vector<float> input(c.channels * std::size_t{c.in}, 0.75f);
        const std::vector<float> out = convert(resampler, input, 3000);
        ASSERT_EQ(out.size(), std::size_t{c.out} * c.channels) << c.in << " to " << c.out;
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_NEAR(out[i], 0.75f, 1e-4f) << c.in << " to " << c.out << ", sample " << i;
        }
    }
}

// A tone cut at its steepest and carried on at another rate meets itself without a step
// larger than the tone's own steepest one at the output rate. The held ends bend the tone, and a
// band-limited bend overshoots its slope by about a tenth; a click is many times the steepest step.
TEST(Resampler, SignalsAtTwoRatesMeetWithoutAStep) {
    const double hz = 300;
    Resampler first = make(11025, 44100, 1);
    Resampler second = make(22050, 44100, 1);
    std::vector<float> out;
    const FrameSink sink = [&](std::span<const float> frames) {
        out.insert(out.end(), frames.begin(), frames.end());
    };
    const std::size_t cut = 3675;  // 1/3 s: a zero crossing, where the tone is steepest
    std::vector<float> a = tone(11025, cut, 1, hz, 0.9);
    std::vector<float> b(7000);
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] =
            static_cast<float>(0.9 * std::sin(2 * std::numbers::pi * hz *
                                              (cut / 11025.0 + static_cast<double>(i) / 22050.0)));
    }
    first.write(a, sink);
    first.finish(sink, std::span(b).first(1));
    second.write(b, sink);
    second.finish(sink);
    const double steepest = 0.9 * 2 * std::numbers::pi * hz / 44100;
    const std::size_t seam = first.framesFor(cut);
    ASSERT_GT(out.size(), seam + 100);
    for (std::size_t i = 1; i < out.size(); ++i) {
        ASSERT_LE(std::abs(out[i] - out[i - 1]), steepest * 1.2)
            << "at frame " << i << ", seam at " << seam;
    }
}

TEST(Resampler, EqualRatesPassFramesUnchanged) {
    Resampler resampler = make(44100, 44100, 2);
    const std::vector<float> input = tone(44100, 1001, 2, 1000);
    EXPECT_EQ(convert(resampler, input, 100), input);
}

struct BadCase {
    RateConversion conversion;
    const char* why;
    RateFaultKind kind;
};

TEST(Resampler, RefusesWhatItCannotConvert) {
    const BadCase cases[] = {
        {{999, 44100, 1}, "input rate below 1000", RateFaultKind::RateOutOfRange},
        {{44100, 1000001, 1}, "output rate above 1000000", RateFaultKind::RateOutOfRange},
        {{0, 44100, 1}, "no input rate", RateFaultKind::RateOutOfRange},
        {{44100, 22050, 0}, "no channels", RateFaultKind::Channels},
        {{44100, 22050, 3}, "three channels", RateFaultKind::Channels},
    };
    for (const BadCase& c : cases) {
        RateFault fault;
        EXPECT_FALSE(Resampler::create(c.conversion, fault).has_value()) << c.why;
        EXPECT_EQ(fault.kind, c.kind) << c.why;
        EXPECT_EQ(fault.rate, c.conversion.inputRate) << c.why;
    }
    RateFault fault;
    EXPECT_TRUE(Resampler::create({1000, 1000000, 2}, fault).has_value()) << fault.reason;
}

}  // namespace
}  // namespace sonconv
