/*
 * Builds VOC files block by block, feeds them to VocReader from memory, a regular file or a pipe,
 * and compares the records, payloads and warnings that come back. makeVoc turns the block
 * descriptions into bytes, TestInput serves them as a source, and a WarningList collects what the
 * reader reports. next() gives one record at a time and null at the end; readPayload() and
 * settle() act on the block just given. Loops call beginLoop() after the Start record,
 * repeatLoop() at the End record and endLoop() to go on. A pipe has no known size and cannot go
 * back, so some expectations depend on the input kind.
 */
#include "sonconv/read/voc_reader.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <array>

#include "formats/bytes.h"
#include "tests/sonconv/test_input.h"
#include "tools/fixtures.h"

namespace sonconv {
namespace {

using testing::InputKind;
using testing::TestInput;
using tools::Bytes;

// One record the reader should give. The sound fields are compared for types 1, 2 and 9 alone, so
// a row such as {8} or {4} may leave them out; the payload is compared for the other types too,
// and its default says that such a block reports 0 bytes.
struct ExpectedBlock {
    std::uint8_t type;
    // Time constant 131 gives 1000000 / (256 - 131) = 8000 and 0 gives 1000000 / 256, cut to 3906.
    // For 166 the division gives 11111, but the expected rate is the common 11025, and 211
    // likewise gives 22050 instead of 22222. An Extended block's 59732 with two channels gives
    // 256000000 / (2 * (65536 - 59732)) = 22053, not moved to a common rate.
    std::uint32_t rate = 0;
    // An Extended block sets this for the next SoundData block, even with a marker between them,
    // and the SoundData after that is mono again. A SoundContinue takes the channels of the sound
    // before it, even across a silence block.
    std::uint16_t channels = 0;
    VocCoding coding = VocCoding::Unknown;
    // False where the coding is unknown, the rate is zero or there are no channels;
    // NewSoundDataCodecs has a row for each of the three. Such a block is still given as a record,
    // with its payload counted.
    bool usable = false;
    // The size the block claims, not what the file holds: CutInsideSamples loses 10 of its 100
    // bytes and still expects 100.
    std::uint64_t payload = 0;
};

struct Case {
    const char* name;
    std::vector<tools::VocBlock> blocks;
    std::vector<ExpectedBlock> expected;
    // In the order the reader reports them, for an input whose size is known; the test takes out
    // the one kind a pipe cannot report. In LoopsThatDoNotNestOrClose the unclosed loop comes last
    // because it is known only when the blocks end.
    std::vector<Message> warnings;
    // The rows that cut the tail have no Terminator, so that the cut falls into the last block
    // itself. With 5 bytes cut from a NewSoundData block that holds nothing but its 12 bytes of
    // fields, 7 are left, and no record is expected for it.
    bool terminator = true;
    std::size_t cutTail = 0;  // bytes taken off the end of the file
};

Bytes bytesOf(std::size_t n, std::uint8_t value = 0x80) {
    return Bytes(n, value);
}

using K = Message;
using C = VocCoding;
constexpr std::uint8_t kTerm = 0;

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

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
     {K::VocUnknownCoding, K::VocRateZero, K::VocNoChannels}},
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
     {K::VocContinueBeforeSound}},
    {"PackedSoundDataStartsOnePackedStream",
     {tools::soundDataBlock(166, bytesOf(5), 1), tools::soundDataBlock(166, bytesOf(5), 3),
      tools::soundDataBlock(166, bytesOf(5), 9)},
     {{1, 11025, 1, C::Adpcm8To4, true, 5},
      {1, 11025, 1, C::Adpcm8To2, true, 5},
      {1, 11025, 1, C::Unknown, false, 5},
      {kTerm}},
     {K::VocUnknownCoding}},
    // A fixed-size block takes its length field where it is at least its fields' size: the
    // fields come from the front, the rest is passed over; a shorter one is read by its size.
    {"FixedSizeBlocksTakeALongerLength",
     {tools::VocBlock{4, {7, 0, 0, 0, 0, 0}, std::nullopt},
      tools::VocBlock{3, {10, 0, 166, 0}, std::nullopt},
      tools::VocBlock{6, {1, 0, 0}, std::nullopt},
      tools::VocBlock{8, {0x54, 0xE9, 0, 1, 9, 9}, std::nullopt},
      tools::VocBlock{7, {0, 0}, std::nullopt}, tools::soundDataBlock(166, bytesOf(3))},
     {{4}, {3}, {6}, {8}, {7}, {1, 22053, 2, C::Pcm8, true, 3}, {kTerm}},
     {K::VocLongFixedBlock, K::VocLongFixedBlock, K::VocLongFixedBlock, K::VocLongFixedBlock,
      K::VocLongFixedBlock}},
    {"FixedSizeBlocksShorterThanTheirFieldsAreReadBySize",
     {tools::VocBlock{4, {7, 0}, 1}, tools::VocBlock{3, {10, 0, 166}, 0},
      tools::soundDataBlock(166, bytesOf(3))},
     {{4}, {3}, {1, 11025, 1, C::Pcm8, true, 3}, {kTerm}},
     {K::VocShortFixedBlock, K::VocShortFixedBlock}},
    {"LoopsThatDoNotNestOrClose",
     {tools::repeatEndBlock(), tools::repeatStartBlock(2), tools::repeatStartBlock(1),
      tools::repeatEndBlock(), tools::repeatStartBlock(0)},
     {{7}, {6}, {6}, {7}, {6}, {kTerm}},
     {K::VocUnmatchedLoopEnd, K::VocNestedLoop, K::VocLoopNotClosed}},
    {"UnknownTypesAndTextArePassedOver",
     {tools::rawBlock(12, bytesOf(5)), tools::textBlock("hello"),
      tools::soundDataBlock(166, bytesOf(2))},
     {{12, 0, 0, C::Unknown, false, 5},
      {5, 0, 0, C::Unknown, false, 5},
      {1, 11025, 1, C::Pcm8, true, 2},
      {kTerm}},
     {K::VocUnknownBlockType}},
    {"MissingTerminator",
     {tools::soundDataBlock(166, bytesOf(2))},
     {{1, 11025, 1, C::Pcm8, true, 2}},
     {K::VocMissingTerminator},
     false},
    {"CutInsideSamples",
     {tools::soundDataBlock(166, bytesOf(100))},
     {{1, 11025, 1, C::Pcm8, true, 100}},
     {K::VocLengthPastEnd, K::VocCutInBlock},
     false,
     10},
    {"CutInsideFixedFields",
     {tools::soundDataBlock(166, bytesOf(4)), tools::newSoundDataBlock(8000, 8, 1, 0, {})},
     {{1, 11025, 1, C::Pcm8, true, 4}},
     {K::VocLengthPastEnd, K::VocCutInFields},
     false,
     5},
    {"SoundBlockTooShortForItsFields",
     {tools::VocBlock{9, bytesOf(5, 0), 5}, tools::soundDataBlock(166, bytesOf(2))},
     {{9, 0, 0, C::Pcm8, false, 0}, {1, 11025, 1, C::Pcm8, true, 2}, {kTerm}},
     {K::VocShortBlock, K::VocRateZero}},
};

