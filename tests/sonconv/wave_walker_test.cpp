/*
 * Builds small WAVE files in memory and checks what the chunk walk reports about them before any
 * sample is converted. One table varies the format chunk and expects either a sample coding or a
 * stated problem; the other varies the claimed data size and is run over memory, a file and a
 * pipe. A walk must leave the input at the first sample, because a pipe cannot go back. The last
 * tests cover input that is cut short or not RIFF WAVE, and chunks that follow the data, which are
 * listed by a second call after the walk.
 */
#include "sonconv/read/wave_reader.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "formats/bytes.h"
#include "formats/wave_extensible.h"
#include "tests/sonconv/test_input.h"
#include "tools/fixtures.h"

namespace sonconv {
namespace {

using testing::InputKind;
using testing::TestInput;
using tools::Bytes;

// The 22 bytes after `extraSize` of an EXTENSIBLE format chunk.
Bytes extensibleTail(std::uint16_t validBits, std::uint16_t subFormat, bool baseGuid = true) {
    Bytes tail(22);
    formats::storeLe16(tail, 0, validBits);
    // The channel mask: bits 0 and 1, front left and front right. It stays the same for mono and
    // six channels too, and those cases still resolve.
    formats::storeLe32(tail, 2, 3);
    auto guid = formats::subFormatGuid(subFormat);
    // Changes the last byte of the GUID and leaves the format code at its start intact, so a
    // reader that looked at the code alone would wrongly accept it as PCM.
    if (!baseGuid) {
        guid[15] ^= 1;
    }
    std::copy(guid.begin(), guid.end(), tail.begin() + 6);
    return tail;
}

// An empty `coding` means that the format must be refused with a problem text; `validBits` is then
// not looked at.
struct FormatCase {
    const char* name;
    std::uint16_t tag;
    std::uint16_t channels;
    std::uint16_t bits;
    Bytes extension;  // for EXTENSIBLE
    std::optional<SampleCoding> coding;
    std::uint16_t validBits;
};

void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.name;
}

// The container is the width rounded up to whole bytes, so 12 bits are read as Signed16 with 12
// valid. In an extensible format, 0 valid bits count as the full container, here 16. The extension
// of 10 bytes ends before its GUID is complete and therefore names no coding.
const FormatCase kFormats[] = {
    {"Pcm8", 1, 1, 8, {}, SampleCoding::Unsigned8, 8},
    {"Pcm16", 1, 2, 16, {}, SampleCoding::Signed16, 16},
    {"Pcm24", 1, 2, 24, {}, SampleCoding::Signed24, 24},
    {"Pcm32", 1, 1, 32, {}, SampleCoding::Signed32, 32},
    {"Pcm12InTwoBytes", 1, 1, 12, {}, SampleCoding::Signed16, 12},
    {"Pcm40", 1, 1, 40, {}, std::nullopt, 0},
    {"Float32", 3, 2, 32, {}, SampleCoding::Float32, 32},
    {"Float64", 3, 1, 64, {}, SampleCoding::Float64, 64},
    {"Float16", 3, 1, 16, {}, std::nullopt, 0},
    {"Alaw", 6, 1, 8, {}, SampleCoding::Alaw, 8},
    {"Mulaw", 7, 2, 8, {}, SampleCoding::Mulaw, 8},
    {"MsAdpcm", 2, 1, 4, {}, std::nullopt, 0},
    {"NoChannels", 1, 0, 16, {}, std::nullopt, 0},
    {"ExtensiblePcm24Valid20", 0xFFFE, 2, 24, extensibleTail(20, 1), SampleCoding::Signed24, 20},
    {"ExtensiblePcm16ValidZero", 0xFFFE, 6, 16, extensibleTail(0, 1), SampleCoding::Signed16, 16},
    {"ExtensibleFloat", 0xFFFE, 2, 32, extensibleTail(32, 3), SampleCoding::Float32, 32},
    {"ExtensibleMulaw", 0xFFFE, 1, 8, extensibleTail(8, 7), SampleCoding::Mulaw, 8},
    {"ExtensibleOtherGuid", 0xFFFE, 2, 16, extensibleTail(16, 1, false), std::nullopt, 0},
    {"ExtensibleTooShort", 0xFFFE, 2, 16, Bytes(10), std::nullopt, 0},
};

class WaveFormatCases : public ::testing::TestWithParam<FormatCase> {};

// A format that cannot be read does not stop the walk: the format and data chunks must be reported
// as seen in the refused cases too, and the reason is left in `problem`.
TEST_P(WaveFormatCases, Resolves) {
    const FormatCase& c = GetParam();
    tools::WaveFileLayout written;
    written.formatTag = c.tag;
    written.channels = c.channels;
    written.bitsPerSample = c.bits;
    written.extraFormatBytes = c.extension;
    const Bytes file = tools::makeWave(written, Bytes(48, 0));
    TestInput input(InputKind::Memory, file);
    testing::WarningList warnings;
    const WaveLayout layout = readWaveLayout(input.source(), warnings);
    ASSERT_TRUE(layout.riffWave);
    ASSERT_TRUE(layout.formatSeen);
    ASSERT_TRUE(layout.dataSeen);
    EXPECT_EQ(layout.format.coding, c.coding);
    // Follows from the tag alone, so it is also set where the extension is too short or its GUID
    // is foreign.
    EXPECT_EQ(layout.format.extensible, c.tag == 0xFFFE);
    if (c.coding) {
        EXPECT_EQ(layout.format.validBits, c.validBits);
        EXPECT_TRUE(layout.format.problem.empty());
        EXPECT_EQ(layout.format.fields.channels, c.channels);
        // No case sets a rate, so this is the default of the fixture's layout.
        EXPECT_EQ(layout.format.fields.samplesPerSec, 22050u);
    } else {
        EXPECT_FALSE(layout.format.problem.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WaveFormatCases, ::testing::ValuesIn(kFormats),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// `claimedSize` is what the data header says, or empty for the true size, and `dataBytes` is what
// is really there. `toEnd` tells whether the samples run to the end of the input instead of to the
// claimed size.
struct LayoutCase {
    const char* name;
    std::optional<std::uint32_t> claimedSize;
    std::size_t dataBytes;
    bool toEnd;
    std::uint64_t expectedBytes;  // for a file; a pipe reads to its end without knowing it
    bool warning;
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.name;
}

// A claim below the bytes present is believed, so 50 of 100 are taken. A claim of 5000 cannot be
// met and is cut to the 100 that exist, with a warning, while the two pipe sizes are accepted
// silently.
const LayoutCase kLayouts[] = {
    {"SizeAsGiven", std::nullopt, 100, false, 100, false},
    {"OddSizeWithChunkAfter", std::nullopt, 101, false, 101, false},
    {"PipeSizeAllOnes", 0xFFFFFFFF, 100, true, 100, false},
    {"PipeSizeLimit", 0x7FFFF000, 100, true, 100, false},
    {"ClaimPastTheEnd", 5000, 100, true, 100, true},
    {"ClaimShorterThanPresent", 50, 100, false, 50, false},
};

class WaveLayoutCases : public ::testing::TestWithParam<std::tuple<LayoutCase, InputKind>> {
  protected:
    // The walk stops at the samples, so a pipe may be closed while its other end is still writing.
    // By default the signal would then end the whole test program; ignored, it leaves the writer
    // with a failed write.
    static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
};

TEST_P(WaveLayoutCases, FindsTheSamples) {
    const auto& [c, kind] = GetParam();
    tools::WaveFileLayout written;
    written.bitsPerSample = 8;
    written.claimedDataSize = c.claimedSize;
    written.chunksBeforeData = {tools::listChunk(), tools::factChunk(100)};
    const Bytes file = tools::makeWave(written, Bytes(c.dataBytes, 0x80));
    TestInput input(kind, file, 64);
    testing::WarningList warnings;
    const WaveLayout layout = readWaveLayout(input.source(), warnings);
    ASSERT_TRUE(layout.dataSeen);
    EXPECT_EQ(layout.chunks.size(), 4u);  // fmt, LIST, fact, data
    EXPECT_EQ(layout.format.coding, SampleCoding::Unsigned8);
    // Counted back from the end of the file, where an odd chunk is followed by a pad byte: 101
    // bytes of data take up 102.
    EXPECT_EQ(layout.dataOffset, file.size() - c.dataBytes - (c.dataBytes & 1));
    // Reading can go on from here without a seek, which a pipe would not allow.
    EXPECT_EQ(input.source().position(), layout.dataOffset);
    const bool pipe = kind == InputKind::Pipe;
    // A pipe's size is not known, so a claim past its end shows only when the samples end.
    EXPECT_EQ(layout.dataToEnd, c.toEnd && !(pipe && c.warning));
    EXPECT_EQ(warnings.kinds(),
              c.warning && !pipe ? std::vector{Message::WaveDataPastEnd} : std::vector<Message>{});
    if (!pipe) {
        EXPECT_EQ(layout.dataBytes, c.expectedBytes);
    }
}

// Crosses the six layouts with the three kinds of input, 18 tests in all.
INSTANTIATE_TEST_SUITE_P(Files, WaveLayoutCases,
                         ::testing::Combine(::testing::ValuesIn(kLayouts),
                                            ::testing::Values(InputKind::Memory, InputKind::File,
                                                              InputKind::Pipe)),
                         [](const auto& case_info) {
                             // The kind has to be in the name, since a layout's name alone would
                             // occur three times.
                             return std::string(std::get<0>(case_info.param).name) +
                                    testing::inputKindName(std::get<1>(case_info.param));
                         });

TEST(WaveLayout, NotRiffWaveOrNoData) {
    TestInput notRiff(InputKind::Memory, Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
    testing::WarningList warnings;
    EXPECT_FALSE(readWaveLayout(notRiff.source(), warnings).riffWave);
    Bytes noData = tools::makeWave({}, {});
    // 12 + 8 + 16 = 36 bytes: the cut falls just before the data header, so the format is complete
    // but no data chunk is met.
    noData.resize(formats::kRiffPreambleSize + 8 + 16);  // the format chunk only
    TestInput headOnly(InputKind::Memory, noData);
    const WaveLayout layout = readWaveLayout(headOnly.source(), warnings);
    EXPECT_TRUE(layout.riffWave);
    EXPECT_TRUE(layout.formatSeen);
    EXPECT_FALSE(layout.dataSeen);
}

// Eleven data bytes are odd, so the walk past them has to step over a pad byte as well, or it
// would take the chunk's tag one byte too early.
TEST(WaveLayout, ListsChunksAfterTheDataWhereTheInputCanSeek) {
    Bytes file = tools::makeWave({}, Bytes(11, 0x80));
    const Bytes cue{'c', 'u', 'e', ' ', 4, 0, 0, 0, 0, 0, 0, 0};
    file.insert(file.end(), cue.begin(), cue.end());
    // The appended chunk must lie inside the RIFF size, which leaves out the first 8 bytes of the
    // file.
    formats::storeLe32(file, 4, static_cast<std::uint32_t>(file.size() - 8));
    for (const InputKind kind : {InputKind::File, InputKind::Pipe}) {
        TestInput input(kind, file);
        testing::WarningList warnings;
        WaveLayout layout = readWaveLayout(input.source(), warnings);
        // Adds to the chunks already found. On a pipe the list stays at the format and data
        // chunks, as going past the samples would consume them.
        listChunksAfterData(input.source(), layout);
        ASSERT_EQ(layout.chunks.size(), kind == InputKind::File ? 3u : 2u);
        if (kind == InputKind::File) {
            EXPECT_EQ(layout.chunks[2].tag, (formats::FourCc{'c', 'u', 'e', ' '}));
            // The offset is that of the chunk's header, not of its content.
            EXPECT_EQ(layout.chunks[2].offset, file.size() - cue.size());
        }
    }
}

}  // namespace
}  // namespace sonconv
