/*
 * Checks the fixed 46-byte header for PCM wave data, the decoders for chunk headers and format
 * chunks, and the walk over chunks held in memory. The header tests compare whole byte arrays or
 * read single fields at their offsets, and one test sends an encoded header back through the
 * decoders. The rest works on handmade bytes, among them short format chunks, odd sizes and sizes
 * larger than the buffer. Two rules return throughout: a chunk size leaves out the pad byte, and a
 * field or header that isn't wholly present isn't read.
 */
#include "formats/wave.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "formats/bytes.h"

namespace {

using formats::decodeChunkHeader;
using formats::decodeWaveFormat;
using formats::encodeWaveHeader;
using formats::PcmWaveHeader;
using formats::WaveFormat;

using Header = std::array<std::uint8_t, formats::kWaveHeaderSize>;

// An odd data size in the smallest sample layout, where blockAlign is 1 and the byte rate equals
// the sample rate. The size in the "data" header stays 1001, while riffSize includes the pad.
TEST(WaveHeader, ThousandAndOneBytesOfEightBitMono) {
    PcmWaveHeader fields;
    fields.channels = 1;
    fields.sampleRate = 11025;
    fields.bitsPerSample = 8;
    fields.dataSize = 1001;
    const Header expected{
        'R',  'I',  'F',  'F',   // chunk tag
        0x10, 0x04, 0x00, 0x00,  // riffSize 1040: 1001 + 38 + pad
        'W',  'A',  'V',  'E',   // form type
        'f',  'm',  't',  ' ',   // chunk tag
        0x12, 0x00, 0x00, 0x00,  // 18 bytes
        0x01, 0x00,              // PCM
        0x01, 0x00,              // mono
        0x11, 0x2B, 0x00, 0x00,  // 11025
        0x11, 0x2B, 0x00, 0x00,  // 11025 bytes per second
        0x01, 0x00,              // blockAlign
        0x08, 0x00,              // bitsPerSample
        0x00, 0x00,              // extraSize
        'd',  'a',  't',  'a',   // chunk tag
        0xE9, 0x03, 0x00, 0x00,  // 1001
    };
    EXPECT_EQ(encodeWaveHeader(fields), expected);
}

// With no data riffSize is still 38, the 46 header bytes less the 8 of the RIFF chunk header. Each
// frame takes 2 * 16 / 8 = 4 bytes, so the byte rate is 22050 * 4 = 88200.
TEST(WaveHeader, StereoSixteenBitAt22050) {
    PcmWaveHeader fields;
    fields.channels = 2;
    fields.sampleRate = 22050;
    fields.bitsPerSample = 16;
    fields.dataSize = 0;
    const Header expected{
        'R',  'I',  'F',  'F',   // chunk tag
        0x26, 0x00, 0x00, 0x00,  // riffSize 38
        'W',  'A',  'V',  'E',   // form type
        'f',  'm',  't',  ' ',   // chunk tag
        0x12, 0x00, 0x00, 0x00,  // 18 bytes
        0x01, 0x00,              // PCM
        0x02, 0x00,              // stereo
        0x22, 0x56, 0x00, 0x00,  // 22050
        0x88, 0x58, 0x01, 0x00,  // 88200
        0x04, 0x00,              // blockAlign
        0x10, 0x00,              // bitsPerSample
        0x00, 0x00,              // extraSize
        'd',  'a',  't',  'a',   // chunk tag
        0x00, 0x00, 0x00, 0x00,  // data size
    };
    EXPECT_EQ(encodeWaveHeader(fields), expected);
}

// One row for WaveHeaderProducts: three values put into the header and the two that have to be
// derived from them.
struct ProductCase {
    const char* name;
    std::uint16_t channels;
    std::uint32_t rate;
    std::uint16_t bits;
    std::uint32_t avgBytesPerSec;
    std::uint16_t blockAlign;
};

class WaveHeaderProducts : public ::testing::TestWithParam<ProductCase> {};

// The byte rate and the block alignment follow from what the header states.
TEST_P(WaveHeaderProducts, RateAndProducts) {
    const ProductCase& c = GetParam();
    PcmWaveHeader fields;
    fields.channels = c.channels;
    fields.sampleRate = c.rate;
    fields.bitsPerSample = c.bits;
    fields.dataSize = 4;
    const Header header = encodeWaveHeader(fields);
    // Offsets count from the start of the file. The format contents begin at 20, after the 12-byte
    // RIFF part and the 8-byte "fmt " header, so channels at 2 within them is at 22 here.
    EXPECT_EQ(formats::loadLe16(header, 22), c.channels);
    EXPECT_EQ(formats::loadLe32(header, 24), c.rate);
    EXPECT_EQ(formats::loadLe32(header, 28), c.avgBytesPerSec);
    EXPECT_EQ(formats::loadLe16(header, 32), c.blockAlign);
    EXPECT_EQ(formats::loadLe16(header, 34), c.bits);
}

// blockAlign is channels * bits / 8, and the byte rate is that times the sample rate. The rate of
// 7 shows that unusual rates are passed on unchanged: 7 * 2 = 14.
INSTANTIATE_TEST_SUITE_P(Cases, WaveHeaderProducts,
                         ::testing::Values(ProductCase{"StereoSixteenBit", 2, 22050, 16, 88200, 4},
                                           ProductCase{"MonoEightBit", 1, 44100, 8, 44100, 1},
                                           ProductCase{"StereoEightBit", 2, 11025, 8, 22050, 2},
                                           ProductCase{"OddRateSixteenBitMono", 1, 7, 16, 14, 2}),
                         [](const ::testing::TestParamInfo<ProductCase>& case_info) {
                             return std::string(case_info.param.name);
                         });

struct SizeCase {
    std::uint32_t dataByteCount;
    std::uint32_t riffSize;
};

class WaveHeaderSize : public ::testing::TestWithParam<SizeCase> {};

// riffSize counts the pad byte that follows odd data; the data size does not.
TEST_P(WaveHeaderSize, RiffSizeCountsPadByte) {
    PcmWaveHeader fields;
    fields.dataSize = GetParam().dataByteCount;
    const Header header = encodeWaveHeader(fields);
    EXPECT_EQ(formats::loadLe32(header, 4), GetParam().riffSize);
    // The data size is the last field: 38 bytes up to the "data" tag, 4 for the tag, then 4 for
    // the size, which ends the header at 46.
    EXPECT_EQ(formats::loadLe32(header, 42), GetParam().dataByteCount);
}

// Sizes 1 and 2 share riffSize 40, since 1 gets a pad. 0xFFFFFFD8 is the largest data size whose
// riffSize fits in 32 bits: adding 38 gives 0xFFFFFFFE, and one byte more would need a pad and
// wrap to 0. 0xFFFFFFD7 reaches the same sum through its pad.
INSTANTIATE_TEST_SUITE_P(EvenAndOdd, WaveHeaderSize,
                         ::testing::Values(SizeCase{0, 38}, SizeCase{1, 40}, SizeCase{2, 40},
                                           SizeCase{1001, 1040}, SizeCase{0xFFFFFFD8u, 0xFFFFFFFEu},
                                           SizeCase{0xFFFFFFD7u, 0xFFFFFFFEu}));

// The header the writer makes reads back through the format decoder: an 18-byte format
// chunk with extraSize 0, then the "data" chunk header.
TEST(WaveHeader, ReadsBackThroughDecoders) {
    PcmWaveHeader fields;
    fields.channels = 2;
    fields.sampleRate = 44100;
    fields.dataSize = 12345;
    fields.bitsPerSample = 16;
    const Header header = encodeWaveHeader(fields);
    const std::span<const std::uint8_t> bytes(header);

    // The template form of subspan gives a span whose length of 8 is part of its type.
    const auto fmt = decodeChunkHeader(bytes.subspan<12, 8>());
    EXPECT_TRUE(formats::tagAt(bytes, 12, formats::kFmtTag));
    EXPECT_EQ(fmt.size, 18u);
    // The size read from the chunk header decides how much goes to the decoder: 20 + 18 = 38,
    // exactly where the "data" header below starts.
    const WaveFormat format = decodeWaveFormat(bytes.subspan(20, fmt.size));
    EXPECT_EQ(format.formatTag, 1);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.samplesPerSec, 44100u);
    EXPECT_EQ(format.avgBytesPerSec, 176400u);
    EXPECT_EQ(format.blockAlign, 4);
    EXPECT_EQ(format.bitsPerSample, 16);
    EXPECT_EQ(format.extraSize, 0);