class VocReaderCases : public ::testing::TestWithParam<std::tuple<Case, InputKind>> {
  protected:
    // TestInput's destructor may close the read end of the pipe while its feeder thread is still
    // writing. The default action of SIGPIPE would end the whole test process; ignored, the write
    // fails and the thread stops.
    static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
};

// Walks the file with next() alone and never reads a payload, so the reader itself has to get past
// the samples to the next block.
TEST_P(VocReaderCases, RecordsAndWarnings) {
    const auto& [c, kind] = GetParam();
    tools::VocFileLayout layout;
    layout.terminator = c.terminator;
    Bytes file = tools::makeVoc(c.blocks, layout);
    file.resize(file.size() - c.cutTail);
    // A 64-byte buffer is smaller than several of the files, so fields and payloads also fall
    // across refills.
    TestInput input(kind, file, 64);
    testing::WarningList warnings;
    VocReader reader(input.source(), warnings);
    ASSERT_TRUE(reader.header().versionCheckOk);

    std::size_t index = 0;
    // Computed apart from the reader: the header, then the encoded size of each block described. A
    // marker whose length field says 1 but whose body has 2 bytes moves it by the whole encoded
    // size, so a reader that trusted the field would fail at the next block.
    std::uint64_t offset = formats::kVocHeaderSize;
    while (auto block = reader.next()) {
        // Must be an ASSERT, since the next line uses the index on the expected list.
        ASSERT_LT(index, c.expected.size()) << "unexpected block of type " << int(block->type);
        const ExpectedBlock& want = c.expected[index];
        SCOPED_TRACE("block " + std::to_string(index));
        EXPECT_EQ(block->type, want.type);
        EXPECT_EQ(block->offset, offset);
        // The Terminator is not among the described blocks, as makeVoc adds it; its offset is
        // still checked above, being the sum of the blocks before it.
        if (index < c.blocks.size()) {
            offset += tools::encodeVocBlock(c.blocks[index]).size();
        }
        if (want.type == 1 || want.type == 2 || want.type == 9) {
            EXPECT_EQ(block->sound.rate, want.rate);
            EXPECT_EQ(block->sound.channels, want.channels);
            EXPECT_EQ(block->sound.coding, want.coding);
            EXPECT_EQ(block->soundUsable, want.usable);
        }
        EXPECT_EQ(block->payloadBytes, want.payload);
        ++index;
    }
    // Catches a reader that stops early, which the loop alone would not notice.
    EXPECT_EQ(index, c.expected.size());
    for (const auto& warning : warnings.all) {
        // The message shown to the user must name the same offset as the warning's own field.
        const std::string text = problemText(warning.kind, warning.detail);
        EXPECT_NE(text.find("offset " + std::to_string(warning.offset)), std::string::npos) << text;
    }
    // Where the size of the input is not known, a length past the end shows only as a cut.
    std::vector<Message> expected = c.warnings;
    // For CutInsideSamples this leaves VocCutInBlock alone, met when the bytes run out.
    if (kind == InputKind::Pipe) {
        std::erase(expected, Message::VocLengthPastEnd);
    }
    EXPECT_EQ(warnings.kinds(), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, VocReaderCases,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(InputKind::Memory, InputKind::File,
                                                              InputKind::Pipe)),
                         [](const auto& case_info) {
                             // Case name and input kind together make a unique test name, such as
                             // MissingTerminatorPipe; GoogleTest refuses duplicates.
                             return std::string(std::get<0>(case_info.param).name) +
                                    testing::inputKindName(std::get<1>(case_info.param));
                         });

