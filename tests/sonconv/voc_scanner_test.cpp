/*
 * Runs VocScanner over VOC files built in memory by the fixtures, each served as memory, as a file
 * and through a pipe. The table cases call next() until it gives nothing and compare the records,
 * their offsets and the warnings. The tests after them mix next() with the calls that depend on
 * its position: readPayload() gives the bytes of the block last returned, beginLoop() follows a
 * loop start, and repeatLoop() follows the loop's end. The last test needs no scanner and checks
 * how vocFrameCount() turns payload bytes into frames.
 */
#include "sonconv/read/voc_reader.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "tests/sonconv/test_input.h"
#include "tools/fixtures.h"

namespace sonconv {
namespace {

using testing::InputKind;
using testing::TestInput;
using tools::Bytes;

// What one record should hold. A row such as {8} or {kTerm} leaves the sound fields at their
// defaults because they are compared only for types 1, 2 and 9; the payload is compared for each
// record, so such a row also says that it is 0.
struct ExpectedBlock {
    std::uint8_t type;
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    VocCoding coding = VocCoding::Unknown;
    bool usable = false;
    std::uint64_t payload = 0;
};

struct Case {
    const char* name;
    std::vector<tools::VocBlock> blocks;
    std::vector<ExpectedBlock> expected;
    // The kinds in the order they are raised, repeats included, for an input whose size is known.
    std::vector<VocWarningKind> warnings;
    // When false, no closing block is written, so the expected list has no kTerm row. The cases
    // that cut the tail need this, or the first byte taken off would be the terminator.
    bool terminator = true;
    std::size_t cutTail = 0;  // bytes taken off the end of the file
};

Bytes bytesOf(std::size_t n, std::uint8_t value = 0x80) {
    return Bytes(n, value);
}

using K = VocWarningKind;
using C = VocCoding;
constexpr std::uint8_t kTerm = 0;

// GoogleTest finds this by the type of its argument and prints the name for a failing parameter
// instead of a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// A sound data block stores its rate as a time constant, 1000000 / (256 - constant). Constant 166
// gives 11111 and 211 gives 22222, yet the rows want the common rates 11025 and 22050; 0 gives
// 3906, which stays. An extended block has a finer one, 256000000 / (65536 - constant), shared
// among the channels: 59732 gives 44107, so 22053 for each of two, and is not moved to 22050. It
// holds for one sound data block only, so the next returns to 11025 and one channel.
const Case kCases[] = {
    {"TimeConstantsOfCommonRatesAreExact",
     {tools::soundDataBlock(166, bytesOf(10)), tools::soundDataBlock(211, bytesOf(4)),
      tools::soundDataBlock(131, bytesOf(4)), tools::soundDataBlock(0, bytesOf(1))},
     {{1, 11025, 1, C::Pcm8, true, 10},
      {1, 22050, 1, C::Pcm8, true, 4},
      {1, 8000, 1, C::Pcm8, true, 4},
      {1, 3906, 1, C::Pcm8, true, 1},
      {kTerm}},
     {}},
    {"ExtendedGivesRateAndChannelsOfTheNextSoundData",
     {tools::extendedBlock(59732, 1), tools::markerBlock(3), tools::soundDataBlock(166, bytesOf(8)),
      tools::soundDataBlock(166, bytesOf(8))},
     {{8}, {4}, {1, 22053, 2, C::Pcm8, true, 8}, {1, 11025, 1, C::Pcm8, true, 8}, {kTerm}},
     {}},
    {"NewSoundDataCodecs",
     {tools::newSoundDataBlock(44100, 16, 2, 4, bytesOf(8, 0)),
      tools::newSoundDataBlock(8000, 8, 1, 6, bytesOf(3)),
      tools::newSoundDataBlock(8000, 8, 1, 7, bytesOf(3)),
      tools::newSoundDataBlock(11025, 4, 1, 0x0200, bytesOf(3)),
      tools::newSoundDataBlock(11025, 8, 1, 2, bytesOf(3)),
      tools::newSoundDataBlock(11025, 8, 1, 0x55, bytesOf(3)),
      tools::newSoundDataBlock(0, 8, 1, 0, bytesOf(3)),
      tools::newSoundDataBlock(8000, 8, 0, 0, bytesOf(3))},
     {{9, 44100, 2, C::Pcm16, true, 8},
      {9, 8000, 1, C::Alaw, true, 3},
      {9, 8000, 1, C::Mulaw, true, 3},
      {9, 11025, 1, C::Adpcm4, true, 3},
      {9, 11025, 1, C::Adpcm8To3, true, 3},
      {9, 11025, 1, C::Unknown, false, 3},
      {9, 0, 1, C::Pcm8, false, 3},
      {9, 8000, 0, C::Pcm8, false, 3},
      {kTerm}},
     {K::UnknownCoding, K::UnknownCoding, K::UnknownCoding}},
    {"SoundContinueCarriesTheBlockBefore",
     {tools::soundContinueBlock(bytesOf(2)), tools::extendedBlock(53927, 1),
      tools::soundDataBlock(166, bytesOf(4)), tools::silenceBlock(100, 166),
      tools::soundContinueBlock(bytesOf(6))},
     {{2, 0, 0, C::Unknown, false, 2},
      {8},
      {1, 11025, 2, C::Pcm8, true, 4},
      {3},
      {2, 11025, 2, C::Pcm8, true, 6},
      {kTerm}},
     {K::ContinueBeforeSound}},
    {"PackedSoundDataStartsOnePackedStream",
     {tools::soundDataBlock(166, bytesOf(5), 1), tools::soundDataBlock(166, bytesOf(5), 3),
      tools::soundDataBlock(166, bytesOf(5), 9)},
     {{1, 11025, 1, C::Adpcm8To4, true, 5},
      {1, 11025, 1, C::Adpcm8To2, true, 5},
      {1, 11025, 1, C::Unknown, false, 5},
      {kTerm}},
     {K::UnknownCoding}},
    {"FixedSizeBlocksAreReadBySizeNotByLength",
     {tools::VocBlock{4, {7, 0}, 40}, tools::soundDataBlock(166, bytesOf(3))},
     {{4}, {1, 11025, 1, C::Pcm8, true, 3}, {kTerm}},
     {}},
    {"LoopsThatDoNotNestOrClose",
     {tools::repeatEndBlock(), tools::repeatStartBlock(2), tools::repeatStartBlock(1),
      tools::repeatEndBlock(), tools::repeatStartBlock(0)},
     {{7}, {6}, {6}, {7}, {6}, {kTerm}},
     {K::UnmatchedLoopEnd, K::NestedLoop, K::LoopNotClosed}},
    {"UnknownTypesAndTextArePassedOver",
     {tools::rawBlock(12, bytesOf(5)), tools::textBlock("hello"),
      tools::soundDataBlock(166, bytesOf(2))},
     {{12, 0, 0, C::Unknown, false, 5},
      {5, 0, 0, C::Unknown, false, 5},
      {1, 11025, 1, C::Pcm8, true, 2},
      {kTerm}},
     {K::UnknownBlockType}},
    {"MissingTerminator",
     {tools::soundDataBlock(166, bytesOf(2))},
     {{1, 11025, 1, C::Pcm8, true, 2}},
     {K::MissingTerminator},
     false},
    {"CutInsideSamples",
     {tools::soundDataBlock(166, bytesOf(100))},
     {{1, 11025, 1, C::Pcm8, true, 100}},
     {K::LengthPastEnd, K::FileCut},
     false,
     10},
    {"CutInsideFixedFields",
     {tools::soundDataBlock(166, bytesOf(4)), tools::newSoundDataBlock(8000, 8, 1, 0, {})},
     {{1, 11025, 1, C::Pcm8, true, 4}},
     {K::LengthPastEnd, K::FileCut},
     false,
     5},
    {"SoundBlockTooShortForItsFields",
     {tools::VocBlock{9, bytesOf(5, 0), 5}, tools::soundDataBlock(166, bytesOf(2))},
     {{9, 0, 0, C::Pcm8, false, 0}, {1, 11025, 1, C::Pcm8, true, 2}, {kTerm}},
     {K::ShortBlock, K::UnknownCoding}},
};

class VocScannerCases : public ::testing::TestWithParam<std::tuple<Case, InputKind>> {
  protected:
    // By default, writing to a pipe whose reading end is closed kills the process. Ignoring the
    // signal turns that into a failed write, so a test that stops reading early does not end the
    // whole run.
    static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
};

TEST_P(VocScannerCases, RecordsAndWarnings) {
    const auto& [c, kind] = GetParam();
    tools::VocFileLayout layout;
    layout.terminator = c.terminator;
    Bytes file = tools::makeVoc(c.blocks, layout);
    // Taking 10 bytes off the block of 100 samples leaves 90, but the record is still expected to
    // give the declared payload of 100. Taking 5 off the 16 bytes of an empty new sound data block
    // cuts into its 12 bytes of fields, and no record is expected for it.
    file.resize(file.size() - c.cutTail);
    TestInput input(kind, file, 64);
    VocScanner scanner(input.source());
    ASSERT_TRUE(scanner.header().versionCheckOk);

    std::size_t index = 0;
    std::uint64_t offset = formats::kVocHeaderSize;
    while (auto block = scanner.next()) {
        // Guards the indexing below against surplus records. The cast makes the type print as a
        // number, since a std::uint8_t would be streamed as a character.
        ASSERT_LT(index, c.expected.size()) << "unexpected block of type " << int(block->type);
        const ExpectedBlock& want = c.expected[index];
        SCOPED_TRACE("block " + std::to_string(index));
        EXPECT_EQ(block->type, want.type);
        EXPECT_EQ(block->offset, offset);
        // The terminator is not among the case's blocks, so nothing is added after it. The step is
        // the size of the encoded block and not its length field: the marker that claims 40 bytes
        // but has a body of 2 moves the offset by what it really takes up.
        if (index < c.blocks.size()) {
            offset += tools::encodeVocBlock(c.blocks[index]).size();
        }
        // For type 2 these are the values carried over from the sound block before, even with a
        // silence block between them. With no sound before, they stay zero and the block is not
        // usable.
        if (want.type == 1 || want.type == 2 || want.type == 9) {
            EXPECT_EQ(block->sound.rate, want.rate);
            EXPECT_EQ(block->sound.channels, want.channels);
            EXPECT_EQ(block->sound.coding, want.coding);
            EXPECT_EQ(block->soundUsable, want.usable);
        }
        // Counts sample bytes without the block's own fields: a new sound data block built with 3
        // samples gives 3, and one too short for its fields gives 0.
        EXPECT_EQ(block->payloadBytes, want.payload);
        ++index;
    }
    // Catches records that are missing; the assertion inside the loop catches those that are too
    // many.
    EXPECT_EQ(index, c.expected.size());
    std::vector<VocWarningKind> kinds;
    for (const auto& warning : scanner.warnings()) {
        kinds.push_back(warning.kind);
        EXPECT_NE(warning.message.find("offset"), std::string::npos) << warning.message;
    }
    // Where the size of the input is not known, a length past the end shows only as a cut.
    std::vector<VocWarningKind> expected = c.warnings;
    if (kind == InputKind::Pipe) {
        std::erase(expected, VocWarningKind::LengthPastEnd);
    }
    // Compares order and number as well as kind. NewSoundDataCodecs wants UnknownCoding three
    // times: for codec 0x55, for a rate of 0 and for 0 channels.
    EXPECT_EQ(kinds, expected);
}

INSTANTIATE_TEST_SUITE_P(Files, VocScannerCases,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(InputKind::Memory, InputKind::File,
                                                              InputKind::Pipe)),
                         [](const auto& case_info) {
                             return std::string(std::get<0>(case_info.param).name) +
                                    testing::inputKindName(std::get<1>(case_info.param));
                         });

class VocScannerTest : public ::testing::TestWithParam<InputKind> {
  protected:
    static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
};

// Collects the rest of the current block's payload in small pieces until an empty view marks its
// end. Each view is copied before the next call, so it need not outlive that call.
Bytes payloadOf(VocScanner& scanner) {
    Bytes out;
    while (true) {
        const auto view = scanner.readPayload(7);
        if (view.empty()) {
            return out;
        }
        out.insert(out.end(), view.begin(), view.end());
    }
}

TEST_P(VocScannerTest, PayloadsAndText) {
    Bytes samples(300);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The cast wraps after 255, so sample 256 is 0 again and the payload holds all byte
        // values.
        samples[i] = static_cast<std::uint8_t>(i);
    }
    // The length is given so that the string is exactly these 7 bytes. The control byte and 0xFF
    // have to come back unchanged in the record's text.
    const std::string text("line\n\x01\xff", 7);
    const Bytes file =
        tools::makeVoc({tools::textBlock(text), tools::newSoundDataBlock(8000, 8, 1, 0, samples)});
    TestInput input(GetParam(), file, 64);
    VocScanner scanner(input.source());
    const auto textBlock = scanner.next();
    ASSERT_TRUE(textBlock);
    EXPECT_EQ(textBlock->text, text);
    EXPECT_FALSE(textBlock->textCut);
    ASSERT_TRUE(scanner.next());
    EXPECT_EQ(payloadOf(scanner), samples);
    const auto end = scanner.next();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->type, 0);
    EXPECT_FALSE(scanner.next());
}

