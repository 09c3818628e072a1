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
#include "tools/fixtures.h"

namespace {

using tools::Bytes;

constexpr const char* kHelp =
    "usage:\n"
    "  songen wave OUT.WAV [signal options] [wave options]\n"
    "  songen voc OUT.VOC [signal options] [voc options] BLOCK...\n"
    "  songen seeds DIR\n"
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
    "seeds DIR writes a small corpus of WAVE and VOC files for fuzzing into DIR.\n"
    "Exit status: 0 done, 1 write failure, 2 bad arguments.\n";

// Bytes generated and written at a time.
constexpr std::size_t kPieceSize = std::size_t{1} << 20;

constexpr std::uint32_t kMaxSoundDataSamples = formats::kMaxSoundDataSamples;
constexpr std::uint32_t kMaxNewSoundDataSamples = formats::kMaxNewSoundDataSamples;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "songen: %s\n", message.c_str());
    std::fprintf(stderr, "songen: see songen --help\n");
    std::exit(2);
}

std::uint64_t parseNumber(std::string_view text, std::uint64_t max, const char* what) {
    const std::string copy(text);
    if (copy.empty() || copy[0] == '-' || copy[0] == '+') {
        fail(std::string("bad ") + what + ": '" + copy + "'");
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(copy.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || value > max) {
        fail(std::string("bad ") + what + ": '" + copy + "'");
    }
    return value;
}

double parseReal(std::string_view text, const char* what) {
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (copy.empty() || *end != '\0' || !std::isfinite(value) || value < 0) {
        fail(std::string("bad ") + what + ": '" + copy + "'");
    }
    return value;
}

std::vector<std::string_view> splitFields(std::string_view token) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = token.find(':', start);
        if (colon == std::string_view::npos) {
            fields.push_back(token.substr(start));
            return fields;
        }
        fields.push_back(token.substr(start, colon - start));
        start = colon + 1;
    }
}

Bytes parseHex(std::string_view text) {
    if (text.size() % 2 != 0) {
        fail("hex bytes need an even number of digits: '" + std::string(text) + "'");
    }
    Bytes bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(
            parseNumber("0x" + std::string(text.substr(i, 2)), 255, "hex")));
    }
    return bytes;
}

// Output ---------------------------------------------------------------------------------

struct Output {
    std::FILE* file = nullptr;
    std::string name;
};

Output openOutput(const std::string& name) {
    Output out;
    out.name = name;
    out.file = name == "-" ? stdout : std::fopen(name.c_str(), "wb");
    if (out.file == nullptr) {
        std::fprintf(stderr, "songen: cannot create %s: %s\n", name.c_str(), std::strerror(errno));
        std::exit(1);
    }
    return out;
}

void writeBytes(Output& out, const std::uint8_t* data, std::size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, out.file) != size) {
        std::fprintf(stderr, "songen: error writing %s: %s\n", out.name.c_str(),
                     std::strerror(errno));
        std::exit(1);
    }
}

void writeBytes(Output& out, const Bytes& bytes) {
    writeBytes(out, bytes.data(), bytes.size());
}

void closeOutput(Output& out) {
    const bool failed =
        out.file == stdout ? std::fflush(out.file) != 0 : std::fclose(out.file) != 0;
    if (failed) {
        std::fprintf(stderr, "songen: error writing %s: %s\n", out.name.c_str(),
                     std::strerror(errno));
        std::exit(1);
    }
}

// Writes the next `count` bytes of `stream` in pieces.
void streamSignal(Output& out, tools::SignalStream& stream, std::uint64_t count) {
    Bytes piece;
    piece.reserve(kPieceSize + 4096);
    while (count > 0) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(count, kPieceSize));
        piece.clear();
        tools::appendSignalBytes(stream, size, piece);
        writeBytes(out, piece);
        count -= size;
    }
}

// Options --------------------------------------------------------------------------------

struct Options {
    tools::SignalSpec signal;
    bool secondFrequencyGiven = false;
    std::uint32_t rate = 22050;
    std::uint16_t channels = 1;
    std::uint16_t formatTag = 1;
    std::optional<std::uint16_t> bits;
    std::optional<double> seconds;
    std::optional<std::uint64_t> frames;
    bool fmt18 = false;
    Bytes extraFormatBytes;
    std::optional<std::uint16_t> blockAlign;
    std::optional<bool> fact;
    bool list = false;
    std::optional<std::uint32_t> claim;
    std::uint16_t version = formats::kVocVersionNew;
    std::optional<std::uint16_t> versionCheck;
    bool terminator = true;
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
    fail("unknown signal '" + std::string(text) + "'");
}