class VocReaderTest : public ::testing::TestWithParam<InputKind> {
  protected:
    // Repeated for this suite because a filter may run it without the one above.
    static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
};

// Reads the rest of the current block's payload, up to an empty view. Pieces of at most 7 bytes do
// not divide the tests' 64-byte buffer evenly, so reads also meet its end. Each view is copied
// before more is asked for.
Bytes payloadOf(VocReader& reader) {
    Bytes out;
    while (true) {
        const auto view = reader.readPayload(7);
        if (view.empty()) {
            return out;
        }
        out.insert(out.end(), view.begin(), view.end());
    }
}

TEST_P(VocReaderTest, PayloadsAndText) {
    Bytes samples(300);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The values run from 0 to 255 and then from 0 to 43, so zero bytes occur inside the
        // payload, and a piece lost or given twice changes the comparison.
        samples[i] = static_cast<std::uint8_t>(i);
    }
    // A line feed, a control byte and a byte outside ASCII must come back unchanged: the reader
    // hands over the text as stored.
    const std::string text("line\n\x01\xff", 7);
    const Bytes file =
        tools::makeVoc({tools::textBlock(text), tools::newSoundDataBlock(8000, 8, 1, 0, samples)});
    TestInput input(GetParam(), file, 64);
    testing::WarningList warnings;
    VocReader reader(input.source(), warnings);
    const auto textBlock = reader.next();
    ASSERT_TRUE(textBlock);
    EXPECT_EQ(textBlock->text, text);
    EXPECT_FALSE(textBlock->textCut);
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(payloadOf(reader), samples);
    // The Terminator is a record of its own, of type 0; the null pointer comes after it.
    const auto end = reader.next();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->type, 0);
    EXPECT_FALSE(reader.next());
}

