/*
 * Pins the VOC format helpers to exact bytes and exact integer results. The parameterised suites
 * feed table rows to an encoder and compare its output with bytes or codes written out by hand;
 * several then decode that output to check the opposite direction. The rate tests cover three
 * views of one value: the truncating encoders that pick a code, the decoders that show which rate
 * comes back, and the nearest-constant functions, which are judged by those decoders. Tests share
 * no mutable state, so they can run in any order.
 */
#include "formats/voc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/bytes.h"

namespace {

using namespace formats;

// Builds the 20 signature bytes, 19 characters and a closing 0x1A, without using kVocSignature, so
// a changed constant cannot alter the expectation along with the code under test.
std::vector<std::uint8_t> signatureText() {
    const std::string text = "Quavrine Voice File";
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0x1A);
    return bytes;
}

// The tail is three 16-bit fields, low byte first: 1A 00 14 01 1F 11 reads as 26, 0x0114 and
// 0x111F.
struct LayoutCase {
    bool oldLayout;
    std::array<std::uint8_t, 6> tail;  // headerSize, version, versionCheck
};

class VocHeaderLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(VocHeaderLayout, BytesAndRoundTrip) {
    const auto bytes = encodeVocFileHeader(vocHeaderFor(GetParam().oldLayout));
    std::vector<std::uint8_t> expected = signatureText();
    expected.insert(expected.end(), GetParam().tail.begin(), GetParam().tail.end());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
    EXPECT_TRUE(isVocFile(bytes));

    const VocFileHeader back = decodeVocFileHeader(bytes);
    EXPECT_EQ(back.signature, kVocSignature);
    // The size covers the whole header, this field included: 20 signature bytes plus three 16-bit
    // fields.
    EXPECT_EQ(back.headerSize, 26);
    EXPECT_EQ(back.version, GetParam().oldLayout ? 0x010A : 0x0114);
    EXPECT_EQ(back.versionCheck, GetParam().oldLayout ? 0x1129 : 0x111F);
}

INSTANTIATE_TEST_SUITE_P(Layouts, VocHeaderLayout,
                         ::testing::Values(LayoutCase{false, {0x1A, 0x00, 0x14, 0x01, 0x1F, 0x11}},
                                           LayoutCase{true, {0x1A, 0x00, 0x0A, 0x01, 0x29, 0x11}}));

// The check is the inverted version plus 0x1234, cut to 16 bits. For 0x010A: 0xFEF5 + 0x1234 =
// 0x11129, which leaves 0x1129. Version 0x1233 gives exactly 0x10000 and so a check of 0.
TEST(VocVersionCheck, ComplementPlus1234) {
    EXPECT_EQ(vocVersionCheckFor(0x010A), 0x1129);
    EXPECT_EQ(vocVersionCheckFor(0x0114), 0x111F);
    EXPECT_EQ(vocVersionCheckFor(0x0000), 0x1233);
    EXPECT_EQ(vocVersionCheckFor(0x1234), 0xFFFF);
    EXPECT_EQ(vocVersionCheckFor(0x1233), 0x0000);
}

struct RecognitionCase {
    const char* name;
    std::uint16_t version;
    std::uint16_t versionCheck;
    bool damageSignature;
    // Length of the input handed to isVocFile, not a header field; the encoded 26 bytes are cut or
    // extended to it.
    std::size_t size;
    bool isVoc;
};

class VocRecognition : public ::testing::TestWithParam<RecognitionCase> {};

// Only the pair decides; the signature and headerSize are not looked at.
TEST_P(VocRecognition, PairDecides) {
    const RecognitionCase& c = GetParam();
    VocFileHeader header;
    header.version = c.version;
    header.versionCheck = c.versionCheck;
    if (c.damageSignature) {
        header.signature[0] = 'q';
        header.signature[19] = 0;
        header.headerSize = 0x7777;
    }
    const auto encoded = encodeVocFileHeader(header);
    std::vector<std::uint8_t> bytes(encoded.begin(), encoded.end());
    // Growing pads with 0xFF, shrinking cuts the end. At 25 bytes the high byte of versionCheck is
    // gone, so the pair can no longer be read in full.
    bytes.resize(c.size, 0xFF);
    EXPECT_EQ(isVocFile(bytes), c.isVoc);
}

