// songen: writes test signals as RIFF WAVE files and VOC files, for the tests, the demo, the
// fuzz seed corpus and the benchmarks. Large outputs are generated and written in pieces.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/voc.h"
#include "formats/wave.h"
#include "tools/containers.h"
#include "tools/seed_corpus.h"
#include "tools/signals.h"
#include "tools/songen_io.h"
#include "tools/voc_block_grammar.h"

namespace {

using songen::closeOutput;
using songen::fail;
using songen::openOutput;
using songen::Output;
using songen::parseHex;
using songen::parseNumber;
using songen::parseReal;
using songen::splitFields;
using songen::streamSignal;
using songen::writeBytes;
using tools::Bytes;

// Turns a command line into a WAVE file, a VOC file or directories of fuzz seeds. main picks the
// command, and for the two file commands parseOptions walks the arguments with an ArgumentCursor
// and fills one Options value, which the command function then only reads. Options may therefore
// stand in any order, and one given twice keeps its last value; only the VOC blocks depend on
// their order. Defaults that hang on other options, such as the bits on the format tag, are
// settled after the whole walk. A WAVE or VOC file is written front to back, so a WAVE file's data
// size is worked out before its head goes out.
constexpr const char* kHelp =
    "usage:\n"
    "  songen wave OUT.WAV [signal options] [wave options]\n"
    "  songen voc OUT.VOC [signal options] [voc options] BLOCK...\n"
    "  songen seeds SONBLOK-DIR SONRIFF-DIR [LOOP-DIR]\n"
    "  songen --help\n"
    "\n"
    "OUT may be - for standard output. Numbers may be given in hex (0x...).\n"
    "\n"
    "signal options:\n"
    "  --signal tone|sweep|noise|silence   default tone\n"
    "  --freq F        tone frequency, sweep start (Hz, default 440); a tone's second\n"
    "                  channel is at 1.5 F\n"
    "  --freq2 F       sweep end frequency (Hz, default 4 F; logarithmic sweep)\n"
    "  --amplitude A   of full scale (default 0.8)\n"
    "  --seed N        noise seed (default 1)\n"
    "\n"
    "wave options:\n"
    "  --rate N        samples per second (default 22050)\n"
    "  --channels N    default 1\n"
    "  --tag N         format tag: 1 PCM (default), 6 A-law, 7 mu-law, 0x0200 ADPCM (4-bit),\n"
    "                  others written as PCM-like bytes\n"
    "  --bits N        bits per sample (default 16 for PCM, 8 for A-law and mu-law, 4 for\n"
    "                  ADPCM); PCM of up to 8 bits is unsigned, wider PCM signed\n"
    "  --seconds S | --frames N   length (default 1 second)\n"
    "  --fmt18         PCM format chunk of 18 bytes (extraSize 0) instead of 16\n"
    "  --extra HEX     extra format bytes after extraSize (18-byte chunk and more)\n"
    "  --block-align N blockAlign field (default: channels x bytes per sample; ADPCM:\n"
    "                  the bytes of one frame, rounded up)\n"
    "  --fact          add a fact chunk (default for tags other than 1)\n"
    "  --no-fact       no fact chunk\n"
    "  --list          add a LIST chunk of odd size (padded) before the data\n"
    "  --claim N       data size field N instead of the number of bytes written\n"
    "\n"
    "voc options:\n"
    "  --version old|new|N   0x010A, 0x0114 (default) or any value\n"
    "  --check N       versionCheck (default: the one that passes the recognition test)\n"
    "  --no-terminator leave out the final Terminator byte\n"
    "  --rate N        the rate of a bare r code, and of the samples of new:0:...\n"
    "\n"
    "blocks, in file order (TC: a number, rN for the code of N Hz, r for --rate):\n"
    "  sound:TC:FRAMES[:PACK]   SoundData, 8-bit PCM; stereo and at the Extended block's\n"
    "                           rate when an ext block comes right before it\n"
    "  new:RATE:BITS:CH:CODEC:FRAMES   NewSoundData; CODEC 0 8-bit PCM, 4 16-bit PCM,\n"
    "                           6 A-law, 7 mu-law, 0x0200 ADPCM; others as PCM of BITS\n"
    "  cont:BYTES               SoundContinue: the next BYTES bytes of the sound before it\n"
    "  silence:LEN:TC           Silence of LEN sample periods\n"
    "  marker:V                 Marker\n"
    "  text:STRING              Text (the bytes of STRING, no terminating zero)\n"
    "  repeat:COUNT             RepeatStart (0xFFFF: endless)\n"
    "  end                      RepeatEnd\n"
    "  ext:TC:MODE[:PACK]       Extended; rN gives the 16-bit code for N Hz per channel\n"
    "                           with the channel count of MODE bit 0\n"
    "  raw:TYPE:HEX[:LEN]       any block: TYPE, length LEN (default: the body's size),\n"
    "                           body HEX; TYPE 0 is a bare Terminator byte and then HEX\n"
    "  term                     a Terminator byte here (blocks after it follow it)\n"
    "Sample bytes follow the signal options at the rate the block plays at (a tone of\n"
    "--freq at that rate). Sound data longer than one block can hold continue in\n"
    "SoundContinue blocks, split at whole frames.\n"
    "\n"
    "seeds writes the fuzz targets' seed corpus: WAVE files for sonblok, VOC files for\n"
    "sonriff, each behind the byte that picks the switches of the run; and in LOOP-DIR VOC\n"
    "files of loops whose bodies write little or nothing.\n"
    "Exit status: 0 done, 1 write failure, 2 bad arguments.\n";

// Options --------------------------------------------------------------------------------

struct Options {
    tools::SignalShape signal;
    // Needed because endFrequency has no value that means "not given": without the flag
    // parseOptions could not tell an explicit --freq2 from the default it has to compute.
    bool secondFrequencyGiven = false;
    std::uint32_t rate = 22050;
    std::uint16_t channels = 1;
    std::uint16_t formatTag = 1;
    // Empty until --bits is seen, since the default depends on the tag, and --tag may come later
    // on the command line.
    std::optional<std::uint16_t> bits;
    std::optional<double> seconds;
    std::optional<std::uint64_t> frames;
    bool fmt18 = false;
    Bytes extraFormatBytes;
    std::optional<std::uint16_t> blockAlign;
    // Three states: empty lets the format tag decide, true forces the fact chunk and false leaves
    // it out.
    std::optional<bool> fact;
    bool list = false;
    std::optional<std::uint32_t> claim;
    std::uint16_t version = formats::kVocVersionNew;
    std::optional<std::uint16_t> versionCheck;
    bool terminator = true;
    // Unparsed block tokens in command-line order, which is also their order in the file.
    std::vector<std::string> blocks;
};

tools::SignalKind parseKind(std::string_view text) {
    if (text == "tone") {
        return tools::SignalKind::Tone;
    }
    if (text == "sweep") {
        return tools::SignalKind::Sweep;
    }
    if (text == "noise") {
        return tools::SignalKind::Noise;
    }
    if (text == "silence") {
        return tools::SignalKind::Silence;
    }
    // Nothing is returned after this call, so fail must not come back; main ends on the same
    // assumption.
    fail("unknown signal '" + std::string(text) + "'");
}

// The arguments with the one being read: `value()` takes the one after it.
struct ArgumentCursor {
    // Held by reference, so the vector must outlive the cursor. It is not changed during the walk,
    // which keeps references returned by current() and value() good after the index moves.
    const std::vector<std::string>& args;
    std::size_t index = 0;