TEST_P(VocReaderTest, SoxSixteenBitBlockIsReadWhole) {
    // SoX's length field counts 8 bytes fewer than the block holds.
    const Bytes samples = tools::pcmSamples({}, 8000, 1, 16, 40);
    tools::VocBlock block = tools::newSoundDataBlock(8000, 16, 1, 4, samples);
    // A body of 92 bytes would state 84. A reader that believed it would lose the last 8 sample
    // bytes and take them for the start of another block.
    block.lengthOverride = static_cast<std::uint32_t>(block.body.size() - 8);
    const Bytes file = tools::makeVoc({block});
    TestInput input(GetParam(), file, 64);
    testing::WarningList warnings;
    VocReader reader(input.source(), warnings);
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(payloadOf(reader), samples);
    const auto end = reader.next();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->type, 0);
    EXPECT_EQ(warnings.kinds(), std::vector{Message::VocSoxSixteenBitLength});
}

// Here no payload is read, so next() has to pass over the 8 uncounted bytes as well. If it went by
// the stated length, it would land inside the samples instead of on the Terminator.
TEST_P(VocReaderTest, SkippedSoxBlockStillEndsAtTheTerminator) {
    const Bytes samples = tools::pcmSamples({}, 8000, 2, 16, 40);
    tools::VocBlock block = tools::newSoundDataBlock(8000, 16, 2, 4, samples);
    block.lengthOverride = static_cast<std::uint32_t>(block.body.size() - 8);
    TestInput input(GetParam(), tools::makeVoc({block}), 64);
    testing::WarningList warnings;
    VocReader reader(input.source(), warnings);
    ASSERT_TRUE(reader.next());
    const auto end = reader.next();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->type, 0);
    EXPECT_EQ(warnings.kinds(), std::vector{Message::VocSoxSixteenBitLength});
}

// The first pass gives every block of the body; a pass played again gives only the blocks
// that play, the unknown block and the nested RepeatStart passed over, and warns about
// nothing again.
TEST_P(VocReaderTest, LoopBodyIsReadAgainAndWarnsOnce) {
    const Bytes samples{1, 2, 3, 4, 5};
    const Bytes file = tools::makeVoc(
        {tools::repeatStartBlock(2), tools::rawBlock(42, {}), tools::repeatStartBlock(3),
         tools::soundDataBlock(166, samples), tools::repeatEndBlock(), tools::markerBlock(9)});
    TestInput input(GetParam(), file, 64);
    testing::WarningList warnings;
    VocReader reader(input.source(), warnings);
    auto start = reader.next();
    ASSERT_TRUE(start);
    ASSERT_EQ(start->loop, VocLoopRole::Start);
    // The count is the number of repeats after the first pass, so 2 means the body plays three
    // times, as the loop below does.
    EXPECT_EQ(start->repeatCount, 2);
    // The argument limits the memory for keeping the loop body. 1 MiB holds this one whole, so a
    // pipe can replay it too.
    reader.beginLoop(1 << 20);
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        if (pass == 0) {
            ASSERT_EQ(reader.next()->type, 42);
            ASSERT_EQ(reader.next()->loop, VocLoopRole::NestedStart);
        }
        const auto sound = reader.next();
        ASSERT_EQ(sound->type, 1);
        EXPECT_EQ(payloadOf(reader), samples);
        // The nested RepeatStart opens no loop of its own, so the single RepeatEnd belongs to the
        // outer one and comes up in each of the three passes.
        const auto end = reader.next();
        ASSERT_EQ(end->loop, VocLoopRole::End);
        // The third pass is the last; endLoop() then lets the reader go on with the marker behind
        // the loop.
        if (pass < 2) {
            ASSERT_TRUE(reader.repeatLoop());
        }
    }
    reader.endLoop();
    EXPECT_EQ(reader.next()->markerValue, 9);
    EXPECT_EQ(reader.next()->type, 0);
    EXPECT_EQ(warnings.kinds(), (std::vector{Message::VocUnknownBlockType, Message::VocNestedLoop}))
        << "the unknown block and the nested loop are reported once";
}