TEST_P(VocScannerTest, SoxSixteenBitBlockIsReadWhole) {
    // SoX's length field counts 8 bytes fewer than the block holds.
    const Bytes samples = tools::pcmSamples({}, 8000, 1, 16, 40);
    tools::VocBlock block = tools::newSoundDataBlock(8000, 16, 1, 4, samples);
    // The body holds the fields and the samples. Were the shortened length taken at its word, the
    // last 8 sample bytes would stay unread and next() would take them for the start of another
    // block.
    block.lengthOverride = static_cast<std::uint32_t>(block.body.size() - 8);
    const Bytes file = tools::makeVoc({block});
    TestInput input(GetParam(), file, 64);
    VocScanner scanner(input.source());
    ASSERT_TRUE(scanner.next());
    EXPECT_EQ(payloadOf(scanner), samples);
    const auto end = scanner.next();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->type, 0);
    ASSERT_EQ(scanner.warnings().size(), 1u);
    EXPECT_EQ(scanner.warnings()[0].kind, VocWarningKind::ShortSixteenBitLength);
}

TEST_P(VocScannerTest, SkippedSoxBlockStillEndsAtTheTerminator) {
    const Bytes samples = tools::pcmSamples({}, 8000, 2, 16, 40);
    tools::VocBlock block = tools::newSoundDataBlock(8000, 16, 2, 4, samples);
    block.lengthOverride = static_cast<std::uint32_t>(block.body.size() - 8);
    TestInput input(GetParam(), tools::makeVoc({block}), 64);
    VocScanner scanner(input.source());
    // The payload is left unread here, so next() itself has to pass over the 8 bytes that the
    // length field leaves out in order to land on the terminator.
    ASSERT_TRUE(scanner.next());
    const auto end = scanner.next();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->type, 0);
    EXPECT_EQ(scanner.warnings().size(), 1u);
}