Options parseOptions(const std::vector<std::string>& args, bool voc) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) {
                fail(arg + " needs a value");
            }
            return args[++i];
        };
        if (arg == "--signal") {
            options.signal.kind = parseKind(value());
        } else if (arg == "--freq") {
            options.signal.frequency = parseReal(value(), "frequency");
        } else if (arg == "--freq2") {
            options.signal.endFrequency = parseReal(value(), "frequency");
            options.secondFrequencyGiven = true;
        } else if (arg == "--amplitude") {
            options.signal.amplitude = parseReal(value(), "amplitude");
        } else if (arg == "--seed") {
            options.signal.seed =
                static_cast<std::uint32_t>(parseNumber(value(), 0xFFFFFFFF, "seed"));
        } else if (arg == "--rate") {
            options.rate = static_cast<std::uint32_t>(parseNumber(value(), 0xFFFFFFFF, "rate"));
        } else if (!voc && arg == "--channels") {
            options.channels = static_cast<std::uint16_t>(parseNumber(value(), 0xFFFF, "channels"));
        } else if (!voc && arg == "--tag") {
            options.formatTag = static_cast<std::uint16_t>(parseNumber(value(), 0xFFFF, "tag"));
        } else if (!voc && arg == "--bits") {
            options.bits = static_cast<std::uint16_t>(parseNumber(value(), 0xFFFF, "bits"));
        } else if (!voc && arg == "--seconds") {
            options.seconds = parseReal(value(), "seconds");
        } else if (!voc && arg == "--frames") {
            options.frames = parseNumber(value(), 0xFFFFFFFFFFull, "frames");
        } else if (!voc && arg == "--fmt18") {
            options.fmt18 = true;
        } else if (!voc && arg == "--extra") {
            options.extraFormatBytes = parseHex(value());
        } else if (!voc && arg == "--block-align") {
            options.blockAlign =
                static_cast<std::uint16_t>(parseNumber(value(), 0xFFFF, "blockAlign"));
        } else if (!voc && arg == "--fact") {
            options.fact = true;
        } else if (!voc && arg == "--no-fact") {
            options.fact = false;
        } else if (!voc && arg == "--list") {
            options.list = true;
        } else if (!voc && arg == "--claim") {
            options.claim = static_cast<std::uint32_t>(parseNumber(value(), 0xFFFFFFFF, "claim"));
        } else if (voc && arg == "--version") {
            const std::string& version = value();
            options.version =
                version == "old" ? formats::kVocVersionOld
                : version == "new"
                    ? formats::kVocVersionNew
                    : static_cast<std::uint16_t>(parseNumber(version, 0xFFFF, "version"));
        } else if (voc && arg == "--check") {
            options.versionCheck =
                static_cast<std::uint16_t>(parseNumber(value(), 0xFFFF, "check"));
        } else if (voc && arg == "--no-terminator") {
            options.terminator = false;
        } else if (arg.starts_with("--")) {
            fail("unknown option " + arg);
        } else if (voc) {
            options.blocks.push_back(arg);
        } else {
            fail("unexpected argument '" + arg + "'");
        }
    }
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