// Markers and texts are given on a replayed pass while either still does something, and
// passed over with the unknown blocks once neither does; the sound blocks between them are
// given every time.
TEST_P(VocReaderTest, ReplayedPassGivesMarkersAndTextOnlyWhileTheyMatter) {
    const Bytes file = tools::makeVoc({tools::repeatStartBlock(4), tools::markerBlock(1),
                                       tools::soundDataBlock(166, {7}), tools::rawBlock(42, {1, 2}),
                                       tools::markerBlock(2), tools::silenceBlock(4, 166),
                                       tools::textBlock("t"), tools::repeatEndBlock()});
    TestInput input(GetParam(), file, 64);
    testing::WarningList warnings;
    VocReader reader(input.source(), warnings);
    ASSERT_EQ(reader.next()->loop, VocLoopRole::Start);
    reader.beginLoop(1 << 20);
    // Collects block types up to the RepeatEnd, whose record is consumed but not listed. The
    // reader is then at the End, where repeatLoop() is called.
    const auto types = [&reader] {
        std::vector<int> seen;
        for (const VocBlockRecord* block = reader.next(); block && block->type != 7;
             block = reader.next()) {
            seen.push_back(block->type);
        }
        return seen;
    };
    EXPECT_EQ(types(), (std::vector{4, 1, 42, 4, 3, 5}));
    // One flag is enough to keep both kinds: this pass and the next, with the flags exchanged,
    // expect the same list, markers and text included. The unknown block 42 is gone in either
    // case.
    reader.setEventsMatter(true, false);
    ASSERT_TRUE(reader.repeatLoop());
    EXPECT_EQ(types(), (std::vector{4, 1, 4, 3, 5}));
    reader.setEventsMatter(false, true);
    ASSERT_TRUE(reader.repeatLoop());
    EXPECT_EQ(types(), (std::vector{4, 1, 4, 3, 5}));
    reader.setEventsMatter(false, false);
    ASSERT_TRUE(reader.repeatLoop());
    EXPECT_EQ(types(), (std::vector{1, 3}));
    // The fourth and last repeat. It looks at contents instead of types, to show that passing over
    // markers and text leaves the sound's payload and the silence's length intact.
    ASSERT_TRUE(reader.repeatLoop());
    const VocBlockRecord* sound = reader.next();
    ASSERT_EQ(sound->type, 1);
    EXPECT_EQ(payloadOf(reader), Bytes{7});
    EXPECT_EQ(reader.next()->silenceLength, 4);
    EXPECT_EQ(reader.next()->loop, VocLoopRole::End);
    reader.endLoop();
    EXPECT_EQ(reader.next()->type, 0);
}

// The body has more than 2000 bytes and the limit is 1000, so it cannot be kept whole. Memory and
// file inputs can go back to the loop's start; from a pipe those bytes are gone, and repeatLoop()
// must return false.
TEST_P(VocReaderTest, LoopBodyLongerThanTheMemoryIsPlayedOnceFromAPipe) {
    const Bytes file =
        tools::makeVoc({tools::repeatStartBlock(1), tools::soundDataBlock(166, Bytes(2000, 0x80)),
                        tools::repeatEndBlock()});
    TestInput input(GetParam(), file, 64);
    testing::WarningList warnings;
    VocReader reader(input.source(), warnings);
    ASSERT_EQ(reader.next()->loop, VocLoopRole::Start);
    reader.beginLoop(1000);
    ASSERT_TRUE(reader.next());
    ASSERT_EQ(reader.next()->loop, VocLoopRole::End);
    EXPECT_EQ(reader.repeatLoop(), GetParam() != InputKind::Pipe);
}

