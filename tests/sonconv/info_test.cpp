// sonconv --info on small files: the exact fields of each kind of block and chunk, the
// duration as played and the warnings, as the JSON document gives them.

#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "formats/bytes.h"
#include "formats/voc.h"
#include "formats/wave_extensible.h"
#include "formats/wave_metadata.h"
#include "sonconv/info/info.h"
#include "sonconv/io/byte_source.h"
#include "tools/fixtures.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using tools::Bytes;

// Lists the file from memory under the name "f", which is why the expected documents begin with
// that name. The sink appends, so the text may arrive in one piece or in many. A refused file
// fails the test here, but what was written is still returned.
std::string jsonOf(const Bytes& file) {
    sonconv::ByteSource source = sonconv::ByteSource::fromMemory(file);
    std::string out;
    const bool listed =
        sonconv::listInput(source, "f", true, [&out](std::string_view text) { out.append(text); });
    EXPECT_TRUE(listed);
    return out;
}

// The default 0x80 is the midpoint of unsigned 8-bit samples; callers with 16-bit samples pass 0,
// the midpoint of signed ones. The listing tests look at sizes and not at sample values, so the
// compressed codings use the same filler.
Bytes silent(std::size_t bytes, std::uint8_t value = 0x80) {
    return Bytes(bytes, value);
}

/// A VOC file whose last sound block is written as SoX writes 16-bit data: its length field
/// counts 8 bytes fewer than the block holds.
Bytes soxSixteenBit(std::uint32_t rate, std::size_t sampleBytes) {
    tools::VocBlock block = tools::newSoundDataBlock(rate, 16, 1, 4, silent(sampleBytes, 0));
    // The body is 12 bytes of fields and then the samples, so for 8000 sample bytes the field says
    // 8012 - 8 = 8004. The body itself stays whole, which lets the case expect all 4000 samples.
    block.lengthOverride = static_cast<std::uint32_t>(block.body.size() - 8);
    return tools::makeVoc({block});
}

// The name is used as the test's name, so within a suite it must be unique and hold only letters,
// digits and underscores. Most cases have nothing to exclude and leave the last field at its empty
// default.
struct Case {
    std::string name;
    Bytes file;
    /// Pieces the document must hold, in this order.
    std::vector<std::string> holds;
    /// Pieces it must not hold.
    std::vector<std::string> lacks = {};
};

// The Voc, VocDamage and Wave suites below all run through this one fixture, so a new kind of file
// needs only new cases.
class InfoTest : public testing::TestWithParam<Case> {};

TEST_P(InfoTest, ListsTheFieldsOfEveryBlockAndChunk) {
    const Case& c = GetParam();
    const std::string json = jsonOf(c.file);
    // An empty document must stop the test here: find() would give npos and size() - 1 would wrap
    // round to the same value, so the line feed check below would pass.
    ASSERT_FALSE(json.empty());
    // The first line feed found must be the last character, which rules out both a missing one and
    // a second one.
    EXPECT_EQ(json.find('\n'), json.size() - 1) << "one document on one line";
    // Where the next piece may begin. It moves past each match, so a piece such as "duration":0.5}
    // that occurs both in a block and at the end of the document can be asked for twice and must
    // then be found twice.
    std::size_t from = 0;
    for (const std::string& piece : c.holds) {
        const std::size_t at = json.find(piece, from);
        EXPECT_NE(at, std::string::npos) << "missing or out of order: " << piece << "\nin " << json;
        // A missing piece leaves the position where it was, so one failure does not hide the state
        // of the pieces after it.
        if (at != std::string::npos) {
            from = at + piece.size();
        }
    }
    // Unlike the pieces above, these are sought in the whole document, wherever they might stand.
    for (const std::string& piece : c.lacks) {
        EXPECT_THAT(json, Not(HasSubstr(piece)));
    }
}