// A matching pair adds up to 0x1233 modulo 65536: 0xFFFF + 0x1234 = 0x11233 passes, while 0x010A +
// 0x111F = 0x1229 does not. The last two rows hold a right pair and are rejected for their length
// alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, VocRecognition,
    ::testing::Values(RecognitionCase{"New", 0x0114, 0x111F, false, 26, true},
                      RecognitionCase{"Old", 0x010A, 0x1129, false, 26, true},
                      RecognitionCase{"ZeroVersion", 0x0000, 0x1233, false, 26, true},
                      RecognitionCase{"SumWrapsModulo65536", 0xFFFF, 0x1234, false, 26, true},
                      RecognitionCase{"DamagedSignatureRightPair", 0x0114, 0x111F, true, 26, true},
                      RecognitionCase{"LongerInput", 0x0114, 0x111F, false, 40, true},
                      RecognitionCase{"CheckOneOver", 0x0114, 0x1120, false, 26, false},
                      RecognitionCase{"CheckOneUnder", 0x010A, 0x1128, false, 26, false},
                      RecognitionCase{"OldVersionNewCheck", 0x010A, 0x111F, false, 26, false},
                      RecognitionCase{"BytesSwapped", 0x1401, 0x1F11, false, 26, false},
                      RecognitionCase{"TwentyFiveBytes", 0x0114, 0x111F, false, 25, false},
                      RecognitionCase{"Empty", 0x0114, 0x111F, false, 0, false}),
    [](const ::testing::TestParamInfo<RecognitionCase>& case_info) {
        return std::string(case_info.param.name);
    });

// One rate with the codes it encodes to and the rates those codes decode to. The combined rate
// counts all channels together, decoded16 is per channel, and code8 and decoded8 are read only
// when hasCode8 is set, which the stereo rows leave off.
struct RateCodeCase {
    std::uint32_t rate;
    std::uint32_t channels;
    bool hasCode8;
    std::uint8_t code8;
    std::uint32_t decoded8;
    std::uint16_t code16;
    std::uint32_t combined;
    std::uint32_t decoded16;
};

class RateCodes : public ::testing::TestWithParam<RateCodeCase> {};

TEST_P(RateCodes, EncodeAndDecode) {
    const RateCodeCase& c = GetParam();
    if (c.hasCode8) {
        EXPECT_EQ(encodeTimeConstant8(c.rate), c.code8);
        EXPECT_EQ(decodeTimeConstant8(c.code8), c.decoded8);
    }
    EXPECT_EQ(encodeTimeConstant16(c.rate, c.channels), c.code16);
    EXPECT_EQ(decodeCombinedRate16(c.code16), c.combined);
    EXPECT_EQ(decodeTimeConstant16(c.code16, c.channels == 2), c.decoded16);
}

// Both divisions round down, so a rate need not survive the round trip. 22050 Hz stereo:
// 256,000,000 / 44100 gives 5804, the code is 65536 - 5804 = 59732, it decodes to 44107 combined,
// and half of that is 22053. In 8 bits, 11025 Hz gives 1,000,000 / 11025 = 90, code 166, which
// decodes to 11111.
INSTANTIATE_TEST_SUITE_P(
    ExampleTable, RateCodes,
    ::testing::Values(RateCodeCase{8000, 1, true, 131, 8000, 33536, 8000, 8000},
                      RateCodeCase{11025, 1, true, 166, 11111, 42317, 11025, 11025},
                      RateCodeCase{11025, 2, false, 0, 0, 53927, 22051, 11025},
                      RateCodeCase{22050, 1, true, 211, 22222, 53927, 22051, 22051},
                      RateCodeCase{22050, 2, false, 0, 0, 59732, 44107, 22053},
                      RateCodeCase{44100, 1, true, 234, 45454, 59732, 44107, 44107}));

struct Code8Case {
    std::uint32_t rate;
    std::uint8_t code;
};

class RateCode8Encode : public ::testing::TestWithParam<Code8Case> {};

// The period is rounded down and only the low 8 bits are kept, so rates outside
// 3906..1,000,000 wrap round to codes that decode to other rates.
TEST_P(RateCode8Encode, LowEightBits) {
    EXPECT_EQ(encodeTimeConstant8(GetParam().rate), GetParam().code);
}

