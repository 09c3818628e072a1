// Data larger than one block: the split into blocks that fit 24-bit lengths and keep whole
// frames, with the progress running over the whole file. The files are made at run time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/bytes.h"
#include "tests/sonblok/sonblok_test_support.h"

namespace sonblok_test {
namespace {

// The blocks of a VOC file written in the new layout: each block's length and sample bytes.
struct Block {
    std::uint8_t type = 0;
    std::uint32_t length = 0;
    Bytes head;  // the 12 fixed bytes of a NewSoundData block
    std::size_t samplesAt = 0;
};

std::vector<Block> blocksOf(const Bytes& voc) {
    std::vector<Block> blocks;
    std::size_t at = 26;
    while (at < voc.size() && voc[at] != 0) {
        Block block;
        block.type = voc[at];
        block.length = formats::loadLe24(voc, at + 1);
        block.head.assign(voc.begin() + static_cast<std::ptrdiff_t>(at + 4),
                          voc.begin() + static_cast<std::ptrdiff_t>(at + 16));
        block.samplesAt = at + 16;
        blocks.push_back(block);
        at += 4 + block.length;
    }
    EXPECT_EQ(at + 1, voc.size()) << "one Terminator ends the file";
    return blocks;
}

// The sample bytes of all blocks, in order.
Bytes samplesOf(const Bytes& voc, const std::vector<Block>& blocks) {
    Bytes samples;
    for (const Block& block : blocks) {
        samples.insert(
            samples.end(), voc.begin() + static_cast<std::ptrdiff_t>(block.samplesAt),
            voc.begin() + static_cast<std::ptrdiff_t>(block.samplesAt + block.length - 12));
    }
    return samples;
}

TEST(LargeData, FortyMillionBytesSplitIntoThreeBlocks) {
    harness::Sandbox sandbox;
    const Bytes data = noiseBytes(40000000);
    sandbox.writeFile("BELL.WAV", wave(1, 8, 22050, data));
    const harness::RunResult result = run(sandbox, {"BELL.WAV"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kBanner + "BELL.WAV -> BELL.VOC done.\n");
    const Bytes voc = readLarge(sandbox.path("BELL.VOC"));
    const std::vector<Block> blocks = blocksOf(voc);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].length, 0xFFFFFFu);
    EXPECT_EQ(blocks[1].length, 0xFFFFFFu);
    EXPECT_EQ(blocks[2].length, 6445606u);
    const Bytes head = newSoundDataHead(0, 22050, 8, 1, 0);
    const Bytes fixed(head.begin() + 4, head.end());
    for (const Block& block : blocks) {
        EXPECT_EQ(block.type, 9);
        EXPECT_EQ(block.head, fixed);
    }
    EXPECT_TRUE(samplesOf(voc, blocks) == data);
    // The progress runs over the whole file: dataKib 39062, one line per full transfer but
    // the last of each portion.
    const std::string first = "BELL.WAV -> BELL.VOC 0 % \r";
    EXPECT_EQ(result.err.substr(0, first.size()), first);
    const std::string last = "BELL.WAV -> BELL.VOC 99 % \r";
    EXPECT_EQ(result.err.substr(result.err.size() - last.size()), last);
    EXPECT_NE(result.err.find(" 50 % \r"), std::string::npos);
    EXPECT_EQ(result.err.find(" 100 % \r"), std::string::npos);
}

TEST(LargeData, BlockLengthsAlwaysFitTwentyFourBits) {
    // 16,777,210 bytes fit no single NewSoundData block (16,777,222 would be stored as 6).
    harness::Sandbox sandbox;
    const Bytes data = noiseBytes(16777210);
    sandbox.writeFile("BELL.WAV", wave(1, 8, 22050, data));
    EXPECT_EQ(run(sandbox, {"BELL.WAV"}).status, 0);
    const Bytes voc = readLarge(sandbox.path("BELL.VOC"));
    const std::vector<Block> blocks = blocksOf(voc);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].length, 0xFFFFFFu);
    EXPECT_EQ(blocks[1].length, 7u + 12);
    EXPECT_TRUE(samplesOf(voc, blocks) == data);
}

TEST(LargeData, SplitCopiedStereoSixteenBitDataKeepWholeFrames) {
    harness::Sandbox sandbox;
    const Bytes data = noiseBytes(17000000);  // 17,000,000 bytes
    sandbox.writeFile("BELL.WAV", wave(2, 16, 44100, data));
    EXPECT_EQ(run(sandbox, {"BELL.WAV"}).status, 0);
    const Bytes voc = readLarge(sandbox.path("BELL.VOC"));
    const std::vector<Block> blocks = blocksOf(voc);
    ASSERT_EQ(blocks.size(), 2u);
    // A block boundary inside a frame would swap the channels of every later frame.
    EXPECT_EQ(blocks[0].length - 12, 16777200u);
    EXPECT_EQ((blocks[0].length - 12) % 4, 0u);
    EXPECT_EQ(blocks[1].length - 12, 222800u);
    EXPECT_TRUE(samplesOf(voc, blocks) == data);
}

TEST(LargeData, SplitReductionEqualsOneLongRun) {
    // 17,000,000 source bytes: portions of 16,777,200 and 222,800. The filter carries its
    // history across the boundary, so the output is that of one long portion.
    harness::Sandbox sandbox;
    const Bytes data = noiseBytes(17000000);
    sandbox.writeFile("BELL.WAV", wave(2, 16, 44100, data));
    const harness::RunResult result = run(sandbox, {"BELL.WAV", "/8"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kBanner + "\n\n");  // one line end per portion
    const Bytes voc = readLarge(sandbox.path("BELL.VOC"));
    const std::vector<Block> blocks = blocksOf(voc);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].length - 12, 16777200u / 4);
    EXPECT_EQ(blocks[1].length - 12, 222800u / 4);
    const Bytes head = newSoundDataHead(0, 22050, 8, 2, 0);
    const Bytes fixed(head.begin() + 4, head.end());
    EXPECT_EQ(blocks[1].head, fixed);
    EXPECT_TRUE(samplesOf(voc, blocks) == referenceReduction(data, 2));
}

}  // namespace
}  // namespace sonblok_test