using tools::extendedBlock;
using tools::makeVoc;
using tools::newSoundDataBlock;
using tools::rawBlock;
using tools::repeatEndBlock;
using tools::repeatStartBlock;
using tools::silenceBlock;
using tools::soundContinueBlock;
using tools::soundDataBlock;

// Time constant 131 is 8000 Hz exactly, so 4000 samples last 0.5 s and durations compare
// exactly.
constexpr std::uint8_t k8000 = 131;

// A pair is good when version and check add up to 0x1233, as 0x0000 and 0x1233 do. Version 1.20 is
// 0x0114 and needs 0x111F; the case that gives it 0x1120 is one too high, and its blocks must be
// listed all the same.
tools::VocFileLayout versionOnly(std::uint16_t version, std::uint16_t check) {
    tools::VocFileLayout layout;
    layout.version = version;
    layout.versionCheck = check;
    return layout;
}

Bytes withSignature(Bytes file, std::uint8_t first) {
    file[0] = first;
    return file;
}

// Offsets start at 26, the header's size, and a block takes 4 bytes more than its length: silence
// of length 3 at 26 puts the marker at 33. The Extended constant for 22050 Hz stereo is 65536 -
// 256000000 / 44100 = 59732; read back, 256000000 / (5804 * 2) gives 22053, so the expected rate
// is not the one asked for. A repeat count of 2 plays 0.25 s three times, and with the 0.5 s after
// the loop that makes 1.25.
INSTANTIATE_TEST_SUITE_P(
    Voc, InfoTest,
    testing::Values(
        Case{"header_new_layout",
             makeVoc({}),
             {R"({"file":"f","kind":"voc","size":27,"version":"1.20","versionCheckOk":true,)",
              R"("signature":"Quavrine Voice File\u001a","headerSize":26,)",
              R"("blocks":[{"offset":26,"type":0,"name":"Terminator","length":0}],)",
              R"("warnings":[],"duration":0})"}},
        Case{"header_any_pair_that_adds_up_and_a_damaged_signature",
             withSignature(makeVoc({}, versionOnly(0x0000, 0x1233)), 0xFF),
             {R"("version":"0.00","versionCheckOk":true,"signature":"\u00ffuavrine)"}},
        Case{"a_version_check_that_does_not_add_up_is_listed_and_said",
             makeVoc({tools::markerBlock(7)}, versionOnly(0x0114, 0x1120)),
             {R"("version":"1.20","versionCheckOk":false,)", R"("marker":7})",
              R"("warnings":[{"offset":22,"kind":"versionCheck","message":"the version 0x0114 )"
              R"(and the version check 0x1120 do not add up)"}},
        Case{"sound_data_rates_of_the_exact_codes",
             makeVoc({soundDataBlock(166, silent(11025)), soundDataBlock(211, silent(22050)),
                      soundDataBlock(k8000, silent(4000))}),
             {R"("name":"SoundData","length":11027,"timeConstant":166,"packMethod":0,)"
              R"("rate":11025,"channels":1,"coding":"pcm8","bits":8,"samples":11025,"duration":1})",
              R"("rate":22050,)", R"("samples":22050,"duration":1})", R"("rate":8000,)",
              R"("samples":4000,"duration":0.5})", R"("duration":2.5})"}},
        Case{"extended_gives_rate_and_channels_of_the_next_sound_data",
             makeVoc({extendedBlock(formats::encodeTimeConstant16(22050, 2), 1),
                      soundDataBlock(0, silent(400))}),
             {R"("name":"Extended","length":4,"timeConstant":59732,"packMethod":0,"mode":1,)"
              R"("rate":22053,"channels":2})",
              R"("name":"SoundData","length":402,"timeConstant":0,"packMethod":0,"rate":22053,)"
              R"("channels":2,"coding":"pcm8","bits":8,"samples":200,)"}},
        Case{"new_sound_data_and_its_continuation",
             makeVoc({newSoundDataBlock(48000, 16, 2, 4, silent(4000, 0)),
                      soundContinueBlock(silent(192000, 0))}),
             {R"("name":"NewSoundData","length":4012,"codec":4,"rate":48000,"channels":2,)"
              R"("coding":"pcm16","bits":16,"samples":1000,)",
              R"("name":"SoundContinue","length":192000,"rate":48000,"channels":2,)"
              R"("coding":"pcm16","bits":16,"samples":48000,"duration":1})"}},
        Case{
            "every_coding_and_its_sample_count",
            makeVoc({newSoundDataBlock(8000, 8, 1, 6, silent(800)),
                     newSoundDataBlock(8000, 8, 2, 7, silent(800)),
                     newSoundDataBlock(8000, 4, 1, 0x0200, silent(800)),
                     soundDataBlock(k8000, silent(11), 1), soundContinueBlock(silent(10)),
                     soundDataBlock(k8000, silent(10), 2), soundDataBlock(k8000, silent(10), 3),
                     newSoundDataBlock(8000, 8, 1, 2, silent(10))}),
            {R"("coding":"alaw","bits":8,"samples":800,)",
             R"("coding":"mulaw","bits":8,"samples":400,)",
             R"("coding":"adpcm4","bits":4,"samples":1600,)",
             // The first 8-bit ADPCM block starts with a plain sample.
             R"("packMethod":1,"rate":8000,"channels":1,"coding":"adpcm8-4","bits":8,"samples":21,)",
             R"("name":"SoundContinue","length":10,"rate":8000,"channels":1,"coding":"adpcm8-4","bits":8,"samples":20,)",
             R"("coding":"adpcm8-2.6","bits":8,"samples":30,)",
             R"("coding":"adpcm8-2","bits":8,"samples":40,)",
             R"("codec":2,"rate":8000,"channels":1,"coding":"adpcm8-2.6","bits":8,"samples":30,)"}},
        Case{"silence_marker_text",
             makeVoc({silenceBlock(2000, k8000), tools::markerBlock(0xBEEF),
                      tools::textBlock(std::string("a\"\\\x1a\xff\0z", 7))}),
             {R"({"offset":26,"type":3,"name":"Silence","length":3,"silenceLength":2000,)"
              R"("timeConstant":131,"rate":8000,"duration":0.25})",
              R"({"offset":33,"type":4,"name":"Marker","length":2,"marker":48879})",
              R"("name":"Text","length":7,"text":"a\"\\\u001a\u00ff\u0000z","textCut":false})",
              R"("duration":0.25})"}},
        Case{"text_without_its_terminator_and_as_utf8_where_valid",
             makeVoc({tools::textBlock(std::string("h\xc3\xa9 \"\x01\0", 7)),
                      tools::textBlock(std::string("\xff\0", 2)),
                      tools::textBlock(std::string("\xc2\x9b[2J\xe2\x82", 7))}),
             {R"("name":"Text","length":7,"text":"h\u00c3\u00a9 \"\u0001",)"
              R"("textUtf8":"h\u00e9 \"\u0001","textCut":false})",
              R"("name":"Text","length":2,"text":"\u00ff","textCut":false})",
              R"("name":"Text","length":7,"text":"\u00c2\u009b[2J\u00e2\u0082","textCut":false})"},
             {R"(\u0000")"}},
        Case{"text_utf8_control_characters_escaped",
             makeVoc({tools::textBlock(std::string("\xc2\x9b[2J\0", 6))}),
             {R"("text":"\u00c2\u009b[2J","textUtf8":"\u009b[2J","textCut":false})"}},
        Case{"loop_played_count_plus_one_times",
             makeVoc({repeatStartBlock(2), soundDataBlock(k8000, silent(2000)), repeatEndBlock(),
                      soundDataBlock(k8000, silent(4000))}),
             {R"("name":"RepeatStart","length":2,"repeatCount":2,"endless":false,"loop":"start"})",
              R"("name":"RepeatEnd","length":0,"loop":"end"})",
              R"("warnings":[],"duration":1.25})"}},
        Case{"endless_loop_once_nested_start_passed_over",
             makeVoc({repeatStartBlock(0xFFFF), soundDataBlock(k8000, silent(2000)),
                      repeatStartBlock(5), silenceBlock(2000, k8000), repeatEndBlock(),
                      repeatEndBlock()}),
             {R"("repeatCount":65535,"endless":true,"loop":"start"})",
              R"("repeatCount":5,"endless":false,"loop":"nested"})", R"("loop":"end"})",
              R"("loop":"unmatched"})", R"("kind":"nestedLoop")", R"("kind":"unmatchedLoopEnd")",
              R"("duration":0.5})"}},
        Case{"loop_not_closed_played_once",
             makeVoc({repeatStartBlock(3), soundDataBlock(k8000, silent(2000))}),
             {R"({"offset":26,"kind":"loopNotClosed","message":")", R"("duration":0.25})"}},
        Case{"continue_before_any_sound_holds_nothing",
             makeVoc({soundContinueBlock(silent(100)), soundDataBlock(k8000, silent(800))}),
             {R"({"offset":26,"type":2,"name":"SoundContinue","length":100},)",
              R"("kind":"continueBeforeSound")", R"("duration":0.1})"}},
        Case{"unknown_type_and_unknown_coding",
             makeVoc({rawBlock(42, {1, 2, 3}), newSoundDataBlock(8000, 8, 1, 0x55, silent(80))}),
             {R"({"offset":26,"type":42,"name":"Unknown","length":3})",
              R"("codec":85,"rate":8000,"channels":1,"coding":"unknown","bits":8})",
              R"("kind":"unknownBlockType")", R"("kind":"unknownCoding")", R"("duration":0})"},
             {R"("samples")"}},
        Case{"sox_sixteen_bit_length_read_whole",
             soxSixteenBit(8000, 8000),
             // 8000 bytes are 4000 samples; the length field claims 7992 bytes.
             {R"("length":8004,"codec":4,"rate":8000,"channels":1,"coding":"pcm16","bits":16,)"
              R"("samples":4000,"duration":0.5})",
              R"("kind":"shortSixteenBitLength")", R"("duration":0.5})"}}),
    [](const testing::TestParamInfo<Case>& case_info) { return case_info.param.name; });