// The code is 256 minus the period, in 8 bits. 3892 Hz has period 256 and code 0; 3891 Hz has
// period 257, and -1 wraps to 255. At 1 Hz the period 1,000,000 ends in 0x40, which gives 0xC0.
// Rate 0 has no period and must give 0 without a division.
INSTANTIATE_TEST_SUITE_P(Boundaries, RateCode8Encode,
                         ::testing::Values(Code8Case{1'000'000, 255}, Code8Case{500'000, 254},
                                           Code8Case{3907, 1}, Code8Case{3906, 0},
                                           Code8Case{3892, 0}, Code8Case{3891, 255},
                                           Code8Case{2'000'000, 0}, Code8Case{1, 0xC0},
                                           Code8Case{0, 0}));

// Code 0 stands for the longest period, 256, so it decodes to 3906 and needs no special case
// against division by zero; code 255 is period 1.
TEST(RateCode8Decode, Boundaries) {
    EXPECT_EQ(decodeTimeConstant8(0), 3906u);
    EXPECT_EQ(decodeTimeConstant8(1), 3921u);
    EXPECT_EQ(decodeTimeConstant8(254), 500'000u);
    EXPECT_EQ(decodeTimeConstant8(255), 1'000'000u);
}

struct Code16Case {
    std::uint32_t rate;
    std::uint32_t channels;
    std::uint16_t code;
};

class RateCode16Encode : public ::testing::TestWithParam<Code16Case> {};

TEST_P(RateCode16Encode, LowSixteenBits) {
    EXPECT_EQ(encodeTimeConstant16(GetParam().rate, GetParam().channels), GetParam().code);
}

// 3907 Hz gives period 65523 and code 13. 3906 Hz gives 65540, four more than 16 bits can express,
// so the code wraps to 0xFFFC. At 300,000,000 the period rounds down to 0, and 65536 wraps to 0. A
// zero rate or channel count also yields 0.
INSTANTIATE_TEST_SUITE_P(Boundaries, RateCode16Encode,
                         ::testing::Values(Code16Case{256'000'000, 1, 65535},
                                           Code16Case{128'000'000, 2, 65535},
                                           Code16Case{3907, 1, 13}, Code16Case{3906, 1, 0xFFFC},
                                           Code16Case{300'000'000, 1, 0},
                                           // 2 x 2^31 wraps to 0 in 32 bits: no division by zero
                                           Code16Case{0x80000000u, 2, 0}, Code16Case{0, 1, 0},
                                           Code16Case{8000, 0, 0}));

// Stereo halves the combined rate after the division, rounding down again: code 0 gives 3906, then
// 1953.
TEST(RateCode16Decode, Boundaries) {
    EXPECT_EQ(decodeCombinedRate16(0), 3906u);
    EXPECT_EQ(decodeCombinedRate16(65535), 256'000'000u);
    EXPECT_EQ(decodeTimeConstant16(65535, true), 128'000'000u);
    EXPECT_EQ(decodeTimeConstant16(0, true), 1953u);
    EXPECT_EQ(decodeTimeConstant16(0, false), 3906u);
}

// The block length is the 12-byte fixed body plus the samples, 12 + 3000 = 3012. The four bytes of
// type and length are not counted, and the body's last four bytes are written as zeros.
TEST(BlockHeaders, NewSoundDataWith3000Samples) {
    const auto bytes = encodeNewSoundDataHeader(3000, NewSoundDataFixed{22050, 16, 2, kCodecPcm16});
    const std::array<std::uint8_t, 16> expected{0x09, 0xC4, 0x0B, 0x00,  // 3012
                                                0x22, 0x56, 0x00, 0x00,  // 22050
                                                16,   2,    0x04, 0x00, 0, 0, 0, 0};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(loadLe24(bytes, 1), 3012u);
    // The decoders take the body alone, so the type byte and 24-bit length are skipped first.
    const NewSoundDataFixed back = decodeNewSoundDataFixed(std::span(bytes).subspan(4));
    EXPECT_EQ(back.sampleRate, 22050u);
    EXPECT_EQ(back.sampleBits, 16);
    EXPECT_EQ(back.channelCount, 2);
    EXPECT_EQ(back.codec, kCodecPcm16);
}

// Here the fixed body is only two bytes, so the length is 3002.
TEST(BlockHeaders, SoundDataWith3000Samples) {
    const auto bytes = encodeSoundDataHeader(3000, SoundDataFixed{166, 0});
    const std::array<std::uint8_t, 6> expected{0x01, 0xBA, 0x0B, 0x00, 166, 0};  // 3002
    EXPECT_EQ(bytes, expected);
    const SoundDataFixed back = decodeSoundDataFixed(std::span(bytes).subspan(4));
    EXPECT_EQ(back.timeConstant, 166);
    EXPECT_EQ(back.packMethod, 0);
}

// The largest sample counts are the largest whose block length still fits the 24-bit field:
// one sample more wraps the length round to 0.
TEST(BlockHeaders, LargestSoundBlocksFillTheLengthField) {
    // The length starts at offset 1, after the type byte. With 16,777,213 samples and the 2-byte
    // body it reaches 0xFFFFFF.
    EXPECT_EQ(loadLe24(encodeSoundDataHeader(kMaxSoundDataSamples, {}), 1), 0xFFFFFFu);
    EXPECT_EQ(loadLe24(encodeNewSoundDataHeader(kMaxNewSoundDataSamples, {}), 1), 0xFFFFFFu);
    EXPECT_EQ(loadLe24(encodeSoundDataHeader(kMaxSoundDataSamples + 1, {}), 1), 0u);
    EXPECT_EQ(loadLe24(encodeNewSoundDataHeader(kMaxNewSoundDataSamples + 1, {}), 1), 0u);
}

TEST(BlockHeaders, ExtendedBytes) {
    const auto bytes = encodeExtendedBlock(ExtendedBody{53927, 0, 1});
    const std::array<std::uint8_t, 8> expected{0x08, 0x04, 0x00, 0x00, 0xA7, 0xD2, 0x00, 0x01};
    EXPECT_EQ(bytes, expected);
    const ExtendedBody back = decodeExtendedBody(std::span(bytes).subspan(4));
    EXPECT_EQ(back.timeConstant, 53927);
    EXPECT_EQ(back.packMethod, 0);
    EXPECT_EQ(back.mode, 1);
}

TEST(BlockHeaders, TypeAndLengthKeepLow24Bits) {
    // The fifth byte is a guard: a header write must touch the first four bytes only.
    std::array<std::uint8_t, 5> bytes{0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    encodeBlockHeader(bytes, VocBlockType::RepeatEnd, 0);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 5>{7, 0, 0, 0, 0xEE}));
    encodeBlockHeader(bytes, VocBlockType::Text, 0x01ABCDEF);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 5>{5, 0xEF, 0xCD, 0xAB, 0xEE}));
}

