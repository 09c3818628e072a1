// The WAVE header reader: the chunk walk over the layouts that tools write, with the format
// fields, the data size and the position of the first sample byte checked for each.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sonblok/conversion_job.h"
#include "sonblok/wave_reader.h"
#include "tests/sonblok/sonblok_test_support.h"

namespace sonblok {
namespace {

using sonblok_test::appendLe;
using sonblok_test::Bytes;

// Copies exactly four characters and no terminating zero, so a shorter tag has to be filled with
// spaces, as in "fmt ".
void appendTag(Bytes& out, const char* tag) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(tag[i]));
    }
}

// The size field holds the unpadded length, as RIFF demands, while an odd chunk takes up one byte
// more in the file. A LIST of 19 bytes states 19 but fills 8 + 20, so a reader that ignores the
// padding lands one byte early.
void appendChunk(Bytes& out, const char* tag, const Bytes& contents, bool pad = true) {
    appendTag(out, tag);
    appendLe(out, contents.size(), 4);
    out.insert(out.end(), contents.begin(), contents.end());
    if (pad && contents.size() % 2 != 0) {
        out.push_back(0);
    }
}

// The header takes 12 bytes, so the first chunk starts at offset 12; the expected positions in the
// rows below are counted from there.
Bytes riff(const std::vector<Bytes>& chunks) {
    Bytes out;
    appendTag(out, "RIFF");
    appendLe(out, 0x12345678, 4);  // never compared with the file
    appendTag(out, "WAVE");
    for (const Bytes& chunk : chunks) {
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

// Format fields: tag, channels, rate, bytes per second, block align, bits[, extraSize].
Bytes fmtContents(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                  int size = 16, std::uint16_t extraSize = 0) {
    Bytes out;
    appendLe(out, tag, 2);
    appendLe(out, channels, 2);
    appendLe(out, rate, 4);
    // Multiplied before dividing, so that 4-bit samples do not vanish: 22050 * 1 * 4 / 8 is 11025,
    // whereas 4 / 8 alone would be 0.
    appendLe(out, rate * channels * bits / 8, 4);
    appendLe(out, channels * bits / 8, 2);
    appendLe(out, bits, 2);
    // The extra size exists from 18 bytes on; a chunk of 16 or 17 bytes has no complete field for
    // it.
    if (size >= 18) {
        appendLe(out, extraSize, 2);
    }
    // Cuts as well as fills. A size of 14 drops the bits field, so that row expects 0 bits; a size
    // of 17 adds a single 0xEE, which must not turn up in extraSize. The filler is not zero so
    // that reading it as a field would show.
    out.resize(static_cast<std::size_t>(size), 0xEE);
    return out;
}

Bytes chunk(const char* tag, const Bytes& contents, bool pad = true) {
    Bytes out;
    appendChunk(out, tag, contents, pad);
    return out;
}

// The claimed size is independent of the samples that follow, which lets a row state 0xFFFFFFFF
// over six bytes. No padding is added.
Bytes dataChunk(std::uint32_t claimed, const Bytes& samples) {
    Bytes out;
    appendTag(out, "data");
    appendLe(out, claimed, 4);
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

// Takes the first part by value and extends that copy, so shared constants stay unchanged. It
// serves for raw bytes that form no complete chunk, such as a header cut short.
Bytes concat2(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes kSamples{1, 2, 3, 4, 5, 6};

struct ReaderCase {
    const char* label;
    Bytes file;
    // The fields from here to dataSize are expectations, not input. What the file does not supply
    // is expected as 0, as in the row whose data chunk comes first.
    std::uint16_t formatTag;
    std::uint16_t channels;
    std::uint32_t rate;
    std::uint16_t bits;
    std::uint16_t extraSize;
    // The size as the data chunk claims it, not what the file holds; 0 when no data chunk is
    // found.
    std::uint32_t dataSize;
    // Offset of the first sample byte: 12 for the RIFF header, 24 for a 16-byte format chunk and 8
    // for the data chunk's header give 44. With -1 the position is not checked, as there is no
    // data to stand at.
    std::int64_t firstSample;  // where the file stands afterwards
};

class ReaderWalk : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderWalk, FindsFormatAndDataByTheirTags) {
    const ReaderCase& c = GetParam();
    harness::Sandbox sandbox;
    sandbox.writeFile("IN.WAV", c.file);
    // Declared before the job that is built on it, so it is destroyed after it.
    platform::PosixPlatform host(sandbox.config());
    const Request request;
    ConversionJob job(host, request);
    job.inFile = "IN.WAV";
    job.source.take(host.openRead("IN.WAV", nullptr));
    ASSERT_TRUE(job.source.isOpen());
    // Read is expected for all rows, even those without data or with a format chunk cut short.
    // Such files are told apart by the fields that stayed 0, not by the result.
    ASSERT_EQ(readWaveHeader(host, job), HeaderResult::Read);
    EXPECT_EQ(job.wave.format.formatTag, c.formatTag);
    EXPECT_EQ(job.wave.format.channels, c.channels);
    EXPECT_EQ(job.wave.format.samplesPerSec, c.rate);
    EXPECT_EQ(job.wave.format.bitsPerSample, c.bits);
    EXPECT_EQ(job.wave.format.extraSize, c.extraSize);
    EXPECT_EQ(job.wave.dataSize, c.dataSize);
    if (c.firstSample >= 0) {
        EXPECT_EQ(host.tell(job.source.handle()), c.firstSample);
    }
    job.source.close();
    host.finish();
}

const Bytes kPcm16 = chunk("fmt ", fmtContents(1, 2, 44100, 16));

// The walk ends at the first data chunk, so a format chunk after it leaves the fields at 0 and the
// position at 12 + 8. In chunkSizeBeyondFile the JUNK chunk claims more than the file holds, so
// the data chunk behind its header counts as its contents and is not found. In
// fileEndsInsideFormat the four bytes present still give the tag and the channels.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ReaderWalk,
    testing::Values(
        ReaderCase{"pcm16ByteFormat", riff({kPcm16, dataChunk(6, kSamples)}), 1, 2, 44100, 16, 0, 6,
                   44},
        ReaderCase{"pcm18ByteFormat",
                   riff({chunk("fmt ", fmtContents(1, 1, 22050, 8, 18)), dataChunk(6, kSamples)}),
                   1, 1, 22050, 8, 0, 6, 46},
        ReaderCase{"listBeforeData",
                   riff({kPcm16, chunk("LIST", Bytes(19, 'x')), dataChunk(6, kSamples)}), 1, 2,
                   44100, 16, 0, 6, 44 + 8 + 20},
        ReaderCase{"junkBeforeFormat",
                   riff({chunk("JUNK", Bytes(28, 0)), kPcm16, dataChunk(6, kSamples)}), 1, 2, 44100,
                   16, 0, 6, 44 + 36},
        ReaderCase{"alawWithFact",
                   riff({chunk("fmt ", fmtContents(6, 1, 8000, 8, 18)),
                         chunk("fact", {0x10, 0, 0, 0}), dataChunk(6, kSamples)}),
                   6, 1, 8000, 8, 0, 6, 46 + 12},
        ReaderCase{"adpcmWithExtraBytes",
                   riff({chunk("fmt ", fmtContents(0x0200, 1, 22050, 4, 52, 32)),
                         chunk("fact", {0x10, 0, 0, 0}), dataChunk(6, kSamples)}),
                   0x0200, 1, 22050, 4, 32, 6, 20 + 52 + 12 + 8},
        ReaderCase{"oddFormatChunkIsPadded",
                   riff({chunk("fmt ", fmtContents(1, 1, 11025, 8, 17)), dataChunk(6, kSamples)}),
                   1, 1, 11025, 8, 0, 6, 20 + 18 + 8},
        ReaderCase{"shortFormatChunk",
                   riff({chunk("fmt ", fmtContents(1, 1, 11025, 8, 14)), dataChunk(6, kSamples)}),
                   1, 1, 11025, 0, 0, 6, 20 + 14 + 8},
        ReaderCase{
            "laterFormatChunkIgnored",
            riff({kPcm16, chunk("fmt ", fmtContents(6, 1, 8000, 8)), dataChunk(6, kSamples)}), 1, 2,
            44100, 16, 0, 6, 44 + 24},
        ReaderCase{"tagsComparedByteForByte",
                   riff({chunk("FMT ", fmtContents(1, 1, 11025, 8)), chunk("DATA", kSamples),
                         kPcm16, dataChunk(6, kSamples)}),
                   1, 2, 44100, 16, 0, 6, 12 + 24 + 14 + 24 + 8},
        ReaderCase{"dataBeforeFormat", riff({dataChunk(6, kSamples), kPcm16}), 0, 0, 0, 0, 0, 6,
                   20},
        ReaderCase{"noDataChunk", riff({kPcm16, chunk("LIST", Bytes(4, 0))}), 1, 2, 44100, 16, 0, 0,
                   -1},
        ReaderCase{"chunkHeaderCutShort", concat2(riff({kPcm16}), Bytes{'d', 'a', 't'}), 1, 2,
                   44100, 16, 0, 0, -1},
        ReaderCase{"chunkSizeBeyondFile",
                   riff({kPcm16, concat2(Bytes{'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0xFF},
                                         dataChunk(6, kSamples))}),
                   1, 2, 44100, 16, 0, 0, -1},
        ReaderCase{"fileEndsInsideFormat",
                   concat2(riff({}), Bytes{'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0}), 1, 2, 0,
                   0, 0, 0, -1},
        ReaderCase{"hugeClaimedData", riff({kPcm16, dataChunk(0xFFFFFFFF, kSamples)}), 1, 2, 44100,
                   16, 0, 0xFFFFFFFF, 44}),
    [](const testing::TestParamInfo<ReaderCase>& case_info) { return case_info.param.label; });

}  // namespace
}  // namespace sonblok