TEST_P(VocScannerTest, LoopBodyIsReadAgainAndWarnsOnce) {
    const Bytes samples{1, 2, 3, 4, 5};
    const Bytes file = tools::makeVoc({tools::repeatStartBlock(2), tools::rawBlock(42, {}),
                                       tools::soundDataBlock(166, samples), tools::repeatEndBlock(),
                                       tools::markerBlock(9)});
    TestInput input(GetParam(), file, 64);
    VocScanner scanner(input.source());
    auto start = scanner.next();
    ASSERT_TRUE(start);
    ASSERT_EQ(start->loop, VocLoopRole::Start);
    EXPECT_EQ(start->repeatCount, 2);
    // Called before the loop's body is read, with a limit far above the size of this body, so that
    // a pipe can replay it too.
    scanner.beginLoop(1 << 20);
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(scanner.next()->type, 42);
        const auto sound = scanner.next();
        ASSERT_EQ(sound->type, 1);
        EXPECT_EQ(payloadOf(scanner), samples);
        const auto end = scanner.next();
        ASSERT_EQ(end->loop, VocLoopRole::End);
        // The count says how often the body is repeated after its first playing, so a count of 2
        // means three passes and two calls of repeatLoop(). After the last pass, reading carries
        // on behind the loop's end.
        if (pass < 2) {
            ASSERT_TRUE(scanner.repeatLoop());
        }
    }
    scanner.endLoop();
    EXPECT_EQ(scanner.next()->markerValue, 9);
    EXPECT_EQ(scanner.next()->type, 0);
    ASSERT_EQ(scanner.warnings().size(), 1u) << "the unknown block is reported once";
}