INSTANTIATE_TEST_SUITE_P(Kinds, VocReaderTest,
                         ::testing::Values(InputKind::Memory, InputKind::File, InputKind::Pipe),
                         [](const auto& case_info) {
                             return testing::inputKindName(case_info.param);
                         });

// A sound block of 16 MiB or more whose 24-bit length wrapped is read to the end of the file
// (or to a last Terminator byte), with one warning, where the blocks after its stated end do
// not chain to that end themselves; a pipe, whose size is unknown, reads the stated length.
struct WrapCase {
    const char* name;
    std::vector<tools::VocBlock> blocks;
    bool terminator = true;
    // Payload bytes of each block read before the Terminator or the end.
    std::vector<std::uint64_t> payloads;
    // What the first block holds beyond its length field.
    std::uint64_t wrappedBytes = 0;
    std::vector<Message> warnings;
};

// 16777216, the first size a 24-bit length field cannot hold; a larger body is stated modulo this.
constexpr std::uint64_t kWrap = std::uint64_t{1} << 24;

// Bytes that do not read as a chain of blocks to the end of the file.
Bytes noise(std::uint64_t count) {
    Bytes bytes(count);
    // A fixed seed gives the same bytes in every run. The arithmetic relies on unsigned 32-bit
    // overflow, which is defined to wrap.
    std::uint32_t state = 12345;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        // Setting the lowest bit makes each byte odd, so none is 0 and none can be taken for a
        // Terminator.
        byte = static_cast<std::uint8_t>((state >> 16) | 1u);
    }
    return bytes;
}

tools::VocBlock soxSixteenBit(std::uint64_t sampleBytes) {
    tools::VocBlock block = tools::newSoundDataBlock(8000, 16, 1, 4, noise(sampleBytes));
    // For 2^24 + 2002 sample bytes the body is 12 more, 2^24 + 2014. Less SoX's 8 that is 2^24 +
    // 2006, and the field states 2006. The body thus has 2^24 + 8 bytes beyond its field, the
    // wrappedBytes of the first case.
    block.lengthOverride = static_cast<std::uint32_t>((block.body.size() - 8) % kWrap);
    return block;
}

// The names of `wrapCase`'s rows, apart, so that naming a test makes no file.
constexpr std::array kWrapCaseNames{"SixteenBitSox", "EightBit", "EightBitAtTheFileEnd",
                                    "TwiceWrapped", "StatedChainReachesTheEnd"};

// Builds one case on demand, since each holds at least 16 MiB of blocks. The indexes must keep the
// order of kWrapCaseNames, which names the tests without calling this.
WrapCase wrapCase(int index) {
    constexpr std::uint64_t kOdd = 1001;
    switch (index) {
        case 0:
            return {"SixteenBitSox", {soxSixteenBit(kWrap + 2 * kOdd)}, true, {kWrap + 2 * kOdd},
                    kWrap + 8,       {Message::VocWrappedLength}};
        case 1:
            // Two bytes of fields and 2^24 + 1001 samples leave 1003 in the length field, so
            // exactly 2^24 bytes go unstated.
            return {"EightBit", {tools::soundDataBlock(166, noise(kWrap + kOdd))},
                    true,       {kWrap + kOdd},
                    kWrap,      {Message::VocWrappedLength}};
        case 2:
            // Without a Terminator the sound runs to the last byte of the file, and the missing
            // Terminator is reported after the wrapped length.
            return {"EightBitAtTheFileEnd",
                    {tools::soundDataBlock(166, noise(kWrap + kOdd))},
                    false,
                    {kWrap + kOdd},
                    kWrap,
                    {Message::VocWrappedLength, Message::VocMissingTerminator}};
        case 3:
            // The field again states 1003. That the length wrapped twice can be told only from the
            // size of the file.
            return {"TwiceWrapped", {tools::soundDataBlock(166, noise(2 * kWrap + kOdd))},
                    true,           {2 * kWrap + kOdd},
                    2 * kWrap,      {Message::VocWrappedLength}};
        // The first block takes 4 + 2 + 1001 = 1007 bytes. The second has a body of 2^24 - 4
        // bytes, which still fits its field, and with its 4-byte block header takes 2^24. Both
        // readings end at the Terminator, and the stated one must win without a warning.
        default:
            // A short block, then one of 2^24 bytes in all: the short block's stated end
            // plus 2^24 reaches the Terminator, but so do the blocks after it.
            return {"StatedChainReachesTheEnd",
                    {tools::soundDataBlock(166, noise(kOdd)),
                     tools::soundDataBlock(166, noise(kWrap - 6))},
                    true,
                    {kOdd, kWrap - 6},
                    0,
                    {}};
    }
}