TEST(BlockBodies, SilenceDecodes) {
    const std::vector<std::uint8_t> body{0x34, 0x12, 166};
    const SilenceBody silence = decodeSilenceBody(body);
    EXPECT_EQ(silence.silenceLength, 0x1234);
    EXPECT_EQ(silence.timeConstant, 166);
}

// A file that ends inside a fixed body leaves the missing bytes 0; nothing is read beyond
// the bytes given.
TEST(BlockBodies, ShortBodiesCountMissingBytesAsZero) {
    // Three bytes cover only the low part of the 32-bit rate, so it reads as 0x0007AC44 and the
    // fields after it stay 0.
    const std::vector<std::uint8_t> three{0x44, 0xAC, 0x07};
    const NewSoundDataFixed sound = decodeNewSoundDataFixed(three);
    EXPECT_EQ(sound.sampleRate, 0x07AC44u);
    EXPECT_EQ(sound.sampleBits, 0);
    EXPECT_EQ(sound.codec, 0);
    const ExtendedBody extended = decodeExtendedBody(std::span(three).first(1));
    EXPECT_EQ(extended.timeConstant, 0x44);
    EXPECT_EQ(extended.mode, 0);
    const SilenceBody silence = decodeSilenceBody({});
    EXPECT_EQ(silence.silenceLength, 0);
    EXPECT_EQ(silence.timeConstant, 0);
    EXPECT_EQ(decodeSoundDataFixed(std::span(three).first(1)).packMethod, 0);
}

}  // namespace