// The size must not exceed the file's, or resize() would add zero bytes in place of cutting.
Bytes cutAfter(Bytes file, std::size_t size) {
    file.resize(size);
    return file;
}

// The cut leaves the 26-byte header, 6 bytes of block head and fields, and 2000 of 4000 samples:
// 2032 bytes. The expected sample count is still the 4000 that the length field claims, and the
// warnings tell of the missing rest.
INSTANTIATE_TEST_SUITE_P(
    VocDamage, InfoTest,
    testing::Values(Case{"length_past_the_end_keeps_what_is_there",
                         cutAfter(makeVoc({soundDataBlock(k8000, silent(4000))}), 26 + 6 + 2000),
                         {R"("size":2032,)", R"("samples":4000,)", R"("kind":"lengthPastEnd")",
                          R"("kind":"fileCut")"}},
                    Case{"no_terminator",
                         [] {
                             tools::VocFileLayout layout;
                             // The marker block takes 6 bytes from offset 26, so the file ends at
                             // 32, the offset at which the warning is expected.
                             layout.terminator = false;
                             return makeVoc({tools::markerBlock(1)}, layout);
                         }(),
                         {R"("name":"Marker")", R"({"offset":32,"kind":"missingTerminator")"}}),
    [](const testing::TestParamInfo<Case>& case_info) { return case_info.param.name; });