class VocWrappedLength : public ::testing::TestWithParam<std::tuple<int, InputKind>> {};

TEST_P(VocWrappedLength, LongSoundIsReadToTheEnd) {
    const WrapCase wrap = wrapCase(std::get<0>(GetParam()));
    tools::VocFileLayout layout;
    layout.terminator = wrap.terminator;
    const Bytes file = tools::makeVoc(wrap.blocks, layout);
    // Uses the default buffer size, unlike the 64 bytes of the other tests, as these inputs run to
    // 16 MiB and more.
    TestInput input(std::get<1>(GetParam()), file);
    testing::WarningList warnings;
    VocReader reader(input.source(), warnings);
    for (std::size_t i = 0; i < wrap.payloads.size(); ++i) {
        const VocBlockRecord* record = reader.next();
        ASSERT_TRUE(record);
        // The sizes are compared after settle(), through the pointer next() gave, so a length it
        // corrects has to show in that same record.
        reader.settle();
        EXPECT_EQ(record->payloadBytes, wrap.payloads[i]) << "block " << i;
        // Only the first block of a case can have wrapped; later ones must report 0.
        EXPECT_EQ(record->wrappedBytes, i == 0 ? wrap.wrappedBytes : 0) << "block " << i;
    }
    const VocBlockRecord* last = reader.next();
    EXPECT_EQ(last != nullptr, wrap.terminator);
    if (last) {
        EXPECT_EQ(last->type, 0);
        // With the Terminator read, the position must be the end of the file, so no part of the
        // long sound was left over.
        EXPECT_EQ(reader.position(), file.size());
    }
    EXPECT_FALSE(reader.next());
    EXPECT_EQ(warnings.kinds(), wrap.warnings);
}

// The range excludes its end and takes its size from the name list, so the indexes run from 0 to
// 4. Pipes are left out because they read the stated length, which the next test checks.
INSTANTIATE_TEST_SUITE_P(
    Files, VocWrappedLength,
    ::testing::Combine(::testing::Range(0, static_cast<int>(kWrapCaseNames.size())),
                       ::testing::Values(InputKind::Memory, InputKind::File)),
    [](const auto& case_info) {
        return std::string(kWrapCaseNames[static_cast<std::size_t>(std::get<0>(case_info.param))]) +
               testing::inputKindName(std::get<1>(case_info.param));
    });

// Has no fixture, so it ignores SIGPIPE itself. The feeder still has most of 16 MiB to write when
// the input is destroyed.
TEST(VocWrappedLengthFromAPipe, IsReadAsStated) {
    signal(SIGPIPE, SIG_IGN);
    const Bytes file = tools::makeVoc({tools::soundDataBlock(166, noise(kWrap + 1001))});
    TestInput input(InputKind::Pipe, file);
    testing::WarningList warnings;
    VocReader reader(input.source(), warnings);
    const VocBlockRecord* record = reader.next();
    ASSERT_TRUE(record);
    reader.settle();
    // The field states 1003 bytes, 2 of them fields. The test stops here because noise, not a
    // block, follows the stated end.
    EXPECT_EQ(record->payloadBytes, 1001u);
    EXPECT_EQ(record->wrappedBytes, 0u);
}

