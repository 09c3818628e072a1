// --strict: the warnings that mean sound was lost or changed end the run with status 1 and
// nothing written (to standard output the output stops where the fault is met); the other
// warnings stay warnings.

#include <filesystem>

#include <gtest/gtest.h>

#include "formats/wave.h"
#include "tests/support/sonconv_runs.h"
#include "tools/fixtures.h"

namespace sonconv {
namespace {

using testing::Bytes;
using testing::TempDir;

Bytes voc(std::vector<tools::VocBlock> blocks, bool terminator = true) {
    tools::VocFileLayout layout;
    layout.terminator = terminator;
    return tools::makeVoc(blocks, layout);
}

tools::VocBlock sound(std::uint32_t rate = 8000, std::size_t frames = 800) {
    return tools::newSoundDataBlock(rate, 8, 1, 0, Bytes(frames, 100));
}

Bytes cutVoc() {
    Bytes file = voc({sound()}, false);
    file.resize(file.size() - 300);
    return file;
}

Bytes waveClaimingMore() {
    tools::WaveFileLayout layout;
    layout.claimedDataSize = 5000;
    return tools::makeWave(layout, Bytes(1000, 128));
}

Bytes imaWithADamagedBlock() {
    tools::WaveFileLayout layout;
    layout.formatTag = 0x11;
    layout.bitsPerSample = 4;
    layout.blockAlign = 8;
    layout.extraFormatBytes = {9, 0};
    return tools::makeWave(layout, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 89, 0, 0, 0, 0, 0});
}

// 257 loops played once: a WAVE file keeps 256 sampler loops.
Bytes manyLoops() {
    std::vector<tools::VocBlock> blocks;
    for (int i = 0; i < 257; ++i) {
        blocks.insert(blocks.end(),
                      {tools::repeatStartBlock(2), sound(8000, 10), tools::repeatEndBlock()});
    }
    return voc(blocks);
}

struct Case {
    const char* name;
    Bytes input;
    const char* inputName;
    const char* outputName;
    /// A part of the warning a run without --strict gives, and the error of a run with it.
    const char* message;
    /// Whether a run without --strict says it (a change of format is said under --strict
    /// alone).
    bool warnedWithout;
};

const Case kCases[] = {
    {"VocCutShort", cutVoc(), "in.voc", "out.wav", "runs 300 bytes past the end of the file", true},
    {"VocUnknownBlockPassedOver",
     voc({sound(), tools::rawBlock(std::uint8_t{20}, Bytes(5, 0)), sound()}), "in.voc", "out.wav",
     "type 20", true},
    {"WaveCutShort", waveClaimingMore(), "in.wav", "out.voc", "more than the file holds", true},
    {"WaveDamagedAdpcmBlock", imaWithADamagedBlock(), "in.wav", "out.voc",
     "1 damaged block passed over", true},
    {"SoundMadeIntoTheFirstsFormat", voc({sound(8000), sound(11025)}), "in.voc", "out.wav",
     "11025 Hz, 1 channels, 8-bit PCM made into the first sound's 8000 Hz", false},
    {"MetadataLeftOut", manyLoops(), "in.voc", "out.wav", "loops: the others are left out", true},
};

class Strict : public ::testing::TestWithParam<Case> {};

TEST_P(Strict, LossIsAnErrorAndNothingIsWritten) {
    const Case& c = GetParam();
    TempDir dir;
    testing::writeFile(dir / c.inputName, c.input);
    const std::string output = dir / c.outputName;
    std::vector<std::string> plain{"--loops=once", "-y", dir / c.inputName, output};
    const testing::Outcome lenient = testing::runInProcess(plain);
    EXPECT_EQ(lenient.status, 0) << lenient.err;
    EXPECT_EQ(lenient.err.find(c.message) != std::string::npos, c.warnedWithout) << lenient.err;

    std::vector<std::string> strict = plain;
    strict.insert(strict.begin(), "--strict");
    std::filesystem::remove(output);
    const testing::Outcome failed = testing::runInProcess(strict);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find(c.message), std::string::npos) << failed.err;
    EXPECT_EQ(failed.err.find("warning"), std::string::npos) << failed.err;
    EXPECT_FALSE(std::filesystem::exists(output));
}

INSTANTIATE_TEST_SUITE_P(Losses, Strict, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(StrictRuns, OtherWarningsStayWarnings) {
    TempDir dir;
    testing::writeFile(dir / "in.voc", voc({sound()}, false));
    const testing::Outcome outcome =
        testing::runInProcess({"--strict", dir / "in.voc", dir / "out.wav"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("Terminator"), std::string::npos) << outcome.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "out.wav"));
}

TEST(StrictRuns, StandardOutputStopsWhereTheFaultIsMet) {
    TempDir dir;
    testing::writeFile(dir / "in.voc",
                       voc({sound(8000, 1000), tools::rawBlock(std::uint8_t{20}, Bytes(5, 0)),
                            sound(8000, 1000)}));
    const testing::Outcome outcome =
        testing::runInProcess({"--strict", "-t", "wav", dir / "in.voc", "-"});
    EXPECT_EQ(outcome.status, 1);
    // The header and the first block's 1000 frames, none of the third block's.
    EXPECT_EQ(outcome.out.size(), formats::kWaveHeaderSize + 1000);
}

// A rate the converter refuses ends the run with one line: the input's name, where the sound
// is, the rate and the reason.
TEST(RateRefusal, NamesTheInputThePlaceAndTheRate) {
    TempDir dir;
    tools::WaveFileLayout layout;
    layout.rate = 500;
    testing::writeFile(dir / "in.wav", tools::makeWave(layout, Bytes(200, 128)));
    const testing::Outcome outcome =
        testing::runInProcess({"-r", "8000", dir / "in.wav", dir / "out.voc"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "sonconv: " + dir / "in.wav" +
                               ": the data chunk: 500 Hz cannot be converted: rates run from 1000 "
                               "to 1000000 Hz\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.voc"));
}

}  // namespace
}  // namespace sonconv