// Both channels are stored in containers of the given bits, of which only the valid ones carry the
// sample: 20 valid bits in 24 still take 3 bytes. The tag 0xFFFE is the 65534 of the expected
// document.
tools::WaveFileLayout extensibleLayout(std::uint16_t subFormat, std::uint16_t bits,
                                       std::uint16_t valid) {
    tools::WaveFileLayout layout;
    layout.formatTag = 0xFFFE;
    layout.channels = 2;
    layout.rate = 8000;
    layout.bitsPerSample = bits;
    // A frame is counted by its container: 2 * 24 / 8 = 6 bytes, so 24000 bytes are 4000 frames,
    // whatever the number of valid bits.
    layout.blockAlign = static_cast<std::uint16_t>(2 * bits / 8);
    // The valid bits, the channel mask 3 (front left and right), the sub-format's GUID.
    layout.extraFormatBytes = {static_cast<std::uint8_t>(valid), 0, 3, 0, 0, 0};
    const auto guid = formats::subFormatGuid(subFormat);
    // The GUID must come straight after the six bytes of valid bits and mask; together they are
    // the 22 bytes that an extensible format adds. The listing takes its coding from here, since
    // the tag itself names none.
    layout.extraFormatBytes.insert(layout.extraFormatBytes.end(), guid.begin(), guid.end());
    return layout;
}