int writeWaveCommand(const std::string& name, const Options& options) {
    const std::uint16_t bits = options.bits.value_or(defaultBits(options.formatTag));
    const std::uint64_t frames =
        options.frames ? *options.frames
                       : static_cast<std::uint64_t>(
                             std::llround(options.seconds.value_or(1.0) * options.rate));
    tools::WaveSpec layout;
    layout.formatTag = options.formatTag;
    layout.channels = options.channels;
    layout.rate = options.rate;
    layout.bitsPerSample = bits;
    if (options.blockAlign) {
        layout.blockAlign = *options.blockAlign;
    } else if (options.formatTag == formats::kWaveFormatAdpcm) {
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
    layout.claimedDataSize = options.claim;

    const std::uint64_t dataBytes =
        tools::codedBytesFor(options.formatTag, bits, options.channels, frames);
    Output out = openOutput(name);
    writeBytes(out, tools::waveFileHead(layout, dataBytes));
    tools::SignalStream stream = tools::startSignal(options.signal, options.rate, options.channels,
                                                    options.formatTag, bits, frames);
    streamSignal(out, stream, dataBytes);
    if (dataBytes % 2 != 0) {
        writeBytes(out, Bytes{0});
    }
    closeOutput(out);
    return 0;
}

// VOC ------------------------------------------------------------------------------------

struct VocState {
    const Options* options = nullptr;
    std::optional<tools::SignalStream> lastSound;  // what a cont block continues
    std::uint64_t lastFrameBytes = 1;
    std::optional<formats::ExtendedBody> pendingExtended;
};

// The N of an rN code; a bare "r" stands for --rate.
std::uint32_t parseRate(std::string_view text, const Options& options) {
    return text.empty() ? options.rate
                        : static_cast<std::uint32_t>(parseNumber(text, 0xFFFFFFFF, "rate"));
}

std::uint8_t parseCode8(std::string_view text, const Options& options) {
    if (text.starts_with("r")) {
        return formats::encodeTimeConstant8(parseRate(text.substr(1), options));
    }
    return static_cast<std::uint8_t>(parseNumber(text, 255, "time constant"));
}

// The rate a SoundData block's 8-bit code plays at, as the converter reads the two common
// codes.
std::uint32_t playRate8(std::uint8_t code) {
    if (code == 166) {
        return 11025;
    }
    if (code == 211) {
        return 22050;
    }
    return formats::decodeTimeConstant8(code);
}

void needFields(const std::vector<std::string_view>& fields, std::size_t low, std::size_t high,
                std::string_view token) {
    if (fields.size() < low || fields.size() > high) {
        fail("bad block '" + std::string(token) + "'");
    }
}

// Writes a sound block's header with the first part of the data, then SoundContinue blocks
// for the rest, each split at whole frames.
void writeSoundBlocks(Output& out, VocState& state, const Bytes& fixedPart, std::uint8_t type,
                      std::uint32_t capacity, tools::SignalStream stream, std::uint64_t total,
                      std::uint64_t frameBytes) {
    const std::uint64_t frameSize = std::max<std::uint64_t>(1, frameBytes);
    const auto wholeFrames = [&](std::uint64_t limit) { return limit - limit % frameSize; };
    std::uint64_t first = std::min<std::uint64_t>(total, wholeFrames(capacity));
    writeBytes(out,
               tools::vocBlockHead(type, static_cast<std::uint32_t>(first + fixedPart.size())));
    writeBytes(out, fixedPart);
    streamSignal(out, stream, first);
    std::uint64_t left = total - first;
    while (left > 0) {
        const std::uint64_t part =
            std::min<std::uint64_t>(left, wholeFrames(formats::kMaxBlockLength));
        writeBytes(out, tools::vocBlockHead(2, static_cast<std::uint32_t>(part)));
        streamSignal(out, stream, part);
        left -= part;
    }
    state.lastSound = std::move(stream);
    state.lastFrameBytes = frameSize;
}

void writeVocBlock(Output& out, VocState& state, std::string_view token) {
    const Options& options = *state.options;
    const std::vector<std::string_view> fields = splitFields(token);
    const std::string_view kind = fields[0];
    std::optional<formats::ExtendedBody> extended;
    std::swap(extended, state.pendingExtended);

    if (kind == "sound") {
        needFields(fields, 3, 4, token);
        const std::uint8_t code = parseCode8(fields[1], options);
        const std::uint64_t frames = parseNumber(fields[2], 0xFFFFFFFFFFull, "frames");
        const auto pack =
            static_cast<std::uint8_t>(fields.size() > 3 ? parseNumber(fields[3], 255, "pack") : 0);
        const bool stereo = extended && (extended->mode & 1) != 0;
        const std::uint16_t channels = stereo ? 2 : 1;
        const std::uint32_t rate =
            extended ? formats::decodeTimeConstant16(extended->timeConstant, stereo)
                     : playRate8(code);
        tools::SignalStream stream =
            tools::startSignal(options.signal, rate, channels, 1, 8, frames);
        writeSoundBlocks(out, state, Bytes{code, pack}, 1, kMaxSoundDataSamples, std::move(stream),
                         frames * channels, channels);
    } else if (kind == "new") {
        needFields(fields, 6, 6, token);
        const auto rate = static_cast<std::uint32_t>(parseNumber(fields[1], 0xFFFFFFFF, "rate"));
        const auto bits = static_cast<std::uint8_t>(parseNumber(fields[2], 255, "bits"));
        const auto channels = static_cast<std::uint8_t>(parseNumber(fields[3], 255, "channels"));
        const auto codec = static_cast<std::uint16_t>(parseNumber(fields[4], 0xFFFF, "codec"));
        const std::uint64_t frames = parseNumber(fields[5], 0xFFFFFFFFFFull, "frames");
        const std::uint16_t tag = (codec == formats::kCodecPcm8 || codec == formats::kCodecPcm16)
                                      ? formats::kWaveFormatPcm
                                      : codec;
        const std::uint16_t codingBits = codec == formats::kCodecPcm8    ? 8
                                         : codec == formats::kCodecPcm16 ? 16
                                                                         : bits;
        const std::uint16_t streamChannels = std::max<std::uint8_t>(channels, 1);
        const auto fixed = formats::encodeNewSoundDataHeader(0, {rate, bits, channels, codec});
        tools::SignalStream stream =
            tools::startSignal(options.signal, rate == 0 ? options.rate : rate, streamChannels, tag,
                               codingBits, frames);
        writeSoundBlocks(out, state, Bytes(fixed.begin() + 4, fixed.end()), 9,
                         kMaxNewSoundDataSamples, std::move(stream),
                         tools::codedBytesFor(tag, codingBits, streamChannels, frames),
                         tools::codedBytesFor(tag, codingBits, streamChannels, 1));
    } else if (kind == "cont") {
        needFields(fields, 2, 2, token);
        if (!state.lastSound) {
            fail("'" + std::string(token) + "' has no sound block before it to continue");
        }
        std::uint64_t left = parseNumber(fields[1], 0xFFFFFFFFFFull, "bytes");
        do {
            const std::uint64_t part = std::min<std::uint64_t>(left, formats::kMaxBlockLength);
            writeBytes(out, tools::vocBlockHead(2, static_cast<std::uint32_t>(part)));
            streamSignal(out, *state.lastSound, part);
            left -= part;
        } while (left > 0);
    } else if (kind == "silence") {
        needFields(fields, 3, 3, token);
        const auto length = static_cast<std::uint16_t>(parseNumber(fields[1], 0xFFFF, "length"));
        writeBytes(out, tools::encodeVocBlock(
                            tools::silenceBlock(length, parseCode8(fields[2], options))));
    } else if (kind == "marker") {
        needFields(fields, 2, 2, token);
        writeBytes(out, tools::encodeVocBlock(tools::markerBlock(
                            static_cast<std::uint16_t>(parseNumber(fields[1], 0xFFFF, "marker")))));
    } else if (kind == "text") {
        if (fields.size() < 2) {
            fail("bad block '" + std::string(token) + "'");
        }
        writeBytes(out, tools::encodeVocBlock(tools::textBlock(std::string(token.substr(5)))));
    } else if (kind == "repeat") {
        needFields(fields, 2, 2, token);
        writeBytes(out, tools::encodeVocBlock(tools::repeatStartBlock(
                            static_cast<std::uint16_t>(parseNumber(fields[1], 0xFFFF, "count")))));
    } else if (kind == "end") {
        needFields(fields, 1, 1, token);
        writeBytes(out, tools::encodeVocBlock(tools::repeatEndBlock()));
    } else if (kind == "term") {
        needFields(fields, 1, 1, token);
        writeBytes(out, Bytes{0});
    } else if (kind == "ext") {
        needFields(fields, 3, 4, token);
        const auto mode = static_cast<std::uint8_t>(parseNumber(fields[2], 255, "mode"));
        const auto pack =
            static_cast<std::uint8_t>(fields.size() > 3 ? parseNumber(fields[3], 255, "pack") : 0);
        std::uint16_t code = 0;
        if (fields[1].starts_with("r")) {
            code = formats::encodeTimeConstant16(parseRate(fields[1].substr(1), options),
                                                 (mode & 1) != 0 ? 2 : 1);
        } else {
            code = static_cast<std::uint16_t>(parseNumber(fields[1], 0xFFFF, "time constant"));
        }
        writeBytes(out, tools::encodeVocBlock(tools::extendedBlock(code, mode, pack)));
        state.pendingExtended = formats::ExtendedBody{code, pack, mode};
    } else if (kind == "raw") {
        needFields(fields, 3, 4, token);
        tools::VocBlock block = tools::rawBlock(
            static_cast<std::uint8_t>(parseNumber(fields[1], 255, "type")), parseHex(fields[2]));
        if (fields.size() > 3) {
            block.lengthOverride = static_cast<std::uint32_t>(
                parseNumber(fields[3], formats::kMaxBlockLength, "length"));
        }
        writeBytes(out, tools::encodeVocBlock(block));
    } else {
        fail("unknown block '" + std::string(token) + "'");
    }
}

int writeVocCommand(const std::string& name, const Options& options) {
    // Every token is checked before the file is made, so a mistake leaves no half file.
    for (const std::string& token : options.blocks) {
        const std::string_view kind = splitFields(token)[0];
        static constexpr std::string_view kKinds[] = {"sound",  "new",  "cont",   "silence",
                                                      "marker", "text", "repeat", "end",
                                                      "term",   "ext",  "raw"};
        if (std::find(std::begin(kKinds), std::end(kKinds), kind) == std::end(kKinds)) {
            fail("unknown block '" + token + "'");
        }
    }
    Output out = openOutput(name);
    writeBytes(out,
               tools::vocFileHead(tools::VocSpec{options.version, options.versionCheck, true}));
    VocState state;
    state.options = &options;
    for (const std::string& token : options.blocks) {
        writeVocBlock(out, state, token);
    }
    if (options.terminator) {
        writeBytes(out, Bytes{0});
    }
    closeOutput(out);
    return 0;
}

// Seeds ----------------------------------------------------------------------------------

struct Seed {
    std::string name;
    Bytes bytes;
};

Bytes seedWave(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
               std::uint32_t frames, bool fmt18 = false, bool list = false,
               std::optional<std::uint32_t> claim = {}) {
    tools::WaveSpec layout;
    layout.formatTag = tag;
    layout.channels = channels;
    layout.rate = rate;
    layout.bitsPerSample = bits;
    layout.extraSizeField = fmt18;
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
    tools::SignalSpec tone;
    tone.frequency = 1000.0;
    return tools::makeWave(layout, tools::codedSamples(tone, rate, channels, tag, bits, frames));
}

std::vector<Seed> seedCorpus() {
    tools::SignalSpec tone;
    tone.frequency = 1000.0;
    const Bytes mono8 = tools::pcmSamples(tone, 11025, 1, 8, 200);
    const Bytes stereo8 = tools::pcmSamples(tone, 22050, 2, 8, 101);
    const Bytes stereo16 = tools::pcmSamples(tone, 22050, 2, 16, 150);
    const Bytes mono16 = tools::pcmSamples(tone, 44100, 1, 16, 99);
    const Bytes alaw = tools::codedSamples(tone, 8000, 1, 6, 8, 120);

    std::vector<Seed> seeds = {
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
         tools::makeVoc({tools::VocBlock{1, {166, 0, 0x80, 0x80}, 0x00FFFFFF}},
                        {0x0114, {}, false})},
        {"voc-silence-tc0.voc", tools::makeVoc({tools::silenceBlock(0xFFFF, 0)})},
        {"voc-mixed-rates.voc", tools::makeVoc({tools::newSoundDataBlock(8000, 8, 1, 0, mono8),
                                                tools::newSoundDataBlock(44100, 16, 2, 4, stereo16),
                                                tools::soundDataBlock(211, mono8)})},
    };
    return seeds;
}

int writeSeedsCommand(const std::string& directory) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "songen: cannot create %s: %s\n", directory.c_str(),
                     error.message().c_str());
        return 1;
    }
    for (const Seed& seed : seedCorpus()) {
        Output out = openOutput((std::filesystem::path(directory) / seed.name).string());
        writeBytes(out, seed.bytes);
        closeOutput(out);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(kHelp, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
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
    if (args[0] == "seeds" && rest.empty()) {
        return writeSeedsCommand(args[1]);
    }
    fail("unknown command '" + args[0] + "'");
}