    const auto data = decodeChunkHeader(bytes.subspan<38, 8>());
    EXPECT_EQ(data.tag, formats::kDataTag);
    EXPECT_EQ(data.size, 12345u);
}

// Format chunk contents of 20 bytes: every field distinct, extraSize 0x0102 at 16-17.
std::vector<std::uint8_t> formatContents() {
    return {0x07, 0x00,              // formatTag 7
            0x02, 0x00,              // channels 2
            0x40, 0x1F, 0x00, 0x00,  // 8000
            0x80, 0x3E, 0x00, 0x00,  // 16000
            0x02, 0x00,              // blockAlign 2
            0x08, 0x00,              // bitsPerSample 8
            0x02, 0x01,              // extraSize 0x0102
            0xEE, 0xEE};
}

// One row for WaveFormatDecode: how many leading bytes of formatContents are passed, and the two
// trailing fields whose values depend on that. The other fields fit in 14 bytes, so they are the
// same in each row.
struct FormatCase {
    std::size_t contentsSize;
    std::uint16_t bitsPerSample;
    std::uint16_t extraSize;
};

class WaveFormatDecode : public ::testing::TestWithParam<FormatCase> {};

// Fields past the end of a short chunk are 0; extraSize is read only from 18 bytes on.
TEST_P(WaveFormatDecode, FieldsByChunkSize) {
    // Must outlive the call below, since the span only points into it.
    const std::vector<std::uint8_t> all = formatContents();
    const WaveFormat format =
        decodeWaveFormat(std::span<const std::uint8_t>(all).first(GetParam().contentsSize));
    EXPECT_EQ(format.formatTag, 7);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.samplesPerSec, 8000u);
    EXPECT_EQ(format.avgBytesPerSec, 16000u);
    EXPECT_EQ(format.blockAlign, 2);
    EXPECT_EQ(format.bitsPerSample, GetParam().bitsPerSample);
    EXPECT_EQ(format.extraSize, GetParam().extraSize);
}