// Leaves the format tag, block alignment and byte rate alone; for 2 channels of 16 bits the
// listing is expected to show 1, 4 and 32000.
tools::WaveFileLayout pcmLayout(std::uint16_t channels, std::uint16_t bits) {
    tools::WaveFileLayout layout;
    layout.channels = channels;
    layout.rate = 8000;
    layout.bitsPerSample = bits;
    return layout;
}

// Changes the size field of the data chunk and not the samples written. The listing is expected to
// report both: 4000 bytes as dataSize and the claim as dataSizeField. A claim of 0xFFFFFFFF must
// give no warning, one of 9000 must.
tools::WaveFileLayout claiming(tools::WaveFileLayout layout, std::uint32_t size) {
    layout.claimedDataSize = size;
    return layout;
}

Bytes withChunkAfterData(Bytes file) {
    // The chunk's size is 3, so a zero byte pads it to an even length; the pad is not counted in
    // the size. The RIFF size in the file's head is left as it was, and the case expects the chunk
    // listed without a warning.
    const Bytes junk{'J', 'U', 'N', 'K', 3, 0, 0, 0, 1, 2, 3, 0};
    file.insert(file.end(), junk.begin(), junk.end());
    return file;
}

// 100 frames of 8-bit mono with cue points and their labels before the data, and a comment
// and a sampler loop after it; the second cue point lies past the end.
Bytes withStructure() {
    // One byte is one frame here, so the 100 bytes of data are frames 0 to 99 and the cue point at
    // 500 falls outside.
    tools::WaveFileLayout layout = pcmLayout(1, 8);
    const std::vector<formats::CuePoint> points{{.id = 1, .position = 10, .sampleOffset = 10},
                                                {.id = 2, .position = 500, .sampleOffset = 500}};
    const Bytes cues = formats::encodeCueChunk(points);
    // The label belongs to the cue point with id 1, and its text "42" is what the listing shows as
    // the marker's number at frame 10.
    const formats::ListItem label = formats::encodeCueLabel({1, {'4', '2'}});
    const Bytes labels = formats::encodeListChunk(formats::kAdtlTag, {&label, 1});
    // The encoders return whole chunks, while the layout wants tag and contents apart, so the
    // 8-byte head is taken off: four bytes become the tag and the four of the size are left out.
    // Two cue points give contents of 4 + 2 * 24 = 52 bytes, the size expected.
    for (const Bytes& chunk : {cues, labels}) {
        tools::ExtraChunk extra;
        std::copy(chunk.begin(), chunk.begin() + 4, extra.tag.begin());
        extra.contents.assign(chunk.begin() + 8, chunk.end() - (chunk.size() & 1));
        layout.chunksBeforeData.push_back(extra);
    }
    Bytes file = tools::makeWave(layout, silent(100));
    const formats::ListItem note = formats::encodeTextEntry(formats::kIcmtTag, {{'h', 'i'}});
    formats::SamplerChunk sampler;
    // A play count includes the first pass, a repeat count does not: 3 plays are listed as 2
    // repeats. The end frame 59 is listed as it is stored.
    sampler.loops.push_back({.start = 20, .end = 59, .playCount = 3});
    // These go in after makeWave() has written the data, which is what places them behind it.
    for (const Bytes& chunk : {formats::encodeListChunk(formats::kInfoTag, {&note, 1}),
                               formats::encodeSamplerChunk(sampler)}) {
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    // The RIFF size at offset 4 counts everything after the first 8 bytes, so it can be set only
    // once the last chunk is in.
    formats::storeLe32(file, 4, static_cast<std::uint32_t>(file.size() - 8));
    return file;
}

// The "fmt " chunk at 12 takes 8 + 16 bytes, which puts the next one at 36. Durations are frames
// over the rate: 16000 bytes at 4 a frame are 4000 frames, or 0.5 s at 8000 Hz.
INSTANTIATE_TEST_SUITE_P(
    Wave, InfoTest,
    testing::Values(
        Case{"pcm_with_a_list_chunk_and_a_chunk_after_the_data",
             withChunkAfterData([] {
                 tools::WaveFileLayout layout = pcmLayout(2, 16);
                 layout.chunksBeforeData = {tools::listChunk()};
                 return tools::makeWave(layout, silent(16000, 0));
             }()),
             {R"({"file":"f","kind":"wav",)",
              R"("chunks":[{"offset":12,"id":"fmt ","size":16},)"
              R"({"offset":36,"id":"LIST","size":)",
              R"("id":"data","size":16000},)", R"("id":"JUNK","size":3}],)",
              R"("format":{"formatTag":1,"coding":"pcm","channels":2,"rate":8000,)"
              R"("avgBytesPerSec":32000,"blockAlign":4,"bits":16,"extensible":false,)"
              R"("readable":true},)",
              R"("dataSize":16000,"dataSizeField":16000,"frames":4000,"warnings":[],)"
              R"("duration":0.5})"}},
        Case{"markers_comment_and_loop_before_and_after_the_data",
             withStructure(),
             {R"("id":"cue ","size":52},{"offset":)", R"("id":"LIST","size":)",
              R"("id":"data","size":100},)", R"("id":"LIST","size":)",
              R"("id":"smpl","size":60}],)", R"("markers":[{"frame":10,"number":42}],)",
              R"("loops":[{"start":20,"end":59,"repeatCount":2}],"comment":"hi",)",
              R"("frames":100,)",
              R"({"offset":0,"kind":"metadata","message":"cue point 2 at frame 500 lies past )"
              R"(the end (100 frames): left out"}])"}},
        Case{"extensible_24_bit_with_20_valid_bits",
             tools::makeWave(extensibleLayout(1, 24, 20), silent(24000, 0)),
             {R"("formatTag":65534,"coding":"pcm","channels":2,"rate":8000,)",
              R"("bits":24,"extensible":true,"validBits":20,"channelMask":3,"subFormat":1,)"
              R"("readable":true})",
              R"("frames":4000,)", R"("duration":0.5})"}},
        Case{"extensible_float",
             tools::makeWave(extensibleLayout(3, 32, 32), silent(32000, 0)),
             {R"("coding":"float",)", R"("subFormat":3,"readable":true})", R"("frames":4000,)"}},
        Case{"pipe_size_means_to_the_end_without_a_warning",
             tools::makeWave(claiming(pcmLayout(1, 8), 0xFFFFFFFF), silent(4000)),
             {R"("dataSize":4000,"dataSizeField":4294967295,"frames":4000,"warnings":[],)"
              R"("duration":0.5})"}},
        Case{"other_claim_past_the_end_warns",
             tools::makeWave(claiming(pcmLayout(1, 8), 9000), silent(4000)),
             {R"("dataSize":4000,"dataSizeField":9000,"frames":4000,)", R"("kind":"dataPastEnd")"}},
        Case{"partial_frame_and_unreadable_format",
             [] {
                 tools::WaveFileLayout layout = pcmLayout(2, 16);
                 // Only the tag changes; the fields stay those of 16-bit stereo. Frames are still
                 // counted by the 4-byte alignment, so 4002 bytes give 1000 whole frames, with 2
                 // bytes left over for the partialFrame warning, and the format is named although
                 // it is not readable.
                 layout.formatTag = 2;
                 return tools::makeWave(layout, silent(4002, 0));
             }(),
             {R"("formatTag":2,"coding":"ms-adpcm",)", R"("readable":false,"problem":")",
              R"("frames":1000,)", R"("kind":"partialFrame")", R"("duration":0.125})"}}),
    [](const testing::TestParamInfo<Case>& case_info) { return case_info.param.name; });

