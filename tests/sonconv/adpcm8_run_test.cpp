// The 8-bit ADPCMs through whole runs. Reading: random payloads of each coding in both layouts,
// a sound block with SoundContinue blocks after it, two sound blocks in a row, stereo, and
// 16-bit output, each against the model of the hardware's rule. Writing: -e adpcm8-... in both
// layouts, the blocks it writes, a new sound after a marker, and codes as good as the exact
// search run on its own.

#include <gtest/gtest.h>

#include <random>

#include "codecs/adpcm8_encoder.h"
#include "formats/bytes.h"
#include "tests/codecs/adpcm8_model.h"
#include "tests/support/sonconv_runs.h"
#include "tools/fixtures.h"
#include "tools/voc_encoders.h"

namespace sonconv {
namespace {

using adpcm8_model::Coding;
using testing::Bytes;
using testing::TempDir;

// The sample bytes of a WAVE file's data chunk.
Bytes waveData(const Bytes& file) {
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::uint32_t size = formats::loadLe32(file, at + 4);
        if (file[at] == 'd' && file[at + 1] == 'a' && file[at + 2] == 't' && file[at + 3] == 'a') {
            return Bytes(file.begin() + static_cast<long>(at + 8),
                         file.begin() +
                             static_cast<long>(std::min<std::size_t>(at + 8 + size, file.size())));
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

struct Block {
    std::uint8_t type;
    Bytes body;
};

// The blocks of a VOC file after its 26-byte header, up to the Terminator.
std::vector<Block> vocBlocks(const Bytes& file) {
    std::vector<Block> blocks;
    std::size_t at = 26;
    while (at < file.size() && file[at] != 0) {
        const std::uint32_t length = formats::loadLe24(file, at + 1);
        blocks.push_back({file[at], Bytes(file.begin() + static_cast<long>(at + 4),
                                          file.begin() + static_cast<long>(at + 4 + length))});
        at += 4 + length;
    }
    return blocks;
}

enum class Layout { New, Old };
enum class Shape { OneBlock, WithContinues, TwoSoundBlocks };

struct ReadCase {
    const char* name;
    Coding coding;
    Layout layout;
    unsigned channels;
    Shape shape;
    bool sixteenBits;
};

const ReadCase kReadCases[] = {
    {"bits4_new", Coding::Four, Layout::New, 1, Shape::OneBlock, false},
    {"bits2_6_new_continues", Coding::TwoSix, Layout::New, 1, Shape::WithContinues, false},
    {"bits2_old_two_sounds", Coding::Two, Layout::Old, 1, Shape::TwoSoundBlocks, false},
    {"bits4_old_continues", Coding::Four, Layout::Old, 1, Shape::WithContinues, false},
    {"bits2_6_old_two_sounds", Coding::TwoSix, Layout::Old, 1, Shape::TwoSoundBlocks, false},
    {"bits2_new_continues", Coding::Two, Layout::New, 1, Shape::WithContinues, false},
    {"bits4_stereo_new_two_sounds", Coding::Four, Layout::New, 2, Shape::TwoSoundBlocks, false},
    {"bits2_6_stereo_old_continues", Coding::TwoSix, Layout::Old, 2, Shape::WithContinues, false},
    {"bits2_stereo_new_continues", Coding::Two, Layout::New, 2, Shape::WithContinues, false},
    {"bits4_sixteen_bits", Coding::Four, Layout::New, 1, Shape::WithContinues, true},
    {"bits2_6_stereo_sixteen_bits", Coding::TwoSix, Layout::New, 2, Shape::TwoSoundBlocks, true},
    {"bits2_old_sixteen_bits", Coding::Two, Layout::Old, 1, Shape::OneBlock, true},
};

class Adpcm8Reading : public ::testing::TestWithParam<ReadCase> {};

// A sound block of the coding in the case's layout (8000 Hz).
void addSoundBlock(const ReadCase& c, const Bytes& payload, std::vector<tools::VocBlock>& blocks) {
    const auto code = static_cast<std::uint8_t>(c.coding);
    if (c.layout == Layout::New) {
        const auto bits = static_cast<std::uint8_t>(5 - code);
        blocks.push_back(tools::newSoundDataBlock(8000, bits, static_cast<std::uint8_t>(c.channels),
                                                  code, payload));
        return;
    }
    if (c.channels == 2) {
        blocks.push_back(tools::extendedBlock(49536, 1, code));
    }
    blocks.push_back(tools::soundDataBlock(131, payload, code));
}

TEST_P(Adpcm8Reading, DecodesAsTheModel) {
    const ReadCase& c = GetParam();
    std::mt19937 random(static_cast<unsigned>(c.coding) * 7 + c.channels);
    const auto payload = [&] {
        Bytes bytes(50 + random() % 400);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        return bytes;
    };
    std::vector<tools::VocBlock> blocks;
    Bytes expected;
    adpcm8_model::Player player = adpcm8_model::playerFor(c.coding, c.channels);
    const int sounds = c.shape == Shape::TwoSoundBlocks ? 2 : 1;
    for (int sound = 0; sound < sounds; ++sound) {
        player.start();
        Bytes samples;
        const Bytes first = payload();
        addSoundBlock(c, first, blocks);
        player.play(first, samples);
        for (int more = 0; c.shape == Shape::WithContinues && more < 2; ++more) {
            const Bytes next = payload();
            blocks.push_back(tools::soundContinueBlock(next));
            player.play(next, samples);
        }
        // A frame that a sound leaves unfinished is not played.
        samples.resize(samples.size() / c.channels * c.channels);
        expected.insert(expected.end(), samples.begin(), samples.end());
    }
    if (c.sixteenBits) {
        Bytes wide;
        for (const std::uint8_t v : expected) {
            wide.push_back(0);
            wide.push_back(static_cast<std::uint8_t>(v - 128));
        }
        expected = wide;
    }
    TempDir dir;
    testing::writeFile(dir / "in.voc", tools::makeVoc(blocks));
    std::vector<std::string> args{"-q", "-y"};
    if (c.sixteenBits) {
        args.insert(args.end(), {"-b", "16"});
    }
    args.insert(args.end(), {dir / "in.voc", dir / "out.wav"});
    const testing::Outcome outcome = testing::runInProcess(args);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(waveData(testing::readFile(dir / "out.wav")), expected);
}

INSTANTIATE_TEST_SUITE_P(Codings, Adpcm8Reading, ::testing::ValuesIn(kReadCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// The least squared error the exact search finds for `x`, and the one of the decoded file.
std::int64_t missOf(const Bytes& decoded, const std::vector<std::int32_t>& x) {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const std::int64_t miss = 256 * std::int64_t{decoded[i]} - x[i];
        sum += miss * miss;
    }
    return sum;
}

std::int64_t searchMiss(codecs::PackedAdpcmKind kind, const std::vector<std::int32_t>& x) {
    codecs::Adpcm8Encoder encoder(kind);
    std::vector<std::uint8_t> symbols;
    encoder.push(x, symbols);
    encoder.finish(codecs::packedAdpcmPadding(kind, x.size()), symbols);
    Bytes bytes{symbols[0]};
    codecs::PackedAdpcmPacker packer{kind};
    for (std::size_t i = 1; i < symbols.size(); ++i) {
        codecs::packPackedAdpcmCode(packer, symbols[i], bytes);
    }
    return missOf(adpcm8_model::decode(static_cast<Coding>(kind), bytes, 1), x);
}

struct WriteCase {
    const char* name;
    const char* coding;
    codecs::PackedAdpcmKind kind;
    bool oldLayout;
    unsigned inputBits;
    std::size_t frames;
};

const WriteCase kWriteCases[] = {
    {"bits4_new_16", "adpcm8-4", codecs::PackedAdpcmKind::Bits4, false, 16, 5001},
    {"bits2_6_new_8", "adpcm8-2.6", codecs::PackedAdpcmKind::Bits2_6, false, 8, 5002},
    {"bits2_old_16", "adpcm8-2", codecs::PackedAdpcmKind::Bits2, true, 16, 5003},
    {"bits4_old_8", "adpcm8-4", codecs::PackedAdpcmKind::Bits4, true, 8, 2},
    {"bits2_6_old_16", "adpcm8-2.6", codecs::PackedAdpcmKind::Bits2_6, true, 16, 5000},
    {"bits2_new_8", "adpcm8-2", codecs::PackedAdpcmKind::Bits2, false, 8, 1},
};

class Adpcm8Writing : public ::testing::TestWithParam<WriteCase> {};

// One sound block of the coding (the codec and the bits of a code in the new layout, the pack
// method and the time constant of 22050 Hz in the old), whose decoding misses the input by the
// least that the exact search finds, and plays up to three samples more than the input.
TEST_P(Adpcm8Writing, OneSoundBlockOfTheLeastError) {
    const WriteCase& c = GetParam();
    const std::vector<std::int16_t> music = tools::musicClip(22050, c.frames);
    std::vector<std::int32_t> x;
    Bytes data;
    for (const std::int16_t s : music) {
        if (c.inputBits == 8) {
            const auto v = static_cast<std::uint8_t>((s >> 8) + 128);
            data.push_back(v);
            x.push_back(256 * v);
        } else {
            data.push_back(static_cast<std::uint8_t>(s & 0xFF));
            data.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
            x.push_back(std::int32_t{s} + 32768);
        }
    }
    tools::WaveFileLayout layout;
    layout.bitsPerSample = static_cast<std::uint16_t>(c.inputBits);
    TempDir dir;
    testing::writeFile(dir / "in.wav", tools::makeWave(layout, data));
    std::vector<std::string> args{"-q", "-e", c.coding, dir / "in.wav", dir / "out.voc"};
    if (c.oldLayout) {
        args.insert(args.begin(), "--old");
    }
    const testing::Outcome outcome = testing::runInProcess(args);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<Block> blocks = vocBlocks(testing::readFile(dir / "out.voc"));
    ASSERT_EQ(blocks.size(), 1U);
    const auto code = static_cast<std::uint8_t>(c.kind);
    Bytes payload;
    if (c.oldLayout) {
        EXPECT_EQ(blocks[0].type, 1);
        EXPECT_EQ(blocks[0].body[0], 211);  // 22050 Hz
        EXPECT_EQ(blocks[0].body[1], code);
        payload.assign(blocks[0].body.begin() + 2, blocks[0].body.end());
    } else {
        EXPECT_EQ(blocks[0].type, 9);
        EXPECT_EQ(formats::loadLe32(blocks[0].body, 0), 22050U);
        EXPECT_EQ(blocks[0].body[4], 5 - code);
        EXPECT_EQ(blocks[0].body[5], 1);
        EXPECT_EQ(formats::loadLe16(blocks[0].body, 6), code);
        payload.assign(blocks[0].body.begin() + 12, blocks[0].body.end());
    }
    const Bytes decoded = adpcm8_model::decode(static_cast<Coding>(c.kind), payload, 1);
    ASSERT_EQ(decoded.size(), x.size() + codecs::packedAdpcmPadding(c.kind, x.size()));
    EXPECT_EQ(missOf(decoded, x), searchMiss(c.kind, x));
    const std::vector<std::int32_t> greedyInput(x);
    const auto greedy = tools::encodePackedAdpcm8Greedy(c.kind, greedyInput, 1);
    EXPECT_LE(missOf(decoded, x),
              missOf(adpcm8_model::decode(static_cast<Coding>(c.kind), greedy, 1), x));
}

INSTANTIATE_TEST_SUITE_P(Codings, Adpcm8Writing, ::testing::ValuesIn(kWriteCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// A marker splits the sound: the part after it is a sound block of its own, with its own
// reference byte, searched afresh; each part's error is the least the search finds for it.
TEST(Adpcm8Writing, MarkerStartsANewSoundAndSearch) {
    const std::vector<std::int16_t> music = tools::musicClip(22050, 3000);
    Bytes first;
    Bytes second;
    std::vector<std::int32_t> x1;
    std::vector<std::int32_t> x2;
    for (std::size_t i = 0; i < music.size(); ++i) {
        const auto v = static_cast<std::uint8_t>((music[i] >> 8) + 128);
        (i < 1000 ? first : second).push_back(v);
        (i < 1000 ? x1 : x2).push_back(256 * v);
    }
    TempDir dir;
    testing::writeFile(dir / "in.voc",
                       tools::makeVoc({tools::soundDataBlock(211, first), tools::markerBlock(7),
                                       tools::soundDataBlock(211, second)}));
    const testing::Outcome outcome = testing::runInProcess(
        {"-q", "-t", "voc", "-e", "adpcm8-2.6", dir / "in.voc", dir / "out.voc"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<Block> blocks = vocBlocks(testing::readFile(dir / "out.voc"));
    ASSERT_EQ(blocks.size(), 3U);
    EXPECT_EQ(blocks[0].type, 9);
    EXPECT_EQ(blocks[1].type, 4);
    EXPECT_EQ(blocks[2].type, 9);
    const auto kind = codecs::PackedAdpcmKind::Bits2_6;
    const auto decode = [](const Block& block) {
        return adpcm8_model::decode(Coding::TwoSix,
                                    Bytes(block.body.begin() + 12, block.body.end()), 1);
    };
    EXPECT_EQ(missOf(decode(blocks[0]), x1), searchMiss(kind, x1));
    EXPECT_EQ(missOf(decode(blocks[2]), x2), searchMiss(kind, x2));
}

// A sound of more codes than 1 MiB holds goes on in SoundContinue blocks of at most 1 MiB,
// which the decoder runs on the state of the block before.
TEST(Adpcm8Writing, SoundContinueBlocksOfAtMostOneMiB) {
#ifndef NDEBUG
    GTEST_SKIP() << "2.2 million samples take minutes without optimisation";
#endif
    const std::size_t frames = 2'200'000;
    Bytes data(frames);
    std::mt19937 random(5);
    double phase = 0;
    for (auto& v : data) {
        phase += 0.03 + 0.01 * static_cast<double>(random() % 3);
        v = static_cast<std::uint8_t>(128 + std::lround(90 * std::sin(phase)));
    }
    tools::WaveFileLayout layout;
    TempDir dir;
    testing::writeFile(dir / "in.wav", tools::makeWave(layout, data));
    const testing::Outcome outcome =
        testing::runInProcess({"-q", "-e", "adpcm8-4", dir / "in.wav", dir / "out.voc"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<Block> blocks = vocBlocks(testing::readFile(dir / "out.voc"));
    ASSERT_EQ(blocks.size(), 2U);
    EXPECT_EQ(blocks[0].type, 9);
    EXPECT_EQ(blocks[0].body.size(), 12U + 1024 * 1024);
    EXPECT_EQ(blocks[1].type, 2);
    adpcm8_model::Player player = adpcm8_model::playerFor(Coding::Four, 1);
    Bytes decoded;
    player.play(Bytes(blocks[0].body.begin() + 12, blocks[0].body.end()), decoded);
    player.play(blocks[1].body, decoded);
    ASSERT_EQ(decoded.size(), frames + 1);
    std::int64_t worst = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        worst = std::max<std::int64_t>(worst, std::abs(int{decoded[i]} - int{data[i]}));
    }
    EXPECT_LT(worst, 16);
}

}  // namespace
}  // namespace sonconv