// The odd sizes cut a field in half: 15 bytes hold one byte of bitsPerSample and 17 hold one of
// extraSize, and both then read as 0. At 18 bytes extraSize is reported as stated, although it
// claims 258 bytes and none follow.
INSTANTIATE_TEST_SUITE_P(Sizes, WaveFormatDecode,
                         ::testing::Values(FormatCase{14, 0, 0}, FormatCase{15, 0, 0},
                                           FormatCase{16, 8, 0}, FormatCase{17, 8, 0},
                                           FormatCase{18, 8, 0x0102}, FormatCase{20, 8, 0x0102}));

TEST(WaveFormatDecode, TooShortForAnyFieldGivesZeros) {
    const std::vector<std::uint8_t> all = formatContents();
    // Five bytes hold formatTag, channels and the first byte of samplesPerSec. Fields that fit are
    // still decoded, so the zeros start at the first incomplete one.
    const WaveFormat format = decodeWaveFormat(std::span<const std::uint8_t>(all).first(5));
    EXPECT_EQ(format.formatTag, 7);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.samplesPerSec, 0u);  // only one of its four bytes present
    EXPECT_EQ(format.bitsPerSample, 0);
}

// One row for ChunkHeaderDecode: a size field and the distance from the start of the contents to
// the next chunk header. The distance is 64 bits wide because the largest size is odd, and its pad
// takes the sum to 0x100000000.
struct ChunkCase {
    std::uint32_t size;
    std::uint64_t distanceToNext;
};

class ChunkHeaderDecode : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkHeaderDecode, OddSizesArePadded) {
    // The four bytes not listed start as 0 and are overwritten with the size on the next line.
    std::array<std::uint8_t, 8> bytes{'L', 'I', 'S', 'T'};
    formats::storeLe32(bytes, 4, GetParam().size);
    const auto header = decodeChunkHeader(bytes);
    EXPECT_EQ(header.tag, (formats::FourCc{'L', 'I', 'S', 'T'}));
    EXPECT_EQ(header.size, GetParam().size);
    EXPECT_EQ(header.distanceToNext(), GetParam().distanceToNext);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChunkHeaderDecode,
                         ::testing::Values(ChunkCase{0, 0}, ChunkCase{1, 2}, ChunkCase{4, 4},
                                           ChunkCase{27, 28},
                                           ChunkCase{0xFFFFFFFFu, 0x100000000ull}));

TEST(TagAt, ComparesExactBytesWithinBounds) {
    const std::vector<std::uint8_t> bytes{'x', 'd', 'a', 't', 'a', 'D'};
    EXPECT_TRUE(formats::tagAt(bytes, 1, formats::kDataTag));
    EXPECT_FALSE(formats::tagAt(bytes, 0, formats::kDataTag));
    EXPECT_FALSE(formats::tagAt(bytes, 3, formats::kDataTag));  // would run past the end
    // The offset is past the end of the 6 bytes. A check that took the offset from the size
    // without looking first would wrap to a huge unsigned number and let the read through.
    EXPECT_FALSE(formats::tagAt(bytes, 7, formats::kDataTag));
    const std::vector<std::uint8_t> upper{'D', 'A', 'T', 'A'};
    EXPECT_FALSE(formats::tagAt(upper, 0, formats::kDataTag));  // letter case matters
}

}  // namespace

