#include "codecs/adpcm8_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/codecs/adpcm8_model.h"
#include "tools/voc_encoders.h"

namespace {

using namespace codecs;
using adpcm8_model::Coding;

// The sum of 256 × squared differences (on the 8-bit scale, in units of 1/256) of the decoded
// values from the input: the quantity the encoder makes least, in whole numbers.
std::int64_t missOf(const std::vector<std::uint8_t>& decoded, const std::vector<std::int32_t>& x) {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const std::int64_t miss = 256 * std::int64_t{decoded[i]} - x[i];
        sum += miss * miss;
    }
    return sum;
}

struct Encoded {
    std::vector<std::uint8_t> bytes;
    Adpcm8EncoderReport report;
};

Encoded encodeMono(PackedAdpcmKind kind, const std::vector<std::int32_t>& x,
                   const Adpcm8EncoderOptions& options = {}, std::size_t piece = 0) {
    Adpcm8Encoder encoder(kind, options);
    std::vector<std::uint8_t> symbols;
    std::span<const std::int32_t> rest(x);
    while (!rest.empty()) {
        const std::size_t take = piece == 0 ? rest.size() : std::min(piece, rest.size());
        encoder.push(rest.first(take), symbols);
        rest = rest.subspan(take);
    }
    encoder.finish(packedAdpcmPadding(kind, x.size()), symbols);
    Encoded out;
    if (symbols.empty()) {
        return out;
    }
    out.bytes.push_back(symbols[0]);
    PackedAdpcmPacker packer{kind};
    for (std::size_t i = 1; i < symbols.size(); ++i) {
        packPackedAdpcmCode(packer, symbols[i], out.bytes);
    }
    EXPECT_EQ(packer.filled, 0U) << "the last byte is not full";
    out.report = encoder.report();
    return out;
}

// The least miss of any reference byte and code sequence, by trying every one: a depth-first
// walk over the model, one code a level.
struct Exhaustive {
    Coding coding;
    const std::vector<std::int32_t>& x;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();

    void walk(std::size_t at, adpcm8_model::Channel channel, std::int64_t sum) {
        if (at == x.size()) {
            best = std::min(best, sum);
            return;
        }
        const adpcm8_model::Table& table = adpcm8_model::tableOf(coding);
        const bool shortCode = coding == Coding::TwoSix && (at - 1) % 3 == 2;
        for (unsigned negative = 0; negative < 2; ++negative) {
            for (unsigned m = 0; m < table.magnitudes; m += shortCode ? 2 : 1) {
                adpcm8_model::Channel next = channel;
                const std::int64_t miss =
                    256 * std::int64_t{adpcm8_model::play(table, next, {negative != 0, m})} - x[at];
                walk(at + 1, next, sum + miss * miss);
            }
        }
    }

    std::int64_t run() {
        for (int reference = 0; reference < 256; ++reference) {
            const std::int64_t miss = 256 * std::int64_t{reference} - x[0];
            walk(1, {reference, 0}, miss * miss);
        }
        return best;
    }
};

struct ExhaustiveCase {
    const char* name;
    PackedAdpcmKind kind;
    std::size_t longest;
};

const ExhaustiveCase kExhaustiveCases[] = {
    {"bits4", PackedAdpcmKind::Bits4, 5},
    {"bits2_6", PackedAdpcmKind::Bits2_6, 7},
    {"bits2", PackedAdpcmKind::Bits2, 8},
};

class Adpcm8Exhaustive : public ::testing::TestWithParam<ExhaustiveCase> {};

