#include "tools/voc_encoders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/adpcm4.h"
#include "codecs/adpcm8.h"
#include "tests/codecs/adpcm8_model.h"

namespace {

using namespace codecs;

// A 440 Hz tone at 22050 Hz; the second channel of a stereo stream is in opposite phase when
// `opposite`, so that a channel mix-up shows as a large error.
std::vector<double> tone(unsigned channels, unsigned frames, bool opposite = true) {
    std::vector<double> values;
    for (unsigned i = 0; i < frames; ++i) {
        const double v = 0.6 * std::sin(2.0 * std::acos(-1.0) * 440.0 * i / 22050.0);
        values.push_back(v);
        if (channels == 2) {
            values.push_back(opposite ? -v : v);
        }
    }
    return values;
}

double rmsError(const std::vector<double>& wanted, const std::vector<double>& got) {
    double sum = 0;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        sum += (wanted[i] - got[i]) * (wanted[i] - got[i]);
    }
    return std::sqrt(sum / static_cast<double>(wanted.size()));
}

struct PackedCase {
    const char* name;
    PackedAdpcmKind kind;
    unsigned channels;
    bool exact;       // the project's encoder, else the greedy one
    double maxError;  // of full scale
};

const PackedCase kPackedCases[] = {
    {"exact_bits4_mono", PackedAdpcmKind::Bits4, 1, true, 0.01},
    {"exact_bits4_stereo", PackedAdpcmKind::Bits4, 2, true, 0.01},
    {"exact_bits2_6_mono", PackedAdpcmKind::Bits2_6, 1, true, 0.02},
    {"exact_bits2_6_stereo", PackedAdpcmKind::Bits2_6, 2, true, 0.02},
    {"exact_bits2_mono", PackedAdpcmKind::Bits2, 1, true, 0.04},
    {"exact_bits2_stereo", PackedAdpcmKind::Bits2, 2, true, 0.04},
    {"greedy_bits4_mono", PackedAdpcmKind::Bits4, 1, false, 0.02},
    {"greedy_bits4_stereo", PackedAdpcmKind::Bits4, 2, false, 0.02},
    {"greedy_bits2_6_mono", PackedAdpcmKind::Bits2_6, 1, false, 0.04},
    {"greedy_bits2_6_stereo", PackedAdpcmKind::Bits2_6, 2, false, 0.04},
    {"greedy_bits2_mono", PackedAdpcmKind::Bits2, 1, false, 0.08},
    {"greedy_bits2_stereo", PackedAdpcmKind::Bits2, 2, false, 0.08},
};

class PackedEncoder : public ::testing::TestWithParam<PackedCase> {};

// The encoder's bytes, decoded by the model of the rule, give back the tone: every code lands
// in its place in the byte and on its channel's state (the channels are in opposite phase, so
// a mix-up shows), and the stream holds whole bytes, at most one byte's codes past the input.
TEST_P(PackedEncoder, DecodesCloseToTheSignal) {
    const PackedCase& c = GetParam();
    for (const unsigned frames : {1U, 2U, 3U, 4U, 1001U, 1002U}) {
        const std::vector<double> wanted = tone(c.channels, frames);
        std::vector<std::int32_t> samples;
        for (const double v : wanted) {
            samples.push_back(
                tools::packedAdpcmInputOf(static_cast<std::int16_t>(std::lround(32767 * v))));
        }
        const auto bytes = c.exact ? tools::encodePackedAdpcm8(c.kind, samples, c.channels)
                                   : tools::encodePackedAdpcm8Greedy(c.kind, samples, c.channels);
        const auto decoded =
            adpcm8_model::decode(static_cast<adpcm8_model::Coding>(c.kind), bytes, c.channels);
        const std::size_t codes = (frames - 1) * c.channels;
        const std::size_t perByte = packedAdpcmSamplesPerByte(c.kind);
        ASSERT_EQ(bytes.size(), c.channels + (codes + perByte - 1) / perByte) << frames;
        ASSERT_GE(decoded.size(), samples.size());
        std::vector<double> got;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            got.push_back((decoded[i] - 128) / 128.0);
        }
        if (frames > 1000) {
            EXPECT_LT(rmsError(wanted, got), c.maxError) << frames;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PackedEncoder, ::testing::ValuesIn(kPackedCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

class Adpcm4Encoder : public ::testing::TestWithParam<unsigned> {};

TEST_P(Adpcm4Encoder, DecodesCloseToTheSignal) {
    const unsigned channels = GetParam();
    const std::vector<double> wanted = tone(channels, 1001);
    std::vector<std::int16_t> samples;
    for (const double v : wanted) {
        samples.push_back(static_cast<std::int16_t>(std::lround(32767 * v)));
    }
    const auto bytes = tools::encodeAdpcm4(samples, channels);
    EXPECT_EQ(bytes.size(), (samples.size() + 1) / 2);
    Adpcm4State state;
    std::vector<std::int16_t> decoded;
    decodeAdpcm4(bytes, channels, state, decoded);
    ASSERT_GE(decoded.size(), samples.size());
    std::vector<double> got;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        got.push_back(decoded[i] / 32767.0);
    }
    EXPECT_LT(rmsError(wanted, got), 0.01);
}

INSTANTIATE_TEST_SUITE_P(Channels, Adpcm4Encoder, ::testing::Values(1U, 2U));

}  // namespace