    const std::string& current() const { return args[index]; }
    // Moves the index onto the value, so the loop in parseOptions steps past both: with "--rate
    // 8000 --list" the index goes 0, 1 here, then 2 by the loop's increment. The next argument is
    // taken whatever it looks like, even if it starts with two dashes. The test comes before the
    // move so that the message names the option.
    const std::string& value() {
        if (index + 1 >= args.size()) {
            fail(current() + " needs a value");
        }
        return args[++index];
    }
};

// The options of the signal and the rate, which both kinds of file take; false for another.
bool parseSignalOption(ArgumentCursor& cursor, Options& options) {
    const std::string& arg = cursor.current();
    if (arg == "--signal") {
        options.signal.kind = parseKind(cursor.value());
    } else if (arg == "--freq") {
        options.signal.frequency = parseReal(cursor.value(), "frequency");
    } else if (arg == "--freq2") {
        options.signal.endFrequency = parseReal(cursor.value(), "frequency");
        options.secondFrequencyGiven = true;
    } else if (arg == "--amplitude") {
        options.signal.amplitude = parseReal(cursor.value(), "amplitude");
    } else if (arg == "--seed") {
        options.signal.seed =
            static_cast<std::uint32_t>(parseNumber(cursor.value(), 0xFFFFFFFF, "seed"));
    } else if (arg == "--rate") {
        options.rate = static_cast<std::uint32_t>(parseNumber(cursor.value(), 0xFFFFFFFF, "rate"));
    } else {
        // No value has been taken on this path, so the cursor still stands on the same argument
        // and the next parser can try it.
        return false;
    }
    return true;
}

// Takes the option's value with a limit of 0xFFFF, the largest number the cast keeps whole. Like
// value(), it moves the cursor, so call it once per option.
std::uint16_t parse16(ArgumentCursor& cursor, const char* what) {
    return static_cast<std::uint16_t>(parseNumber(cursor.value(), 0xFFFF, what));
}

// The options of a WAVE file alone; false for another.
bool parseWaveOption(ArgumentCursor& cursor, Options& options) {
    const std::string& arg = cursor.current();
    if (arg == "--channels") {
        options.channels = parse16(cursor, "channels");
    } else if (arg == "--tag") {
        options.formatTag = parse16(cursor, "tag");
    } else if (arg == "--bits") {
        options.bits = parse16(cursor, "bits");
    } else if (arg == "--seconds") {
        options.seconds = parseReal(cursor.value(), "seconds");
    } else if (arg == "--frames") {
        // The limit is 40 bits wide, more than the 32 of the other counts, so lengths beyond
        // 4294967295 frames can be asked for.
        options.frames = parseNumber(cursor.value(), 0xFFFFFFFFFFull, "frames");
    } else if (arg == "--fmt18") {
        options.fmt18 = true;
    } else if (arg == "--extra") {
        options.extraFormatBytes = parseHex(cursor.value());
    } else if (arg == "--block-align") {
        options.blockAlign = parse16(cursor, "blockAlign");
    } else if (arg == "--fact" || arg == "--no-fact") {
        options.fact = arg == "--fact";
    } else if (arg == "--list") {
        options.list = true;
    } else if (arg == "--claim") {
        options.claim =
            static_cast<std::uint32_t>(parseNumber(cursor.value(), 0xFFFFFFFF, "claim"));
    } else {
        return false;
    }
    return true;
}

// The options of a VOC file alone; false for another.
bool parseVocOption(ArgumentCursor& cursor, Options& options) {
    const std::string& arg = cursor.current();
    if (arg == "--version") {
        const std::string& version = cursor.value();
        // The two words are tried first; other text has to be a number of at most 16 bits, so
        // unusual versions can be written too.
        options.version = version == "old" ? formats::kVocVersionOld
                          : version == "new"
                              ? formats::kVocVersionNew
                              : static_cast<std::uint16_t>(parseNumber(version, 0xFFFF, "version"));
    } else if (arg == "--check") {
        options.versionCheck = parse16(cursor, "check");
    } else if (arg == "--no-terminator") {
        options.terminator = false;
    } else {
        return false;
    }
    return true;
}

// Fills Options from the arguments after the output name. The voc flag chooses which second set of
// options is known and whether bare words are blocks or errors.
Options parseOptions(const std::vector<std::string>& args, bool voc) {
    Options options;
    for (ArgumentCursor cursor{args}; cursor.index < args.size(); ++cursor.index) {
        const std::string& arg = cursor.current();
        // The short circuit matters: once the signal parser has accepted an option, the cursor
        // stands on its value, and a second parser would read that value as an option name.
        if (parseSignalOption(cursor, options) ||
            (voc ? parseVocOption(cursor, options) : parseWaveOption(cursor, options))) {
            continue;
        }
        // Tests for two dashes, so in a voc command a word with a single dash is kept as a block
        // token and judged later by its kind.
        if (arg.starts_with("--")) {
            fail("unknown option " + arg);
        } else if (voc) {
            options.blocks.push_back(arg);
        } else {
            fail("unexpected argument '" + arg + "'");
        }
    }
    // Done after the loop because --freq may follow other options. With --freq 100 and no --freq2
    // a sweep ends at 400 Hz.
    if (!options.secondFrequencyGiven) {
        options.signal.endFrequency = options.signal.frequency * 4.0;
    }
    if (options.seconds && options.frames) {
        fail("give --seconds or --frames, not both");
    }
    return options;
}

// WAVE -----------------------------------------------------------------------------------

std::uint16_t defaultBits(std::uint16_t formatTag) {
    switch (formatTag) {
        case formats::kWaveFormatPcm:
            return 16;
        case formats::kWaveFormatAdpcm:
            return 4;
        default:
            return 8;
    }
}

// Settles the remaining defaults, describes the head in a WaveFileLayout, then writes head,
// samples and pad byte in that order.
int writeWaveCommand(const std::string& name, const Options& options) {
    const std::uint16_t bits = options.bits.value_or(defaultBits(options.formatTag));
    // Seconds become frames only here, when the final rate is known: 0.5 seconds at 22050 gives
    // 11025 frames. An exact --frames skips the rounding.
    const std::uint64_t frames =
        options.frames ? *options.frames
                       : static_cast<std::uint64_t>(
                             std::llround(options.seconds.value_or(1.0) * options.rate));
    tools::WaveFileLayout layout;
    layout.formatTag = options.formatTag;
    layout.channels = options.channels;
    layout.rate = options.rate;
    layout.bitsPerSample = bits;
    if (options.blockAlign) {
        layout.blockAlign = *options.blockAlign;
    } else if (options.formatTag == formats::kWaveFormatAdpcm) {
        // Two 4-bit samples share a byte, so channels times whole bytes would be too large. One
        // frame takes (channels + 1) / 2 bytes: 1 for mono, 1 for stereo, 2 for three channels.
        layout.blockAlign = static_cast<std::uint16_t>(std::max<std::uint64_t>(
            1, tools::codedBytesFor(options.formatTag, bits, options.channels, 1)));
    }
    layout.extraSizeField = options.fmt18;
    layout.extraFormatBytes = options.extraFormatBytes;
    if (options.fact.value_or(options.formatTag != formats::kWaveFormatPcm)) {
        layout.chunksBeforeData.push_back(tools::factChunk(static_cast<std::uint32_t>(frames)));
    }
    if (options.list) {
        layout.chunksBeforeData.push_back(tools::listChunk());
    }
    // Affects the layout alone. The samples written below still follow dataBytes, so a claim can
    // deliberately disagree with the real length.
    layout.claimedDataSize = options.claim;

    // The head carries sizes and is written first, so the count must be exact beforehand. Three
    // mono ADPCM frames take 2 bytes, the last nibble coming from the signal's next sample.
    const std::uint64_t dataBytes =
        tools::codedBytesFor(options.formatTag, bits, options.channels, frames);
    Output out = openOutput(name);
    writeBytes(out, tools::waveFileHead(layout, dataBytes));
    // The frame count goes in as the signal's total length, which is what makes a sweep reach its
    // end frequency at the end of the file.
    tools::SignalStream stream = tools::startSignal(options.signal, options.rate, options.channels,
                                                    options.formatTag, bits, frames);
    streamSignal(out, stream, dataBytes);
    // RIFF chunks start at even offsets, so odd data gets a zero byte that its size does not
    // count: 5 frames of 8-bit mono give 5 data bytes and 1 pad byte.
    if (dataBytes % 2 != 0) {
        writeBytes(out, Bytes{0});
    }
    closeOutput(out);
    return 0;
}

int writeVocCommand(const std::string& name, const Options& options) {
    // Every token is checked before the file is made, so a mistake leaves no half file.
    for (const std::string& token : options.blocks) {
        // Looks at the first field alone, so "sound:r:100" is tested as "sound"; writeVocBlock
        // gets the whole token later.
        if (!songen::isVocBlockKind(splitFields(token)[0])) {
            fail("unknown block '" + token + "'");
        }
    }
    Output out = openOutput(name);
    writeBytes(
        out, tools::vocFileHead(tools::VocFileLayout{options.version, options.versionCheck, true}));
    // One state serves all tokens, because blocks depend on earlier ones: cont carries on the
    // sound before it, and ext sets the rate and channels of the sound right after it. A fresh
    // state per token would lose that.
    songen::VocBlockState state;
    state.signal = options.signal;
    state.rate = options.rate;
    for (const std::string& token : options.blocks) {
        songen::writeVocBlock(out, state, token);
    }
    // The Terminator block is a lone type byte 0 without a length, so one zero byte is the whole
    // block.
    if (options.terminator) {
        writeBytes(out, Bytes{0});
    }
    closeOutput(out);
    return 0;
}

// Seeds ----------------------------------------------------------------------------------

int writeSeeds(const std::string& directory, const std::vector<tools::Seed>& seeds) {
    std::error_code error;
    // Makes missing parent directories too, and a directory that already exists is no error. The
    // error_code form reports failure here instead of throwing.
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "songen: cannot create %s: %s\n", directory.c_str(),
                     error.message().c_str());
        return 1;
    }
    for (const tools::Seed& seed : seeds) {
        Output out = openOutput((std::filesystem::path(directory) / seed.name).string());
        // The bytes go out unchanged with the switch byte first, so a seed is not a plain WAVE or
        // VOC file.
        writeBytes(out, seed.bytes);
        closeOutput(out);
    }
    return 0;
}