// On short inputs of every length the encoder's result misses by exactly the least any code
// sequence and reference byte can: 8-bit inputs, inputs between the 8-bit values, jumps from one
// end to the other (the clamps gather many states there), a slow ramp and runs at the ends.
TEST_P(Adpcm8Exhaustive, EqualsTheSearchOfEverySequence) {
    const ExhaustiveCase& c = GetParam();
    const auto coding = static_cast<Coding>(c.kind);
    std::mt19937 random(static_cast<unsigned>(c.kind));
    for (std::size_t length = 1; length <= c.longest; ++length) {
        for (int round = 0; round < 5; ++round) {
            std::vector<std::int32_t> x(length);
            for (std::size_t i = 0; i < length; ++i) {
                switch (round) {
                    case 0:
                        x[i] = 256 * static_cast<std::int32_t>(random() % 256);
                        break;
                    case 1:
                        x[i] = static_cast<std::int32_t>(random() % 65536);
                        break;
                    case 2:
                        x[i] = (i % 2 == 0) == (random() % 4 != 0)
                                   ? 65535 - static_cast<int>(random() % 2000)
                                   : static_cast<int>(random() % 2000);
                        break;
                    case 3:
                        x[i] = 128 * 256 + 3 * static_cast<std::int32_t>(i);
                        break;
                    default:
                        // Runs at either end, which only clamped codes reach at once.
                        x[i] = (i / 2) % 2 == 0 ? 65535 : 0;
                        break;
                }
            }
            const Encoded encoded = encodeMono(c.kind, x);
            const auto decoded = adpcm8_model::decode(coding, encoded.bytes, 1);
            ASSERT_EQ(decoded.size(), length + packedAdpcmPadding(c.kind, length));
            EXPECT_EQ(missOf(decoded, x), (Exhaustive{coding, x}.run()))
                << "length " << length << ", round " << round;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Adpcm8Exhaustive, ::testing::ValuesIn(kExhaustiveCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

std::vector<std::int32_t> inputOf(const std::vector<std::int16_t>& samples) {
    std::vector<std::int32_t> x;
    for (const std::int16_t s : samples) {
        x.push_back(tools::packedAdpcmInputOf(s));
    }
    return x;
}

struct SignalCase {
    const char* name;
    std::vector<std::int32_t> (*make)();
};

const SignalCase kSignals[] = {
    {"music", [] { return inputOf(tools::musicClip(22050, 44100)); }},
    {"speech", [] { return inputOf(tools::speechClip(22050, 44100)); }},
    {"silence", [] { return std::vector<std::int32_t>(20000, 32768); }},
    // White noise at a quarter of full scale. (Louder noise can keep two paths apart for
    // longer than the 2-bit coding's window: half of full scale did, for 2,730 samples.)
    {"noise",
     [] {
         std::mt19937 random(7);
         std::uniform_int_distribution<std::int32_t> value(24576, 40959);
         std::vector<std::int32_t> x(44100);
         for (auto& v : x) {
             v = value(random);
         }
         return x;
     }},
};

class Adpcm8Signals : public ::testing::TestWithParam<std::tuple<ExhaustiveCase, SignalCase>> {};

// On speech, music, silence and noise the surviving paths always agree within the window, so
// the result is the exact optimum; the longest disagreement is recorded in the test's output.
// The vector units the processor has give the codes of the plain loop, and samples handed over
// in pieces give the codes of one piece.
TEST_P(Adpcm8Signals, ExactWithinTheWindowOnEveryUnit) {
    const auto& [kind, signal] = GetParam();
    const std::vector<std::int32_t> x = signal.make();
    Adpcm8EncoderOptions plain;
    plain.units = VectorUnits::Plain;
    const Encoded reference = encodeMono(kind.kind, x, plain);
    EXPECT_EQ(reference.report.forcedDecisions, 0U);
    EXPECT_LT(reference.report.longestDisagreement, Adpcm8Encoder(kind.kind).window());
    RecordProperty("longestDisagreement", std::to_string(reference.report.longestDisagreement));
    for (const VectorUnits units : {VectorUnits::Avx2, VectorUnits::Avx512}) {
        if (units > availableVectorUnits()) {
            continue;
        }
        Adpcm8EncoderOptions options;
        options.units = units;
        EXPECT_EQ(encodeMono(kind.kind, x, options).bytes, reference.bytes)
            << vectorUnitsName(units);
    }
    EXPECT_EQ(encodeMono(kind.kind, x, {}, 997).bytes, reference.bytes);
    // The greedy search of the same rule never does better.
    const auto coding = static_cast<Coding>(kind.kind);
    const auto greedy = tools::encodePackedAdpcm8Greedy(kind.kind, x, 1);
    EXPECT_LE(missOf(adpcm8_model::decode(coding, reference.bytes, 1), x),
              missOf(adpcm8_model::decode(coding, greedy, 1), x));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Adpcm8Signals,
                         ::testing::Combine(::testing::ValuesIn(kExhaustiveCases),
                                            ::testing::ValuesIn(kSignals)),
                         [](const auto& case_info) {
                             return std::string(std::get<0>(case_info.param).name) + "_" +
                                    std::get<1>(case_info.param).name;
                         });

class Adpcm8SmallWindow : public ::testing::TestWithParam<ExhaustiveCase> {};

// With a window too small for the paths to agree in, the encoder decides on the best path's
// oldest codes and drops the paths that disagree: the codes still decode to a result near the
// optimum, never to one that went astray.
TEST_P(Adpcm8SmallWindow, ForcedDecisionsStayConsistent) {
    const ExhaustiveCase& c = GetParam();
    std::mt19937 random(3);
    std::vector<std::int32_t> x(6000);
    for (auto& v : x) {
        v = static_cast<std::int32_t>(random() % 65536);
    }
    const auto coding = static_cast<Coding>(c.kind);
    const Encoded exact = encodeMono(c.kind, x);
    Adpcm8EncoderOptions small;
    small.window = 64;
    const Encoded forced = encodeMono(c.kind, x, small);
    EXPECT_GT(forced.report.forcedDecisions, 0U);
    const auto decoded = adpcm8_model::decode(coding, forced.bytes, 1);
    ASSERT_EQ(decoded.size(), x.size() + packedAdpcmPadding(c.kind, x.size()));
    const double exactMiss =
        static_cast<double>(missOf(adpcm8_model::decode(coding, exact.bytes, 1), x));
    EXPECT_LE(exactMiss, static_cast<double>(missOf(decoded, x)));
    EXPECT_LT(static_cast<double>(missOf(decoded, x)), exactMiss * 1.02);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Adpcm8SmallWindow, ::testing::ValuesIn(kExhaustiveCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// The codes that fill the last byte keep the value at the last sample where they can, and the
// encoder starts each sound afresh after finish.
TEST(Adpcm8Encoder, PaddingHoldsTheLastValueAndSoundsStartAfresh) {
    for (const PackedAdpcmKind kind :
         {PackedAdpcmKind::Bits4, PackedAdpcmKind::Bits2_6, PackedAdpcmKind::Bits2}) {
        Adpcm8Encoder encoder(kind);
        for (const std::int32_t level : {100 * 256, 30 * 256}) {
            std::vector<std::uint8_t> symbols;
            const std::vector<std::int32_t> x(6, level);
            encoder.push(x, symbols);
            const unsigned padding = packedAdpcmPadding(kind, x.size());
            EXPECT_GT(padding, 0U);
            encoder.finish(padding, symbols);
            ASSERT_EQ(symbols.size(), x.size() + padding);
            std::vector<std::uint8_t> bytes{symbols[0]};
            PackedAdpcmPacker packer{kind};
            for (std::size_t i = 1; i < symbols.size(); ++i) {
                packPackedAdpcmCode(packer, symbols[i], bytes);
            }
            const auto decoded = adpcm8_model::decode(static_cast<Coding>(kind), bytes, 1);
            EXPECT_EQ(decoded, std::vector<std::uint8_t>(x.size() + padding,
                                                         static_cast<std::uint8_t>(level / 256)));
        }
    }
}

}  // namespace