// The header's size field says where the blocks start, where it is at least 26 and lies
// within the file; a header of another size is told in a warning.
struct HeaderCase {
    const char* name;
    std::uint16_t stated;
    std::size_t padding;  // bytes between the 26 header bytes and the first block
    std::uint64_t start;  // where the blocks are read from
    bool warned;
};

// Serves the same purpose as the PrintTo for Case above.
void PrintTo(const HeaderCase& c, std::ostream* out) {
    *out << c.name;
}

// 32 is 26 plus the 6 bytes of padding, so the field is followed, with a warning. 20 is below the
// minimum and 60000 lies past the end, so both fall back to 26.
const HeaderCase kHeaders[] = {
    {"Usual", 26, 0, 26, false},
    {"LongerHeader", 32, 6, 32, true},
    {"TooSmallIsDamaged", 20, 0, 26, true},
    {"PastTheEndIsDamaged", 60000, 0, 26, true},
};

class VocHeaderSize : public ::testing::TestWithParam<std::tuple<HeaderCase, InputKind>> {
  protected:
    static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
};

TEST_P(VocHeaderSize, BlocksStartWhereTheFieldSays) {
    const auto& [c, kind] = GetParam();
    Bytes file = tools::makeVoc({tools::markerBlock(5), tools::soundDataBlock(166, bytesOf(3))});
    // The field is the two bytes right after the 20 signature bytes; the version and its check
    // value behind it stay as makeVoc wrote them.
    formats::storeLe16(file, 20, c.stated);
    // The padding would read as a SoundData block of 0x10101 bytes.
    const Bytes padding(c.padding, 1);
    file.insert(file.begin() + formats::kVocHeaderSize, padding.begin(), padding.end());
    TestInput input(kind, file, 64);
    testing::WarningList warnings;
    VocReader reader(input.source(), warnings);
    // A pipe's size is not known: a size past its end reads as a file that ends at once.
    const bool pipePastEnd = kind == InputKind::Pipe && c.stated > file.size();
    // A file of a few dozen bytes cannot reach 60000, but a pipe gives no size to compare with, so
    // there the reader keeps the stated start, has no blocks to give, and the test ends.
    EXPECT_EQ(reader.header().blocksStart, pipePastEnd ? c.stated : c.start);
    if (pipePastEnd) {
        return;
    }
    const VocBlockRecord* marker = reader.next();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->offset, c.start);
    // The marker's value proves the start: reading from 26 in the row with padding would give a
    // SoundData block instead.
    EXPECT_EQ(marker->markerValue, 5);
    ASSERT_NE(reader.next(), nullptr);
    EXPECT_EQ(reader.next()->type, 0);
    EXPECT_EQ(warnings.kinds(),
              c.warned ? std::vector{Message::VocHeaderSize} : std::vector<Message>{});
}

INSTANTIATE_TEST_SUITE_P(Headers, VocHeaderSize,
                         ::testing::Combine(::testing::ValuesIn(kHeaders),
                                            ::testing::Values(InputKind::Memory, InputKind::File,
                                                              InputKind::Pipe)),
                         [](const auto& case_info) {
                             return std::string(std::get<0>(case_info.param).name) +
                                    testing::inputKindName(std::get<1>(case_info.param));
                         });

TEST(VocFrameCount, CountsPerCoding) {
    struct Row {
        VocCoding coding;
        std::uint16_t channels;
        std::uint64_t bytes;
        // True for the first block of a packed stream, whose first byte is one whole sample and
        // not packed codes.
        bool first;
        std::uint64_t frames;
    };
    // Five packed bytes at the start of a stream are 1 sample plus 4 bytes of codes: 1 + 4 * 2 = 9
    // frames for 4-bit codes, 1 + 4 * 3 = 13 at three per byte and 1 + 4 * 4 = 17 at four. Further
    // on, 5 bytes of 4-bit codes give 10. For PCM the bytes are divided by channels and sample
    // size, 12 / (2 * 2) = 3, and an unknown coding counts 0 frames.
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