// A sound of 16 MiB or more in one block, its 24-bit length wrapped: listed as one block of
// all its samples, with the warning, not as a short block and blocks made of samples.
TEST(InfoInputTest, WrappedLengthIsListedAsTheWholeBlock) {
    // With its 2 bytes of fields the block is 2^24 + 4002 bytes long, of which 24 bits keep only
    // 4002. A reader that took the field at its word would go on in the middle of the samples.
    constexpr std::size_t kSamples = (std::size_t{1} << 24) + 4000;
    const std::string json = jsonOf(makeVoc({soundDataBlock(k8000, silent(kSamples))}));
    EXPECT_THAT(json, HasSubstr(R"("samples":16781216,)"));
    EXPECT_THAT(json, HasSubstr(R"("kind":"wrappedLength")"));
    // These two kinds of warning would show that samples had been read as block heads, or that the
    // walk had missed the true terminator.
    EXPECT_THAT(json, Not(HasSubstr(R"("kind":"unknownBlockType")")));
    EXPECT_THAT(json, Not(HasSubstr(R"("kind":"missingTerminator")")));
}

TEST(InfoInputTest, NeitherKindListsNothing) {
    // A sound RIFF head whose form type is not WAVE. Beside it stand an empty file and 26 zero
    // bytes, as long as a VOC header but without its signature.
    const Bytes riffNotWave{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};
    for (const Bytes& file : {Bytes{}, riffNotWave, Bytes(26, 0)}) {
        sonconv::ByteSource source = sonconv::ByteSource::fromMemory(file);
        std::string out;
        EXPECT_FALSE(
            sonconv::listInput(source, "f", true, [&out](std::string_view t) { out.append(t); }));
        // Nothing may reach the sink before the kind of file is known, or a refused file would
        // leave half a listing behind.
        EXPECT_EQ(out, "");
    }
}