int writeSeedsCommand(const std::string& sonblokDirectory, const std::string& sonriffDirectory,
                      const std::string& loopDirectory) {
    const tools::SeedCorpus corpus = tools::seedCorpus();
    // Stops at the first directory that fails, so the VOC seeds are not tried after a failure with
    // the WAVE seeds, and the counts are printed only when both are done.
    if (writeSeeds(sonblokDirectory, corpus.sonblok) != 0 ||
        writeSeeds(sonriffDirectory, corpus.sonriff) != 0) {
        return 1;
    }
    std::printf("%zu WAVE seeds, %zu VOC seeds\n", corpus.sonblok.size(), corpus.sonriff.size());
    // The loop seeds are optional: an empty name skips them and still counts as success.
    if (!loopDirectory.empty()) {
        if (writeSeeds(loopDirectory, corpus.loops) != 0) {
            return 1;
        }
        std::printf("%zu VOC seeds of loops\n", corpus.loops.size());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Help that was asked for goes to standard output with status 0; a call without arguments gets
    // the same text on standard error with status 2.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(kHelp, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    // Must stay ahead of the line that builds rest, since args.begin() + 2 is only valid with at
    // least two arguments.
    if (args.size() < 2) {
        fail("'" + args[0] + "' needs an output name");
    }
    const std::vector<std::string> rest(args.begin() + 2, args.end());
    if (args[0] == "wave") {
        return writeWaveCommand(args[1], parseOptions(rest, false));
    }
    if (args[0] == "voc") {
        return writeVocCommand(args[1], parseOptions(rest, true));
    }
    // The first directory is args[1], so rest holds the second and perhaps the third: "seeds A B
    // C" gives rest B and C. Any other count falls through to the failure below.
    if (args[0] == "seeds" && (rest.size() == 1 || rest.size() == 2)) {
        return writeSeedsCommand(args[1], rest[0], rest.size() == 2 ? rest[1] : "");
    }
    fail("unknown command '" + args[0] + "'");
}