namespace {

// The walk over chunks held in memory: whole chunks, an odd chunk and its pad byte, a last
// chunk without its pad byte, a chunk that claims more than is left, and fewer than 8 bytes.
TEST(ChunkWalk, VisitsEachChunkAndStopsAtTheEnd) {
    // The chunks start at offsets 0, 12 and 20: 8 + 3 + 1 pad, then 8 for the empty one, then 8 +
    // 1 without a pad, 29 bytes in all.
    const std::vector<std::uint8_t> bytes{'a', 'b', 'c', 'd', 3, 0, 0, 0, 1, 2, 3, 0,  // pad
                                          'e', 'f', 'g', 'h', 0, 0, 0, 0,              // empty
                                          'i', 'j', 'k', 'l', 1, 0, 0, 0, 9};          // no pad
    std::vector<formats::FourCc> tags;
    std::vector<std::vector<std::uint8_t>> contents;
    std::size_t offset = 0;
    // chunkAt gives an empty optional once no full header is left, which ends the loop. The offset
    // has to be moved on with nextChunkOffset, or the same chunk would be returned again.
    while (const auto chunk = formats::chunkAt(bytes, offset)) {
        tags.push_back(chunk->header.tag);
        contents.emplace_back(chunk->contents.begin(), chunk->contents.end());
        EXPECT_TRUE(chunk->whole());
        offset = formats::nextChunkOffset(bytes, *chunk);
    }
    EXPECT_EQ(tags, (std::vector<formats::FourCc>{
                        {'a', 'b', 'c', 'd'}, {'e', 'f', 'g', 'h'}, {'i', 'j', 'k', 'l'}}));
    EXPECT_EQ(contents, (std::vector<std::vector<std::uint8_t>>{{1, 2, 3}, {}, {9}}));
    // With its pad the last chunk would end at 30. The next offset is held to the buffer size, 29,
    // so a missing final pad still ends the walk cleanly.
    EXPECT_EQ(offset, bytes.size());
}

TEST(ChunkWalk, ClaimPastTheEndIsCutAndNotWhole) {
    // Ten bytes: a header and two bytes of contents. The header keeps the size as claimed while
    // contents is cut to what is there, and whole() tells the two situations apart.
    const std::vector<std::uint8_t> bytes{'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 7, 8};
    const auto chunk = formats::chunkAt(bytes, 0);
    ASSERT_TRUE(chunk.has_value());
    EXPECT_EQ(chunk->header.size, 0xFFFFFFFFu);
    EXPECT_EQ(chunk->contentsOffset, 8u);
    EXPECT_EQ(chunk->contents.size(), 2u);
    EXPECT_FALSE(chunk->whole());
    // The claimed size plus its pad would point far outside the buffer, so the next offset becomes
    // 10, the end, and a walk would stop there.
    EXPECT_EQ(formats::nextChunkOffset(bytes, *chunk), bytes.size());
    EXPECT_FALSE(formats::chunkAt(bytes, 3).has_value());   // 7 bytes left: no header
    EXPECT_FALSE(formats::chunkAt(bytes, 11).has_value());  // past the end
}

TEST(Tags, LoadAndStore) {
    std::array<std::uint8_t, 6> bytes{};
    // Stored at an unaligned offset with a spare byte on each side, so a write that is too long or
    // misplaced would change one of the zeros.
    formats::storeTag(bytes, 1, formats::kFmtTag);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 6>{0, 'f', 'm', 't', ' ', 0}));
    EXPECT_EQ(formats::loadTag(bytes, 1), formats::kFmtTag);
}

TEST(PipeDataSizes, TheTwoThatWritersToAPipeLeave) {
    // Just these two exact values count. The neighbours on both sides of 0x7FFFF000 and the one
    // below 0xFFFFFFFF are refused, so this isn't a range check, and 0 is taken as an ordinary
    // size.
    EXPECT_TRUE(formats::isPipeDataSize(0xFFFFFFFFu));
    EXPECT_TRUE(formats::isPipeDataSize(0x7FFFF000u));
    EXPECT_FALSE(formats::isPipeDataSize(0x7FFFEFFFu));
    EXPECT_FALSE(formats::isPipeDataSize(0x7FFFF001u));
    EXPECT_FALSE(formats::isPipeDataSize(0xFFFFFFFEu));
    EXPECT_FALSE(formats::isPipeDataSize(0));
}

}  // namespace
