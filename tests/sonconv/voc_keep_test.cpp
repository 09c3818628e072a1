// VOC to VOC keeps the file's structure: silence blocks and loops stay blocks unless
// --silence=play or --loops=play plays them out; keep is the default for a VOC output only,
// and a usage error for a WAVE output.

#include <gtest/gtest.h>

#include "formats/bytes.h"
#include "formats/wave.h"
#include "tests/support/sonconv_runs.h"
#include "tools/fixtures.h"

namespace sonconv {
namespace {

using testing::Bytes;
using testing::TempDir;

struct Block {
    std::uint8_t type = 0;
    Bytes body;
};

// The blocks after the 26-byte header, up to the Terminator.
std::vector<Block> blocksOf(const Bytes& file) {
    std::vector<Block> blocks;
    std::size_t at = 26;
    while (at + 4 <= file.size() && file[at] != 0) {
        const std::size_t length = formats::loadLe24(file, at + 1);
        const auto body = file.begin() + static_cast<long>(at + 4);
        blocks.push_back({file[at], Bytes(body, body + static_cast<long>(length))});
        at += 4 + length;
    }
    return blocks;
}

std::string typesOf(const std::vector<Block>& blocks) {
    std::string types;
    for (const Block& block : blocks) {
        types += std::to_string(block.type);
    }
    return types;
}

Bytes structured() {
    return tools::makeVoc(
        {tools::newSoundDataBlock(8000, 8, 1, 0, Bytes(100, 90)), tools::silenceBlock(1999, 131),
         tools::markerBlock(7), tools::repeatStartBlock(2),
         tools::newSoundDataBlock(8000, 8, 1, 0, Bytes(50, 60)), tools::repeatEndBlock(),
         tools::newSoundDataBlock(8000, 8, 1, 0, Bytes(30, 200))});
}

struct Case {
    const char* name;
    std::vector<std::string> options;
    /// The block types of the output, in order: 9 sound, 3 silence, 4 marker, 6 and 7 loop.
    const char* types;
    /// Sample bytes of every sound block together.
    std::size_t soundBytes;
};

const Case kCases[] = {
    {"KeptByDefault", {}, "9346979", 180},
    {"KeptWhenAsked", {"--silence=keep", "--loops=keep"}, "9346979", 180},
    {"SilencePlayed", {"--silence=play"}, "946979", 180 + 1999},
    {"SilenceSkipped", {"--silence=skip"}, "946979", 180},
    {"LoopsPlayed", {"--loops=play"}, "9349", 280},
    {"WithoutMetadataLoopsArePlayed", {"--no-metadata"}, "939", 280},
};

class VocKeeps : public ::testing::TestWithParam<Case> {};

TEST_P(VocKeeps, BlocksOfTheOutput) {
    TempDir dir;
    testing::writeFile(dir / "in.voc", structured());
    std::vector<std::string> args = GetParam().options;
    args.insert(args.end(), {"-t", "voc", dir / "in.voc", dir / "out.voc"});
    const testing::Outcome outcome = testing::runInProcess(args);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<Block> blocks = blocksOf(testing::readFile(dir / "out.voc"));
    EXPECT_EQ(typesOf(blocks), GetParam().types);
    std::size_t sound = 0;
    for (const Block& block : blocks) {
        if (block.type == 9) {
            sound += block.body.size() - 12;
        } else if (block.type == 3) {
            EXPECT_EQ(block.body, (Bytes{0xCF, 0x07, 131}));  // 1999 and the time constant kept
        } else if (block.type == 6) {
            EXPECT_EQ(block.body, (Bytes{2, 0}));
        }
    }
    EXPECT_EQ(sound, GetParam().soundBytes);
}

INSTANTIATE_TEST_SUITE_P(Structure, VocKeeps, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(VocKeepsForWave, KeepIsAUsageErrorAndPlayTheDefault) {
    TempDir dir;
    testing::writeFile(dir / "in.voc", structured());
    for (const char* keep : {"--silence=keep", "--loops=keep"}) {
        const testing::Outcome outcome =
            testing::runInProcess({keep, dir / "in.voc", dir / "out.wav"});
        EXPECT_EQ(outcome.status, 2) << keep;
        EXPECT_NE(outcome.err.find(std::string(keep) + " keeps VOC blocks"), std::string::npos)
            << outcome.err;
    }
    ASSERT_EQ(
        testing::runInProcess({"--no-metadata", "-b", "8", dir / "in.voc", dir / "out.wav"}).status,
        0);
    // 100 frames, 1999 of silence, the loop's 50 three times, 30, and the pad byte of odd data.
    EXPECT_EQ(testing::readFile(dir / "out.wav").size(), formats::kWaveHeaderSize + 2279 + 1);
}

}  // namespace
}  // namespace sonconv
