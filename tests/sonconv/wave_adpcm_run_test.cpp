// WAVE files of the ADPCM codings through whole runs: blocks and the samples per block of the
// format chunk, coefficients from the format chunk, blocks passed over, cut blocks, formats
// refused, and the 0x0200 coding decoded as the same coding in a VOC file is.

#include <gtest/gtest.h>

#include "formats/bytes.h"
#include "sonconv/io/byte_source.h"
#include "sonconv/read/wave_reader.h"
#include "tests/sonconv/sample_bytes.h"
#include "tests/sonconv/test_input.h"
#include "tests/support/sonconv_runs.h"
#include "tools/fixtures.h"

namespace sonconv {
namespace {

using support::le16;
using testing::Bytes;
using testing::join;
using testing::TempDir;
using Samples = std::vector<std::int16_t>;

// A mono IMA block of 8 bytes: `sample` at step index `index`, then codes 0. At index 0 a
// code 0 keeps the sample, so the block's 9 frames all hold it.
Bytes imaBlock(int sample, int index = 0) {
    // The index is written as two bytes, the step index and then one that has to be 0. The damaged
    // blocks of the table use this: 89 is past the last step index, 88, and 0x0101 is a valid
    // index of 1 followed by a byte that is not 0.
    return join({le16({sample, index}), Bytes(4, 0)});
}

// Cuts a block short. Five bytes of an IMA block are its 4-byte header and one byte of codes, of
// which only the header's sample is expected in the output.
Bytes firstBytes(Bytes bytes, std::size_t count) {
    bytes.resize(count);
    return bytes;
}

// A mono Microsoft block of 9 bytes naming pair `pair`: samples `older` and `newer`, delta
// 16, then two bytes of codes 0: four more frames that the pair predicts.
Bytes msBlock(std::uint8_t pair, int newer, int older) {
    // The newer sample is stored first but played second, so msBlock(1, 100, 40) begins 40, 100.
    return join({{pair}, le16({16, newer, older}), {0, 0}});
}

// `extra` is what follows the common fields of the format chunk: for IMA the samples per block,
// for Microsoft ADPCM the samples per block, the number of coefficient pairs and the pairs
// themselves.
tools::WaveFileLayout adpcmLayout(std::uint16_t tag, std::uint16_t channels,
                                  std::uint16_t blockAlign, Bytes extra) {
    tools::WaveFileLayout layout;
    layout.formatTag = tag;
    layout.channels = channels;
    layout.bitsPerSample = 4;
    layout.rate = 8000;
    layout.blockAlign = blockAlign;
    layout.extraFormatBytes = std::move(extra);
    return layout;
}

struct RunResult {
    int status = -1;
    std::string err;
    Samples samples;
};

// Relies on readWaveLayout() leaving the source at the first data byte. The buffer is then shrunk
// to what was really read, so a data size larger than the file shows up as missing samples and not
// as zeros.
Samples samplesOfWave(const Bytes& file) {
    ByteSource source = ByteSource::fromMemory(file);
    testing::WarningList warnings;
    const WaveLayout layout = readWaveLayout(source, warnings);
    Samples samples;
    Bytes data(static_cast<std::size_t>(layout.dataBytes));
    data.resize(source.read(data));
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        samples.push_back(static_cast<std::int16_t>(formats::loadLe16(data, i)));
    }
    return samples;
}

// Writes the input under `name`, converts it to 16-bit WAVE so that the result can be compared
// sample by sample, and reads the output back while the temporary directory still exists.
RunResult convert(const Bytes& input, const std::string& name = "in.wav") {
    TempDir dir;
    testing::writeFile(dir / name, input);
    const testing::Outcome outcome =
        testing::runInProcess({"-t", "wav", "-b", "16", dir / name, dir / "out.wav"});
    return {outcome.status, outcome.err, samplesOfWave(testing::readFile(dir / "out.wav"))};
}

Samples repeated(std::initializer_list<std::pair<int, std::size_t>> runs) {
    Samples out;
    for (const auto& [value, count] : runs) {
        out.insert(out.end(), count, static_cast<std::int16_t>(value));
    }
    return out;
}

struct Case {
    const char* name;
    tools::WaveFileLayout layout;
    Bytes data;
    Samples samples;
    const char* warning;  // a part of the one warning expected; empty for none
};

// The offsets in the warnings count from the start of the file. For IMA the data begins at 12 + 8
// + 20 + 8 = 48, so the second block of 8 bytes is at 56; two coefficient pairs make the format
// chunk 30 bytes long and put the first Microsoft block at 58. Coefficients are in units of 1/256:
// the pair 256, 0 repeats the newer sample, and 0, 0 predicts silence, which is why 9, 9 is
// followed by four zeros.
const Case kCases[] = {
    {"ImaWholeBlocks", adpcmLayout(0x11, 1, 8, le16({9})),
     join({imaBlock(100), imaBlock(-200), imaBlock(300)}),
     repeated({{100, 9}, {-200, 9}, {300, 9}}), ""},
    {"ImaFewerSamplesPerBlock", adpcmLayout(0x11, 1, 8, le16({5})),
     join({imaBlock(100), imaBlock(200)}), repeated({{100, 5}, {200, 5}}), ""},
    {"ImaSamplesPerBlockPastTheBlockIgnored", adpcmLayout(0x11, 1, 8, le16({50})),
     join({imaBlock(7)}), repeated({{7, 9}}), ""},
    {"ImaDamagedBlockPassedOver", adpcmLayout(0x11, 1, 8, le16({9})),
     join({imaBlock(100), imaBlock(0, 89), imaBlock(0, 0x0101), imaBlock(300)}),
     repeated({{100, 9}, {300, 9}}), "2 damaged blocks passed over, the first at offset 56"},
    {"ImaLastBlockCut", adpcmLayout(0x11, 1, 8, le16({9})),
     join({imaBlock(100), firstBytes(imaBlock(5), 5)}), repeated({{100, 9}, {5, 1}}), ""},
    {"ImaStereo", adpcmLayout(0x11, 2, 16, le16({9})), join({le16({10, 0, -10, 0}), Bytes(8, 0)}),
     Samples{10, -10, 10, -10, 10, -10, 10, -10, 10, -10, 10, -10, 10, -10, 10, -10, 10, -10}, ""},
    // Pair 1 of this list predicts twice the sample before the last: 40, 100, 80, 200, 160, 400.
    {"MsCoefficientsOfTheFormatChunk",
     adpcmLayout(2, 1, 9, join({le16({6, 2}), le16({0, 0, 0, 512})})), msBlock(1, 100, 40),
     Samples{40, 100, 80, 200, 160, 400}, ""},
    {"MsStandardPairs",
     adpcmLayout(2, 1, 9,
                 join({le16({6, 7}),
                       le16({256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232})})),
     join({msBlock(0, 50, 50), msBlock(2, 9, 9)}), repeated({{50, 6}, {9, 2}, {0, 4}}), ""},
    {"MsPairPastTheListPassedOver",
     adpcmLayout(2, 1, 9, join({le16({6, 2}), le16({256, 0, 0, 0})})),
     join({msBlock(2, 1, 1), msBlock(0, 3, 3)}), repeated({{3, 6}}),
     "1 damaged block passed over, the first at offset 58"},
};

class WaveAdpcmRuns : public ::testing::TestWithParam<Case> {};

TEST_P(WaveAdpcmRuns, SamplesAndWarnings) {
    const Case& c = GetParam();
    const RunResult result = convert(tools::makeWave(c.layout, c.data));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.samples, c.samples);
    // An empty string asks for no output on the error stream at all, while any other has to appear
    // somewhere in it.
    if (*c.warning == '\0') {
        EXPECT_EQ(result.err, "");
    } else {
        EXPECT_NE(result.err.find(c.warning), std::string::npos) << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, WaveAdpcmRuns, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(WaveAdpcm, Tag0x0200DecodesAsCodec0x0200OfAVocFile) {
    Bytes codes;
    for (int i = 0; i < 999; ++i) {
        // A fixed mixture of byte values, so that the decoder meets many steps up and down and a
        // failure can be repeated.
        codes.push_back(static_cast<std::uint8_t>((i * 37 + i / 7) & 0xFF));
    }
    for (const std::uint16_t channels : {std::uint16_t{1}, std::uint16_t{2}}) {
        const RunResult wave =
            convert(tools::makeWave(adpcmLayout(0x0200, channels, 1, {}), codes));
        const RunResult voc =
            convert(tools::makeVoc({tools::newSoundDataBlock(
                        8000, 4, static_cast<std::uint8_t>(channels), 0x0200, codes)}),
                    "in.voc");
        EXPECT_EQ(wave.status, 0) << wave.err;
        EXPECT_EQ(voc.status, 0) << voc.err;
        // Each byte holds two codes and none is set aside as a header, so 999 bytes give 1998
        // samples, in stereo 999 for each channel. This also keeps the comparison below from
        // passing on two empty results.
        EXPECT_EQ(wave.samples.size(), codes.size() * 2);
        EXPECT_EQ(wave.samples, voc.samples);
    }
}

struct Refused {
    const char* name;
    tools::WaveFileLayout layout;
    const char* reason;
};

// Each layout should fail for the reason it names. Stereo IMA needs 4 header bytes per channel, 8
// in all, so blocks of 6 are too small. The layout of three channels also lists no coefficients,
// so the channels have to be checked first for its message to appear.
const Refused kRefused[] = {
    {"ImaOfThreeBits",
     [] {
         // adpcmLayout() sets 4 bits, so the copy is changed afterwards.
         tools::WaveFileLayout l = adpcmLayout(0x11, 1, 8, le16({9}));
         l.bitsPerSample = 3;
         return l;
     }(),
     "3-bit IMA ADPCM (4 bits are read)"},
    {"ImaBlockWithoutRoomForItsHeaders", adpcmLayout(0x11, 2, 6, le16({1})),
     "IMA ADPCM in blocks of 6 bytes, too small for 2 channels"},
    {"MsOfThreeChannels", adpcmLayout(2, 3, 21, le16({2, 0})),
     "Microsoft ADPCM of 3 channels (1 or 2 are read)"},
    {"MsWithoutCoefficients", adpcmLayout(2, 1, 9, le16({6, 0})),
     "Microsoft ADPCM without coefficients"},
    {"Adpcm0x0200OfThreeChannels", adpcmLayout(0x0200, 3, 3, {}),
     "ADPCM of format 0x0200 of 3 channels"},
};

class WaveAdpcmRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(WaveAdpcmRefused, NamingWhy) {
    // The data is 64 zero bytes for each layout, so only the format chunk differs between the
    // cases.
    const RunResult result = convert(tools::makeWave(GetParam().layout, Bytes(64, 0)));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(GetParam().reason), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Formats, WaveAdpcmRefused, ::testing::ValuesIn(kRefused),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(WaveAdpcm, InfoCountsTheFramesOfTheBlocks) {
    TempDir dir;
    testing::writeFile(dir / "in.wav",
                       tools::makeWave(adpcmLayout(0x11, 1, 8, le16({5})),
                                       join({imaBlock(1), imaBlock(2), {0, 0, 0, 0, 0}})));
    const testing::Outcome outcome = testing::runInProcess({"--info", "--json", dir / "in.wav"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::string out(outcome.out.begin(), outcome.out.end());
    EXPECT_NE(out.find("\"coding\":\"ima-adpcm\""), std::string::npos) << out;
    // Two whole blocks count 5 frames each, as the format chunk says, and the last one, cut to 5
    // bytes, adds its header's sample: 5 + 5 + 1 = 11. That cut is not to be reported as a partial
    // frame.
    EXPECT_NE(out.find("\"frames\":11"), std::string::npos) << out;
    EXPECT_EQ(out.find("partialFrame"), std::string::npos) << out;
}

}  // namespace
}  // namespace sonconv
