// The header the converter states for its settings: the rate the data are at, the width and
// the channels of the target, the data written so far.

#include "sonriff/wave_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RateCase {
    const char* name;
    std::uint16_t channels;
    std::uint32_t targetRate;
    std::uint16_t requestedRate;
    bool sixteenBit;
    bool newSoundDataSeen;
    std::uint32_t rate;  // the rate the header states
    std::uint16_t bits;
};

class WaveHeaderRate : public ::testing::TestWithParam<RateCase> {};

// Once a NewSoundData block was converted, the header claims requestedRate (the rate the data
// are at), not the targetRate that the walker halves for a stereo block.
TEST_P(WaveHeaderRate, RateOfTheConvertedData) {
    const RateCase& c = GetParam();
    sonriff::Request request;
    request.targetChannels = c.channels;
    request.requestedRate = c.requestedRate;
    sonriff::FileState file(request);
    file.targetRate = c.targetRate;
    file.sixteenBit = c.sixteenBit;
    file.newSoundDataSeen = c.newSoundDataSeen;
    file.dataByteCount = 1001;
    const formats::PcmWaveHeader header = sonriff::waveHeaderFor(request, file);
    EXPECT_EQ(header.channels, c.channels);
    EXPECT_EQ(header.sampleRate, c.rate);
    EXPECT_EQ(header.bitsPerSample, c.bits);
    EXPECT_EQ(header.dataSize, 1001u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaveHeaderRate,
    ::testing::Values(RateCase{"StereoBlockStereoTarget", 2, 11025, 22050, true, true, 22050, 16},
                      RateCase{"StereoBlockMonoTarget", 1, 22050, 44100, false, true, 44100, 8},
                      RateCase{"MonoBlockStereoTarget", 2, 11025, 11025, false, true, 11025, 8},
                      RateCase{"BeforeNewSoundData", 2, 11025, 22050, true, false, 11025, 16},
                      RateCase{"OddRateSixteenBitMono", 1, 7, 8000, true, false, 7, 16}),
    [](const ::testing::TestParamInfo<RateCase>& case_info) {
        return std::string(case_info.param.name);
    });

}  // namespace