TEST_P(VocScannerTest, LoopBodyLongerThanTheMemoryIsPlayedOnceFromAPipe) {
    const Bytes file =
        tools::makeVoc({tools::repeatStartBlock(1), tools::soundDataBlock(166, Bytes(2000, 0x80)),
                        tools::repeatEndBlock()});
    TestInput input(GetParam(), file, 64);
    VocScanner scanner(input.source());
    ASSERT_EQ(scanner.next()->loop, VocLoopRole::Start);
    // The body has 2000 sample bytes, more than the limit. Memory and file inputs can still repeat
    // it, while for a pipe repeatLoop() returns false. The payload is never read here, so skipping
    // it has to count too.
    scanner.beginLoop(1000);
    ASSERT_TRUE(scanner.next());
    ASSERT_EQ(scanner.next()->loop, VocLoopRole::End);
    EXPECT_EQ(scanner.repeatLoop(), GetParam() != InputKind::Pipe);
}

INSTANTIATE_TEST_SUITE_P(Kinds, VocScannerTest,
                         ::testing::Values(InputKind::Memory, InputKind::File, InputKind::Pipe),
                         [](const auto& case_info) {
                             return testing::inputKindName(case_info.param);
                         });

TEST(VocFrameCount, CountsPerCoding) {
    // `first` marks the bytes that open a packed stream, whose first byte is a whole sample and
    // not codes. Five bytes of Adpcm8To4 then give 1 + 4 * 2 = 9 frames, and 10 further on;
    // Adpcm8To3 gives 1 + 4 * 3 = 13 and Adpcm8To2 gives 1 + 4 * 4 = 17. Adpcm4 has no such byte.
    // An unknown coding counts 0.
    struct Row {
        VocCoding coding;
        std::uint16_t channels;
        std::uint64_t bytes;
        bool first;
        std::uint64_t frames;
    };
    const Row rows[] = {
        {VocCoding::Pcm8, 2, 10, false, 5},     {VocCoding::Pcm16, 2, 12, false, 3},
        {VocCoding::Alaw, 1, 7, false, 7},      {VocCoding::Adpcm4, 1, 7, false, 14},
        {VocCoding::Adpcm8To4, 1, 5, true, 9},  {VocCoding::Adpcm8To4, 1, 5, false, 10},
        {VocCoding::Adpcm8To3, 1, 5, true, 13}, {VocCoding::Adpcm8To2, 1, 5, true, 17},
        {VocCoding::Unknown, 1, 5, false, 0},
    };
    for (const Row& row : rows) {
        VocSound sound;
        sound.coding = row.coding;
        sound.channels = row.channels;
        EXPECT_EQ(vocFrameCount(sound, row.bytes, row.first), row.frames)
            << vocCodingName(row.coding);
    }
}

}  // namespace
}  // namespace sonconv