namespace {

// The headers both writers put in front of one sound block, by layout and channels: the old
// layout carries the constants it is given (not ones it derives from the rate), and stereo
// in the old layout takes an Extended block first.
struct SoundHeadersCase {
    const char* name;
    VocLayout layout;
    OldLayoutTimeConstants constants;
    NewSoundDataFixed format;
    std::uint32_t sampleBytes;
    std::vector<std::uint8_t> expected;
};

class SoundBlockHeadersBytes : public ::testing::TestWithParam<SoundHeadersCase> {};

TEST_P(SoundBlockHeadersBytes, AsWritten) {
    const SoundHeadersCase& c = GetParam();
    const SoundBlockHeaders headers =
        encodeSoundBlockHeaders(c.layout, c.constants, c.format, c.sampleBytes);
    // The view spans just the bytes in use: 6 for old mono, 14 for old stereo, 16 for the new
    // layout.
    const std::vector<std::uint8_t> bytes(headers.view().begin(), headers.view().end());
    EXPECT_EQ(bytes, c.expected);
}

// The given constants differ from what the rate would yield, so a derived one shows up: 165 where
// 11025 Hz encodes to 166, and 0xD2A7 where 22050 Hz stereo encodes to 59732. The new layout must
// ignore {1, 2}. In OldStereo the second block's length is 0x10000 + 2, stored as 02 00 01.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SoundBlockHeadersBytes,
    ::testing::Values(
        SoundHeadersCase{"NewStereo16",
                         VocLayout::New,
                         {1, 2},
                         {44100, 16, 2, kCodecPcm16},
                         1000,
                         {0x09, 0xF4, 0x03, 0x00, 0x44, 0xAC, 0x00, 0x00, 16, 2, 4, 0, 0, 0, 0, 0}},
        SoundHeadersCase{
            "OldMono", VocLayout::Old, {165, 0xBEEF}, {11025, 8, 1, 0}, 3, {1, 5, 0, 0, 165, 0}},
        SoundHeadersCase{"OldStereo",
                         VocLayout::Old,
                         {211, 0xD2A7},
                         {22050, 8, 2, 0},
                         0x10000,
                         {8, 4, 0, 0, 0xA7, 0xD2, 0, 1, 1, 0x02, 0x00, 0x01, 211, 0}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The extended constant is worked out for two channels: 256,000,000 / 88200 rounds down to 2902.
TEST(SoundBlockHeadersBytes, TruncatedConstantsOfARate) {
    const OldLayoutTimeConstants constants = truncatedTimeConstants(44100);
    EXPECT_EQ(constants.soundData, 234);   // 256 - 22
    EXPECT_EQ(constants.extended, 62634);  // 65536 - 2902
}

TEST(SmallBlocks, CompleteBytes) {
    EXPECT_EQ(encodeSilenceBlock({0x1234, 166}),
              (std::array<std::uint8_t, 7>{3, 3, 0, 0, 0x34, 0x12, 166}));
    EXPECT_EQ(encodeMarkerBlock(0xABCD), (std::array<std::uint8_t, 6>{4, 2, 0, 0, 0xCD, 0xAB}));
    // Only the header is encoded; its length is that of the text to follow.
    EXPECT_EQ(encodeTextBlockHeader(0x123456), (std::array<std::uint8_t, 4>{5, 0x56, 0x34, 0x12}));
    EXPECT_EQ(encodeRepeatStartBlock(0xFFFF),
              (std::array<std::uint8_t, 6>{6, 2, 0, 0, 0xFF, 0xFF}));
    EXPECT_EQ(encodeRepeatEndBlock(), (std::array<std::uint8_t, 4>{7, 0, 0, 0}));
    EXPECT_EQ(kTerminatorByte, 0);
}

// 166 and 211 are the two constants read as the rates writers mean; their neighbours decode by
// the formula.
struct SoundRateCase {
    std::uint8_t timeConstant;
    std::uint32_t rate;
};

class SoundDataRates : public ::testing::TestWithParam<SoundRateCase> {};

TEST_P(SoundDataRates, ExactForTheTwoCommonConstants) {
    EXPECT_EQ(soundDataRate(GetParam().timeConstant), GetParam().rate);
}

// By the formula 166 would give 11111 and 211 would give 22222. The neighbours show that the
// exception stops there: 165 is 1,000,000 / 91 = 10989.
INSTANTIATE_TEST_SUITE_P(Constants, SoundDataRates,
                         ::testing::Values(SoundRateCase{166, 11025}, SoundRateCase{165, 10989},
                                           SoundRateCase{167, 11235}, SoundRateCase{211, 22050},
                                           SoundRateCase{210, 21739}, SoundRateCase{212, 22727},
                                           SoundRateCase{0, 3906}, SoundRateCase{255, 1'000'000}));

// The limits are those of the 8-bit code before it wraps: 3892 Hz has period 256, the longest, and
// above 1,000,000 Hz the period rounds down to 0.
TEST(OldLayoutRates, RangeEdges) {
    EXPECT_FALSE(oldLayoutHoldsRate(3891));
    EXPECT_TRUE(oldLayoutHoldsRate(3892));
    EXPECT_TRUE(oldLayoutHoldsRate(1'000'000));
    EXPECT_FALSE(oldLayoutHoldsRate(1'000'001));
    EXPECT_FALSE(oldLayoutHoldsRate(0));
}

TEST(SilenceBytes, PerCodec) {
    EXPECT_EQ(vocSilenceByte(kCodecPcm8), 0x80);
    EXPECT_EQ(vocSilenceByte(kCodecAlaw), 0xD5);
    EXPECT_EQ(vocSilenceByte(kCodecMulaw), 0xFF);
    EXPECT_EQ(vocSilenceByte(kCodecPcm16), 0x00);
    EXPECT_EQ(vocSilenceByte(kCodecAdpcm), 0x00);
}

// The array index is the block type number, so the order of the names matters.
TEST(BlockNames, EveryTypeAndNoneBeyond) {
    const std::array<const char*, 10> names{
        "Terminator", "SoundData",   "SoundContinue", "Silence",  "Marker",
        "Text",       "RepeatStart", "RepeatEnd",     "Extended", "NewSoundData"};
    for (std::size_t type = 0; type < names.size(); ++type) {
        EXPECT_EQ(vocBlockName(static_cast<std::uint8_t>(type)), names[type]);
    }
    EXPECT_TRUE(vocBlockName(10).empty());
    EXPECT_TRUE(vocBlockName(255).empty());
}

}  // namespace

namespace {

// The nearest constant found by trying every code, each decoded as the readers decode it.
std::uint32_t distance(std::uint32_t a, std::uint32_t b) {
    // Subtracts the smaller from the larger, since an unsigned difference would otherwise wrap to
    // a huge distance.
    return a > b ? a - b : b - a;
}

TEST(NearestTimeConstant, EightBitIsTheCodeWhoseRateIsNearest) {
    // Neighbouring codes are about 15 Hz apart near 3906 Hz but over 2600 Hz apart above 50000, so
    // the wider step still lands between them.
    for (std::uint32_t rate = 1000; rate <= 1'000'000; rate += rate < 50000 ? 7 : 997) {
        const std::uint8_t code = formats::nearestTimeConstant8(rate);
        // The counter is wider than the code, because an 8-bit one could never exceed 255 and the
        // loop would not end.
        for (unsigned other = 0; other <= 255; ++other) {
            ASSERT_LE(distance(formats::soundDataRate(code), rate),
                      distance(formats::soundDataRate(static_cast<std::uint8_t>(other)), rate))
                << rate << " Hz: " << int{code} << " against " << other;
        }
    }
    EXPECT_EQ(formats::nearestTimeConstant8(11025), 166);
    EXPECT_EQ(formats::nearestTimeConstant8(22050), 211);
    // Code 233 decodes to 43478, 622 Hz off; the truncated code 234 decodes to 45454, 1354 Hz off.
    EXPECT_EQ(formats::nearestTimeConstant8(44100), 233);
    EXPECT_EQ(formats::nearestTimeConstant8(100), 0);
}

TEST(NearestTimeConstant, SixteenBitIsTheCodeWhoseChannelRateIsNearest) {
    for (const std::uint32_t channels : {1u, 2u}) {
        for (std::uint32_t rate = 3906; rate <= 1'000'000; rate += 1009) {
            const std::uint16_t code = formats::nearestTimeConstant16(rate, channels);
            const std::uint32_t given = formats::decodeTimeConstant16(code, channels == 2);
            // Around the truncated code, far enough for the floors of the decoding.
            const std::uint32_t truncated = formats::encodeTimeConstant16(rate, channels);
            // The window is clamped to 0..65535 so that neither the subtraction nor the cast to 16
            // bits wraps to an unrelated code.
            for (std::uint32_t other = truncated > 8 ? truncated - 8 : 0;
                 other <= std::min(truncated + 8, 65535u); ++other) {
                ASSERT_LE(distance(given, rate),
                          distance(formats::decodeTimeConstant16(
                                       static_cast<std::uint16_t>(other), channels == 2),
                                   rate))
                    << rate << " Hz, " << channels << " channels";
            }
        }
    }
    // 59731 decodes to 22049, 1 Hz off, while the truncated 59732 decodes to 22053, 3 Hz off.
    EXPECT_EQ(formats::nearestTimeConstant16(22050, 2), 59731);
}

}  // namespace
