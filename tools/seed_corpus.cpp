/*
 * Builds fuzzing seeds in memory, a switch byte followed by a WAVE or VOC file that may be damaged
 * on purpose. seedCorpus() owns the result and lends its three lists to Seeds objects; the group
 * functions describe files as layouts or block lists, have makeWave or makeVoc encode them, and
 * pass the bytes to seed(), which names them by their position in the list. A seed inserted in the
 * middle therefore renames the numbered ones after it. The named files are appended last and keep
 * their own names.
 */
#include "tools/seed_corpus.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "formats/bytes.h"
#include "formats/voc.h"
#include "formats/wave.h"
#include "formats/wave_metadata.h"
#include "tools/containers.h"

namespace tools {

namespace {

/// The seeds of one target, numbered in the order they are made.
struct Seeds {
    std::string prefix;
    // Refers to a list inside the SeedCorpus being built, so that object must outlive this one and
    // stay where it is.
    std::vector<Seed>& list;
};

// Works on a copy and changes the length field alone; the body keeps its real size, so the two can
// disagree.
tools::VocBlock withLength(tools::VocBlock block, std::uint32_t length) {
    block.lengthOverride = length;
    return block;
}

// The number is the list's size before the push, so the first seed is "seed-000". An empty `file`
// still gives a seed of one byte, the switches.
void seed(Seeds& seeds, std::uint8_t choice, const Bytes& file) {
    char name[32];
    std::snprintf(name, sizeof name, "%s-%03zu", seeds.prefix.c_str(), seeds.list.size());
    // Braces make one element with the value `choice`; parentheses would make `choice` zero bytes.
    Bytes bytes{choice};
    bytes.insert(bytes.end(), file.begin(), file.end());
    seeds.list.push_back(Seed{name, std::move(bytes)});
}

// A 700 Hz signal in the coding of `formatTag`. `rate` shapes the samples only; the rate a file
// declares is set apart from it, and many seeds let the two differ.
Bytes tone(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits, std::uint32_t frames,
           std::uint16_t formatTag = 1) {
    tools::SignalShape signal;
    signal.frequency = 700;
    return tools::codedSamples(signal, rate, channels, formatTag, bits, frames);
}

// Switch bytes of the WAVE-to-VOC target: bit 0 /8, bit 1 /O, bits 2-4 the target, bit 5 batch;
// bit 7 answers Y to the overwrite question.
constexpr std::uint8_t kEight = 1, kOld = 2, kNamed = 1 << 2, kDirectory = 4 << 2, kBatch = 0x20,
                       kYes = 0x80;

// Splits an encoded chunk into tag and contents. The size at offset 4 must be true, since that
// many bytes are copied from offset 8; a pad byte is left out because makeWave adds its own.
tools::ExtraChunk chunkOf(const Bytes& whole) {
    tools::ExtraChunk chunk;
    std::copy(whole.begin(), whole.begin() + 4, chunk.tag.begin());
    chunk.contents.assign(whole.begin() + 8, whole.begin() + 8 + formats::loadLe32(whole, 4));
    return chunk;
}

// Cue points with labels before the data, a comment and a sampler loop after it; then the
// same chunks with counts and sizes that claim more than they hold.
void structureSeeds(Seeds& dir) {
    // The file built below has 301 frames, so position 10 lies inside the data and 900 beyond it.
    const std::vector<formats::CuePoint> points{{.id = 1, .position = 10, .sampleOffset = 10},
                                                {.id = 2, .position = 900, .sampleOffset = 900}};
    const Bytes cues = formats::encodeCueChunk(points);
    const std::vector<formats::ListItem> labels{formats::encodeCueLabel({1, {'4', '2'}}),
                                                formats::encodeCueLabel({2, {'x'}})};
    const Bytes adtl = formats::encodeListChunk(formats::kAdtlTag, labels);
    const formats::ListItem note = formats::encodeTextEntry(formats::kIcmtTag, {{'h', 'i', 0}});
    const Bytes info = formats::encodeListChunk(formats::kInfoTag, {&note, 1});
    formats::SamplerChunk sampler;
    // The first loop fits in the 301 frames; the second ends far past them.
    sampler.loops = {{.start = 20, .end = 99, .playCount = 0}, {.start = 5, .end = 7000}};
    const Bytes smpl = formats::encodeSamplerChunk(sampler);

    // Chunks in `before` pass through chunkOf() and makeWave; those in `after` are appended as
    // they are, so a false chunk size can go only in `after`. No pad byte is added there, so those
    // chunks must bring their own.
    const auto file = [](const std::vector<Bytes>& before, const std::vector<Bytes>& after) {
        tools::WaveFileLayout layout;
        for (const Bytes& chunk : before) {
            layout.chunksBeforeData.push_back(chunkOf(chunk));
        }
        Bytes bytes = tools::makeWave(layout, tone(22050, 1, 8, 301));
        for (const Bytes& chunk : after) {
            bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        }
        // makeWave counted the bytes up to the data chunk, so the RIFF size is set again to cover
        // the appended chunks, less the 8 bytes of the RIFF tag and size.
        formats::storeLe32(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 8));
        return bytes;
    };
    // Takes the chunk by value, so the honest original can be used again.
    const auto lie = [](Bytes chunk, std::size_t offset, std::uint32_t value) {
        formats::storeLe32(chunk, offset, value);
        return chunk;
    };
    seed(dir, 0, file({cues, adtl}, {info, smpl}));
    seed(dir, 2, file({info}, {cues, adtl, smpl}));
    seed(dir, 0x80, file({cues, adtl}, {info, smpl}));
    // Offset 8 is the cue count and 16 the size of the first label, after the 8-byte chunk head,
    // the list type and the label's tag. In the sampler chunk seven 4-byte fields precede the loop
    // count, hence 8 + 28. The LIST size at offset 4 is falsified only in the chunk that goes
    // after the data.
    seed(dir, 0,
         file({lie(cues, 8, 0x7FFFFFFF), lie(adtl, 16, 0xFFFFFF00)},
              {lie(smpl, 8 + 28, 0xFFFFFFFF), lie(info, 4, 0xFFFFFFF0)}));
}

// Every format of the decision table, each with the switches that matter to it.
void waveFormatSeeds(Seeds& dir) {
    struct Row {
        std::uint16_t tag, channels, bits;
        std::uint32_t rate, frames;
        // One seed is made for each switch byte. kNamed and kDirectory are the values 1 and 4 of
        // the same three-bit field, so they are alternatives: combined they would select value 5.
        std::vector<std::uint8_t> choices;
    };
    const Row rows[] = {
        {1, 1, 8, 22050, 1500, {0, kOld, kEight | kNamed, kBatch, kYes}},
        {1, 2, 8, 22050, 700, {0, kOld | kNamed}},
        {1, 1, 16, 44100, 700, {0, kEight, kOld, kDirectory}},
        {1, 2, 16, 44100, 500, {kEight, kOld | kEight, 0, kEight | kYes}},
        {6, 1, 8, 8000, 900, {0, kEight, kOld}},
        {7, 2, 8, 8000, 500, {0, kOld}},
        {0x0200, 1, 4, 11025, 1200, {0, kEight}},
        {3, 1, 32, 22050, 100, {0}},    // IEEE float: refused
        {1, 1, 12, 22050, 100, {0}},    // 12-bit PCM: refused
        {1, 3, 8, 22050, 100, {0}},     // three channels: refused
        {1, 1, 16, 5512, 300, {kOld}},  // halved rate below what a time constant holds
        {1, 1, 8, 0, 100, {0, kOld}},   // rate 0
        {1, 1, 8, 1, 100, {kOld}},
        {1, 1, 16, 3, 100, {kEight}},  // rate 1 after halving
    };
    for (const Row& row : rows) {
        tools::WaveFileLayout layout;
        layout.formatTag = row.tag;
        layout.channels = row.channels;
        layout.bitsPerSample = row.bits;
        layout.rate = row.rate;
        // Tags other than PCM get a fact chunk with the frame count, the float row included.
        if (row.tag != 1) {
            layout.chunksBeforeData = {tools::factChunk(row.frames)};
        }
        // The tone is made at 22050 whatever the row declares, so rows with rate 0, 1 or 3 still
        // carry an ordinary signal and differ in the header alone.
        const Bytes file =
            tools::makeWave(layout, tone(22050, row.channels, row.bits, row.frames, row.tag));
        for (const std::uint8_t choice : row.choices) {
            seed(dir, choice, file);
        }
    }
}

// Odd sizes around the transfer size, chunks before the data, cut-off and lying files.
void waveLayoutSeeds(Seeds& dir) {
    // Mono 8-bit makes frames equal bytes: 1023, 1024 and 1025 lie on both sides of 1024, and the
    // odd counts bring a pad byte after the data.
    for (const std::uint32_t frames : {0u, 1u, 3u, 7u, 1023u, 1024u, 1025u}) {
        tools::WaveFileLayout layout;
        seed(dir, 0, tools::makeWave(layout, tone(22050, 1, 8, frames)));
    }
    tools::WaveFileLayout listed;
    listed.extraSizeField = true;
    // The five JUNK bytes are odd in number, so a pad byte stands between this chunk and the data
    // chunk.
    listed.chunksBeforeData = {tools::listChunk(),
                               tools::ExtraChunk{{'J', 'U', 'N', 'K'}, Bytes(5, 0)}};
    seed(dir, 0, tools::makeWave(listed, tone(22050, 1, 8, 300)));
    structureSeeds(dir);
    tools::WaveFileLayout lying;
    // Claims almost 4 GiB where 300 bytes follow. The claim stays set for the 16-bit file below,
    // which has 600.
    lying.claimedDataSize = 0xFFFFFFF0;
    seed(dir, 0, tools::makeWave(lying, tone(22050, 1, 8, 300)));
    lying.bitsPerSample = 16;
    seed(dir, kEight, tools::makeWave(lying, tone(22050, 1, 16, 300)));
    Bytes noData = tools::makeWave(tools::WaveFileLayout{}, {});
    // 12 bytes of RIFF head and 24 of format chunk make 36, so the cut falls just before the data
    // chunk's head. The RIFF size still counts the 8 bytes removed.
    noData.resize(36);
    seed(dir, 0, noData);
    seed(dir, kEight, noData);
    seed(dir, 0, Bytes{'R', 'I', 'F', 'F'});
    seed(dir, 0, Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '});
    // Leaves a seed of the switch byte alone, an input file of no bytes.
    seed(dir, 0, {});
}

void waveSeeds(Seeds& dir) {
    waveFormatSeeds(dir);
    waveLayoutSeeds(dir);
}

// Switch bytes of the VOC-to-WAVE target: bits 0-1 channels, 2-3 rate, 4 /SON, 5 /LON, 6-7 mode.
constexpr std::uint8_t kMono = 1, kStereo = 2, kR11 = 1 << 2, kR22 = 2 << 2, kR44 = 3 << 2,
                       kSilence = 0x10, kLoops = 0x20, kSearch = 0x40, kSelf = 0xC0;

// Encodes the file once and seeds it under every choice. The rate switches are values of a two-bit
// field, so kR11 and kR22 combined would mean kR44.
void vocSeed(Seeds& dir, const std::vector<std::uint8_t>& choices,
             const std::vector<tools::VocBlock>& blocks, tools::VocFileLayout layout = {}) {
    const Bytes file = tools::makeVoc(blocks, layout);
    for (const std::uint8_t choice : choices) {
        seed(dir, choice, file);
    }
}

// Sound blocks of every kind at the rates of every converter family.
void vocSoundSeeds(Seeds& dir) {
    using namespace tools;
    tools::VocFileLayout old;
    old.version = 0x010A;
    // The frame counts are chosen per format so that all four signals take about 300 bytes: 301,
    // 302, 302 and 300.
    const Bytes mono8 = tone(11025, 1, 8, 301);
    const Bytes stereo8 = tone(11025, 2, 8, 151);
    const Bytes mono16 = tone(11025, 1, 16, 151);
    const Bytes stereo16 = tone(11025, 2, 16, 75);
    // Rates for each converter family against 11025, 22050 and 44100: copy, insert,
    // interpolate, drop, thin; mono and stereo sources to mono and stereo targets.
    for (const std::uint8_t timeConstant : {std::uint8_t{166}, std::uint8_t{211}, std::uint8_t{131},
                                            std::uint8_t{234}, std::uint8_t{56}, std::uint8_t{6}}) {
        // The sample bytes stay the same and only the declared rate changes: a time constant t
        // means 1,000,000 / (256 - t) Hz, so 166 is about 11,111, 131 is 8000 and 6 is 4000.
        vocSeed(dir, {0, kStereo, kR22, kR44 | kStereo}, {soundDataBlock(timeConstant, mono8)},
                old);
    }
    for (const std::uint32_t rate : {5000u, 8000u, 11025u, 22050u, 44100u, 96000u}) {
        // Eight seeds per rate: 8-bit stereo and 16-bit mono under three choices, 16-bit stereo
        // under two.
        vocSeed(dir, {0, kStereo | kR44, kMono | kR22},
                {newSoundDataBlock(rate, 8, 2, 0, stereo8)});
        vocSeed(dir, {0, kStereo, kR44}, {newSoundDataBlock(rate, 16, 1, 4, mono16)});
        vocSeed(dir, {kStereo | kR22, kMono | kR11}, {newSoundDataBlock(rate, 16, 2, 4, stereo16)});
    }
    // Stereo through an Extended block, continued; a mono Extended block.
    vocSeed(dir, {0, kStereo | kR22},
            {extendedBlock(59732, 1), soundDataBlock(211, stereo8), soundContinueBlock(stereo8)},
            old);
    // The blocks disagree on the rate: 256,000,000 / (65536 - 53927) is about 22,052 Hz, while 166
    // stands for about 11,111.
    vocSeed(dir, {0}, {extendedBlock(53927, 0), soundDataBlock(166, mono8)}, old);
    // Packed data, codecs that are passed over, mismatched bits, unknown rates.
    vocSeed(dir, {0}, {soundDataBlock(166, mono8, 1), soundContinueBlock(mono8)});
    // The continuation belongs to a block whose codec is passed over, so it tests what happens to
    // data that follows such a block.
    vocSeed(dir, {0}, {newSoundDataBlock(8000, 8, 1, 6, mono8), soundContinueBlock(mono8)});
    vocSeed(dir, {0}, {newSoundDataBlock(8000, 8, 1, 4, mono8)});
    vocSeed(dir, {0}, {newSoundDataBlock(0, 8, 1, 0, mono8)});
    vocSeed(dir, {0}, {newSoundDataBlock(1, 8, 2, 0, stereo8)});
    // 75 frames at 3 Hz last 25 seconds, which at 44100 Hz is 1,102,500 frames: a tiny file that
    // asks for a lot of output.
    vocSeed(dir, {kR44 | kStereo}, {newSoundDataBlock(3, 16, 2, 4, stereo16)});
    // A continuation with no sound block before it to set rate or format.
    vocSeed(dir, {0}, {soundContinueBlock(mono8)});
}

// Silence, markers, text, unknown types, loops and lengths that lie.
void vocStructureSeeds(Seeds& dir) {
    using namespace tools;
    const Bytes mono8 = tone(11025, 1, 8, 301);
    const Bytes stereo16 = tone(11025, 2, 16, 75);
    vocSeed(dir, {0, kSilence, kSilence | kStereo | kR44},
            {soundDataBlock(131, mono8), silenceBlock(1000, 131), markerBlock(7),
             textBlock("a text block"), rawBlock(12, Bytes(5, 1)), soundDataBlock(131, mono8)});
    // Constant 6 means 4000 Hz, so 40,000 periods are about ten seconds of silence, set beside
    // sound at another rate.
    vocSeed(dir, {kSilence},
            {newSoundDataBlock(22050, 16, 2, 4, stereo16), silenceBlock(40000, 6)});
    // Loops: plain, endless, nested, and a Terminator inside one.
    vocSeed(dir, {0, kLoops, kLoops | kStereo},
            {repeatStartBlock(2), soundDataBlock(166, mono8), textBlock("in"),
             silenceBlock(10, 131), repeatEndBlock(), soundDataBlock(166, mono8)});
    // 0xFFFE is the highest finite repeat count; 0xFFFF in the next seed means endless.
    vocSeed(dir, {kLoops}, {repeatStartBlock(0xFFFE), silenceBlock(200, 6), repeatEndBlock()});
    vocSeed(dir, {kLoops},
            {repeatStartBlock(0xFFFF), soundDataBlock(166, mono8), repeatEndBlock()});
    // The inner loop closes first, and the marker between the two ends belongs to the outer one.
    vocSeed(dir, {kLoops},
            {repeatStartBlock(1), soundDataBlock(166, mono8), repeatStartBlock(3),
             soundDataBlock(166, mono8), repeatEndBlock(), markerBlock(1), repeatEndBlock()});
    // The Terminator here is a single zero byte inside the open loop; makeVoc then adds its usual
    // one, so the file ends in two.
    vocSeed(dir, {kLoops},
            {repeatStartBlock(4), soundDataBlock(166, mono8),
             rawBlock(formats::VocBlockType::Terminator, {})});
    // An end of repeat with no start before it.
    vocSeed(dir, {0}, {repeatEndBlock(), soundDataBlock(166, mono8)});
    // Lengths that lie, a missing Terminator, a wrong check, the modes.
    VocBlock shortSound = soundDataBlock(166, mono8);
    // One byte less than the time constant and pack method that open a sound block's body.
    shortSound.lengthOverride = 1;
    vocSeed(dir, {0}, {shortSound});
    VocBlock shortNew = newSoundDataBlock(8000, 8, 1, 0, mono8);
    // One byte less than the 12 fixed bytes that come before the samples in this block type.
    shortNew.lengthOverride = 11;
    vocSeed(dir, {0}, {shortNew});
    VocBlock longSound = soundDataBlock(166, mono8);
    // Claims 16,777,215 bytes where the body has 303, so the Terminator too falls inside the
    // claimed length.
    longSound.lengthOverride = 0xFFFFFF;
    vocSeed(dir, {0, kR44 | kStereo}, {longSound});
    tools::VocFileLayout open;
    open.terminator = false;
    vocSeed(dir, {0, kSearch, kSelf}, {soundDataBlock(166, mono8)}, open);
    tools::VocFileLayout wrong;
    // The right check for version 0x0114 is ~0x0114 + 0x1234 in 16 bits, 0x111F.
    wrong.versionCheck = 0x1234;
    vocSeed(dir, {0}, {soundDataBlock(166, mono8)}, wrong);
    // 0x80 is mode value 2, which has no constant of its own; with the seeds above, all four
    // values of bits 6-7 occur.
    vocSeed(dir, {kSearch | kR22, 0x80 | kStereo}, {soundDataBlock(166, mono8)});
}

void vocSeeds(Seeds& dir) {
    vocSoundSeeds(dir);
    vocStructureSeeds(dir);
}

// Loops whose bodies write little or nothing, played 65,534 times: empty bodies, bodies of
// markers, of text, of sound blocks without samples, nested, and with silence expanded.
void loopSeeds(Seeds& dir) {
    using namespace tools;
    const Bytes mono8 = tone(11025, 1, 8, 20);
    std::vector<VocBlock> empties;
    // Forty loops one after another, not nested, as every start is closed at once.
    for (int i = 0; i < 40; ++i) {
        empties.push_back(repeatStartBlock(0xFFFE));
        empties.push_back(repeatEndBlock());
    }
    vocSeed(dir, {kLoops, kLoops | kSilence}, empties);
    std::vector<VocBlock> markers{repeatStartBlock(0xFFFE)};
    for (int i = 0; i < 100; ++i) {
        markers.push_back(markerBlock(static_cast<std::uint16_t>(i)));
    }
    markers.push_back(repeatEndBlock());
    vocSeed(dir, {kLoops, kLoops | kStereo}, markers);
    // One block with real samples comes first, so a format and some output exist before the loop
    // that adds no samples.
    std::vector<VocBlock> silentSounds{soundDataBlock(166, mono8), repeatStartBlock(0xFFFE)};
    for (int i = 0; i < 100; ++i) {
        silentSounds.push_back(soundDataBlock(166, {}));
    }
    silentSounds.push_back(repeatEndBlock());
    vocSeed(dir, {kLoops, kLoops | kR44}, silentSounds);
    // Nested counts multiply: 65,534 x 65,534 passes would be about 4.3 billion, so a converter
    // that walks every pass would hardly finish.
    vocSeed(dir, {kLoops},
            {repeatStartBlock(0xFFFE), textBlock("nothing to play"), repeatStartBlock(0xFFFE),
             markerBlock(1), repeatEndBlock(), repeatEndBlock()});
    vocSeed(dir, {kLoops | kSilence, kLoops},
            {soundDataBlock(166, mono8), repeatStartBlock(0xFFFE), silenceBlock(0, 166),
             rawBlock(12, Bytes(3, 0)), repeatEndBlock()});
}

// Files of every kind, named for what they hold; each is seeded with the switches of choice 0.
struct NamedFile {
    // Carries the extension, which seedCorpus() uses to choose the list and then cuts off.
    std::string name;
    Bytes bytes;
};

// Unlike waveFormatSeeds, this makes the signal at the rate the header declares. An empty `claim`
// leaves the true data size in place.
Bytes seedWave(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
               std::uint32_t frames, bool fmt18 = false, bool list = false,
               std::optional<std::uint32_t> claim = {}) {
    tools::WaveFileLayout layout;
    layout.formatTag = tag;
    layout.channels = channels;
    layout.rate = rate;
    layout.bitsPerSample = bits;
    layout.extraSizeField = fmt18;
    // The default would be channels x ceil(bits / 8), which gives 2 for the two-channel 2-bit
    // file; setting it keeps 1 for both ADPCM files.
    if (tag == formats::kWaveFormatAdpcm) {
        layout.blockAlign = 1;
    }
    if (tag != formats::kWaveFormatPcm) {
        layout.chunksBeforeData.push_back(tools::factChunk(frames));
    }
    if (list) {
        layout.chunksBeforeData.push_back(tools::listChunk());
    }
    layout.claimedDataSize = claim;
    // This local hides the function tone(), and its signal is 1000 Hz rather than 700.
    tools::SignalShape tone;
    tone.frequency = 1000.0;
    return tools::makeWave(layout, tools::codedSamples(tone, rate, channels, tag, bits, frames));
}

// In the files with false claims, 100 data bytes are declared as 5000, and 400 as 7, which ends
// inside the second four-byte frame.
std::vector<NamedFile> namedWaveFiles() {
    return {
        {"wave-pcm8-mono.wav", seedWave(1, 1, 11025, 8, 300)},
        {"wave-pcm8-stereo-fmt18.wav", seedWave(1, 2, 22050, 8, 151, true)},
        {"wave-pcm16-mono-odd.wav", seedWave(1, 1, 44100, 16, 257)},
        {"wave-pcm16-stereo-list.wav", seedWave(1, 2, 22050, 16, 200, false, true)},
        {"wave-pcm16-5512.wav", seedWave(1, 1, 5512, 16, 100)},
        {"wave-pcm24.wav", seedWave(1, 1, 22050, 24, 50)},
        {"wave-alaw-fact.wav", seedWave(6, 1, 8000, 8, 200)},
        {"wave-mulaw-stereo-fact.wav", seedWave(7, 2, 8000, 8, 101)},
        {"wave-adpcm-fact.wav", seedWave(0x0200, 1, 22050, 4, 301)},
        {"wave-adpcm-2bit.wav", seedWave(0x0200, 2, 11025, 2, 60)},
        {"wave-tag2.wav", seedWave(2, 1, 22050, 4, 40)},
        {"wave-float-tag3.wav", seedWave(3, 1, 22050, 32, 40)},
        {"wave-three-channels.wav", seedWave(1, 3, 22050, 8, 40)},
        {"wave-rate0.wav", seedWave(1, 1, 0, 8, 40)},
        {"wave-claims-more.wav", seedWave(1, 1, 11025, 8, 100, false, false, 5000)},
        {"wave-claims-less.wav", seedWave(1, 2, 11025, 16, 100, false, false, 7)},
        {"wave-empty-data.wav", seedWave(1, 1, 11025, 8, 0)},
    };
}

// The signals are shared between files, so `mono8`, made at 11025, also stands under blocks that
// declare 8000 or constant 211. The odd 16-bit file drops the last of 198 bytes and so ends in
// half a sample. The block claiming 0xFFFFFF bytes has four and no Terminator after it, so the
// file ends inside the claim.
std::vector<NamedFile> namedVocFiles() {
    tools::SignalShape tone;
    tone.frequency = 1000.0;
    const Bytes mono8 = tools::pcmSamples(tone, 11025, 1, 8, 200);
    const Bytes stereo8 = tools::pcmSamples(tone, 22050, 2, 8, 101);
    const Bytes stereo16 = tools::pcmSamples(tone, 22050, 2, 16, 150);
    const Bytes mono16 = tools::pcmSamples(tone, 44100, 1, 16, 99);
    const Bytes alaw = tools::codedSamples(tone, 8000, 1, 6, 8, 120);

    return {
        {"voc-sound-mono.voc", tools::makeVoc({tools::soundDataBlock(166, mono8)})},
        {"voc-sound-old.voc",
         tools::makeVoc({tools::soundDataBlock(211, mono8)}, {0x010A, {}, true})},
        {"voc-sound-packed.voc", tools::makeVoc({tools::soundDataBlock(166, mono8, 1)})},
        {"voc-extended-stereo.voc",
         tools::makeVoc({tools::extendedBlock(formats::encodeTimeConstant16(22050, 2), 1),
                         tools::soundDataBlock(0, stereo8)},
                        {0x010A, {}, true})},
        {"voc-new-pcm8.voc", tools::makeVoc({tools::newSoundDataBlock(11025, 8, 1, 0, mono8)})},
        {"voc-new-pcm16-stereo.voc",
         tools::makeVoc({tools::newSoundDataBlock(22050, 16, 2, 4, stereo16)})},
        {"voc-new-pcm16-odd.voc", tools::makeVoc({tools::newSoundDataBlock(
                                      44100, 16, 1, 4, Bytes(mono16.begin(), mono16.end() - 1))})},
        {"voc-new-alaw.voc", tools::makeVoc({tools::newSoundDataBlock(8000, 8, 1, 6, alaw)})},
        {"voc-continue.voc",
         tools::makeVoc({tools::soundDataBlock(166, Bytes(mono8.begin(), mono8.begin() + 100)),
                         tools::soundContinueBlock(Bytes(mono8.begin() + 100, mono8.end()))})},
        {"voc-silence.voc",
         tools::makeVoc({tools::soundDataBlock(166, mono8), tools::silenceBlock(500, 166),
                         tools::soundDataBlock(166, mono8)})},
        {"voc-marker-text.voc", tools::makeVoc({tools::markerBlock(1), tools::textBlock("seed"),
                                                tools::soundDataBlock(166, mono8)})},
        {"voc-repeat.voc",
         tools::makeVoc({tools::repeatStartBlock(3), tools::soundDataBlock(166, mono8),
                         tools::repeatEndBlock()})},
        {"voc-repeat-endless.voc",
         tools::makeVoc({tools::repeatStartBlock(0xFFFF), tools::silenceBlock(100, 166),
                         tools::repeatEndBlock()})},
        {"voc-repeat-unclosed.voc",
         tools::makeVoc({tools::repeatStartBlock(2), tools::soundDataBlock(166, mono8)})},
        {"voc-undefined-block.voc",
         tools::makeVoc({tools::rawBlock(0x42, {1, 2, 3}), tools::soundDataBlock(166, mono8)})},
        {"voc-no-terminator.voc",
         tools::makeVoc({tools::soundDataBlock(166, mono8)}, {0x0114, {}, false})},
        {"voc-claims-past-end.voc",
         tools::makeVoc(
             {withLength(tools::rawBlock(formats::VocBlockType::SoundData, {166, 0, 0x80, 0x80}),
                         0x00FFFFFF)},
             {0x0114, {}, false})},
        {"voc-silence-tc0.voc", tools::makeVoc({tools::silenceBlock(0xFFFF, 0)})},
        {"voc-mixed-rates.voc", tools::makeVoc({tools::newSoundDataBlock(8000, 8, 1, 0, mono8),
                                                tools::newSoundDataBlock(44100, 16, 2, 4, stereo16),
                                                tools::soundDataBlock(211, mono8)})},
    };
}

std::vector<NamedFile> namedFiles() {
    std::vector<NamedFile> files = namedWaveFiles();
    const std::vector<NamedFile> vocFiles = namedVocFiles();
    files.insert(files.end(), vocFiles.begin(), vocFiles.end());
    return files;
}

}  // namespace

// Numbering starts at 000 in each list, so a WAVE and a VOC seed can share a name; names identify
// a seed only within its list.
SeedCorpus seedCorpus() {
    SeedCorpus corpus;
    Seeds waves{"seed", corpus.sonblok};
    Seeds vocs{"seed", corpus.sonriff};
    Seeds loops{"loop", corpus.loops};
    waveSeeds(waves);
    vocSeeds(vocs);
    loopSeeds(loops);
    for (NamedFile& file : namedFiles()) {
        // The switch byte 0 goes in front, so these seeds have the same shape as those made by
        // seed().
        Bytes bytes{0};
        bytes.insert(bytes.end(), file.bytes.begin(), file.bytes.end());
        // Anything not ending in ".voc" goes to the WAVE list. Both extensions are four characters
        // long, which the cut of the name below depends on.
        const bool voc = file.name.ends_with(".voc");
        (voc ? corpus.sonriff : corpus.sonblok)
            .push_back(Seed{file.name.substr(0, file.name.size() - 4), std::move(bytes)});
    }
    return corpus;
}

}  // namespace tools