TEST(InfoInputTest, TextFormShowsTheSameFieldsWithBytesEscaped) {
    sonconv::ByteSource source = sonconv::ByteSource::fromMemory(
        makeVoc({tools::textBlock("x\x01"), soundDataBlock(k8000, silent(4000))}));
    std::string out;
    // The false asks for the text form. The name holds a space, so it is expected in quotes.
    ASSERT_TRUE(sonconv::listInput(source, "a b.voc", false,
                                   [&out](std::string_view t) { out.append(t); }));
    EXPECT_THAT(out, HasSubstr("file: \"a b.voc\"\nkind: voc\n"));
    EXPECT_THAT(out, HasSubstr("signature: \"Quavrine Voice File\\x1a\"\n"));
    EXPECT_THAT(out, HasSubstr("  offset=26 type=5 name=Text length=2 text=\"x\\x01\" "
                               "textUtf8=\"x\\u0001\" textCut=no\n"));
    EXPECT_THAT(
        out,
        HasSubstr(" rate=8000 channels=1 coding=pcm8 bits=8 samples=4000 duration=0.500000\n"));
    // Text gives durations with six decimals, where the JSON document has 0.5.
    EXPECT_THAT(out, HasSubstr("warnings: 0\nduration: 0.500000\n"));
}

}  // namespace
