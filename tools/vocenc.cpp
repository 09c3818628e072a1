// vocenc: writes VOC files in every coding sonconv reads (8-bit and 16-bit PCM, A-law,
// mu-law, the 4-bit ADPCM of codec 0x0200 and the 8-bit ADPCMs of pack methods 1-3), from a
// PCM WAVE file, a generated signal or random coded bytes, in one block or several. For the
// tests, the benchmarks and the checks against FFmpeg.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/adpcm8.h"
#include "codecs/g711.h"
#include "formats/bytes.h"
#include "formats/voc.h"
#include "formats/wave.h"
#include "tools/voc_encoders.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kHelp =
    "usage: vocenc OUT CODING [option]...\n"
    "\n"
    "Writes a VOC file (OUT may be - for standard output) of CODING:\n"
    "  pcm8 pcm16 alaw mulaw adpcm4 (codec 0x0200)\n"
    "  adpcm8-4 adpcm8-2.6 adpcm8-2 (pack methods and codecs 1, 2 and 3)\n"
    "\n"
    "options:\n"
    "  --input IN.wav   8-bit or 16-bit PCM WAVE file to encode (its rate and channels)\n"
    "  --signal tone|noise|random   generated signal (default tone: 440 Hz, a second\n"
    "                   channel at 660 Hz); random: random coded bytes\n"
    "  --channels 1|2   default 1\n"
    "  --rate N         default 22050\n"
    "  --frames N       length of a generated signal (default 22050)\n"
    "  --seed N         for noise and random (default 1)\n"
    "  --blocks N       spread the samples over N sound blocks (default 1; more where a\n"
    "                   block would pass 1 MiB)\n"
    "  --continue       blocks after the first are SoundContinue blocks\n"
    "  --old            SoundData blocks (pcm8 and the 8-bit ADPCMs only), an Extended\n"
    "                   block before each for stereo; else NewSoundData blocks\n";

// The ceiling for one block's payload; blockCount plans slightly below it to leave room for the
// rounding in cut.
constexpr std::size_t kMaxBlockBytes = std::size_t{1} << 20;

enum class Coding { Pcm8, Pcm16, Alaw, Mulaw, Adpcm4, Packed4, Packed2_6, Packed2 };

// For the 8-bit ADPCMs `codec` does double duty: it is the codec of a NewSoundData block and the
// pack method of the older blocks. `bits` only goes into the NewSoundData header, where the
// 2.6-bit coding is given as 3.
struct CodingInfo {
    std::string_view name;
    Coding coding;
    std::uint16_t codec;
    std::uint8_t bits;
};

// The names are matched exactly against the second argument, and the first entry is the default of
// Options.
constexpr CodingInfo kCodings[] = {
    {"pcm8", Coding::Pcm8, formats::kCodecPcm8, 8},
    {"pcm16", Coding::Pcm16, formats::kCodecPcm16, 16},
    {"alaw", Coding::Alaw, formats::kCodecAlaw, 8},
    {"mulaw", Coding::Mulaw, formats::kCodecMulaw, 8},
    {"adpcm4", Coding::Adpcm4, formats::kCodecAdpcm, 4},
    {"adpcm8-4", Coding::Packed4, 1, 4},
    {"adpcm8-2.6", Coding::Packed2_6, 2, 3},
    {"adpcm8-2", Coding::Packed2, 3, 2},
};

// `frames` counts per channel and applies to generated signals only. With an input file, readWave
// overwrites `rate` and `channels`, so code that depends on them must run after it.
struct Options {
    std::string out;
    CodingInfo coding = kCodings[0];
    std::optional<std::string> input;
    std::string signal = "tone";
    unsigned channels = 1;
    std::uint32_t rate = 22050;
    std::uint32_t frames = 22050;
    std::uint32_t seed = 1;
    unsigned blocks = 1;
    bool continueBlocks = false;
    bool oldLayout = false;
};

// Being noreturn, it can end a function that returns a value, as it does in readWave.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "vocenc: %s\n", message.c_str());
    std::exit(1);
}

bool isPacked(Coding coding) {
    return coding == Coding::Packed4 || coding == Coding::Packed2_6 || coding == Coding::Packed2;
}

// Base 0 lets the prefix choose the base: 0x5622 is 22050, and 010 is octal 8. Text left over
// after the digits ends the run, and so does an empty argument.
std::uint32_t number(const std::string& text) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0') {
        fail("not a number: " + text);
    }
    return static_cast<std::uint32_t>(value);
}

// Options may come in any order and a later one overrides an earlier one, so the checks that
// combine several of them wait until the loop is done. --help is recognised only as the first
// argument.
Options parse(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--help") {
        std::fputs(kHelp, stdout);
        std::exit(0);
    }
    if (args.size() < 2) {
        std::fputs(kHelp, stderr);
        std::exit(2);
    }
    Options options;
    options.out = args[0];
    const auto found = std::find_if(std::begin(kCodings), std::end(kCodings),
                                    [&](const CodingInfo& c) { return c.name == args[1]; });
    if (found == std::end(kCodings)) {
        fail("unknown coding " + args[1]);
    }
    options.coding = *found;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Steps `i` onto the value, so that the loop's own increment then passes to the next
        // option.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) {
                fail(arg + " needs a value");
            }
            return args[++i];
        };
        if (arg == "--input") {
            options.input = value();
        } else if (arg == "--signal") {
            options.signal = value();
        } else if (arg == "--channels") {
            options.channels = number(value());
        } else if (arg == "--rate") {
            options.rate = number(value());
        } else if (arg == "--frames") {
            options.frames = number(value());
        } else if (arg == "--seed") {
            options.seed = number(value());
        } else if (arg == "--blocks") {
            // Zero is raised to 1, because the cutting below divides by the number of blocks.
            options.blocks = std::max<std::uint32_t>(1, number(value()));
        } else if (arg == "--continue") {
            options.continueBlocks = true;
        } else if (arg == "--old") {
            options.oldLayout = true;
        } else {
            fail("unknown option " + arg);
        }
    }
    // The cutting unit is derived from the channel count and used as a divisor, so nothing but 1
    // or 2 may pass.
    if (options.channels != 1 && options.channels != 2) {
        fail("--channels takes 1 or 2");
    }
    if (options.oldLayout && options.coding.coding != Coding::Pcm8 &&
        !isPacked(options.coding.coding)) {
        fail("--old holds only pcm8 and the 8-bit ADPCMs");
    }
    return options;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail("cannot read " + path);
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The 16-bit samples of an 8-bit or 16-bit PCM WAVE file; sets the rate and channels.
std::vector<std::int16_t> readWave(const std::string& path, Options& options) {
    const Bytes file = readFile(path);
    const std::span<const std::uint8_t> bytes(file);
    // The size is tested first, so that the tags are looked up only in a file that holds the whole
    // preamble.
    if (bytes.size() < formats::kRiffPreambleSize || !formats::tagAt(bytes, 0, formats::kRiffTag) ||
        !formats::tagAt(bytes, 8, formats::kWaveTag)) {
        fail(path + ": not a RIFF WAVE file");
    }
    std::optional<formats::WaveFormat> format;
    std::size_t at = formats::kRiffPreambleSize;
    // Walks the chunks until chunkAt finds no more. Chunks other than the format and the data are
    // stepped over, and the first data chunk ends the walk.
    while (const std::optional<formats::ChunkInBytes> chunk = formats::chunkAt(bytes, at)) {
        const formats::RiffChunkHeader& header = chunk->header;
        if (header.tag == formats::kFmtTag) {
            format = formats::decodeWaveFormat(chunk->contents);
        } else if (header.tag == formats::kDataTag) {
            // The format chunk has to come before the data; without it the samples cannot be
            // interpreted, and the run ends here.
            if (!format || format->formatTag != formats::kWaveFormatPcm ||
                (format->bitsPerSample != 8 && format->bitsPerSample != 16) ||
                format->channels < 1 || format->channels > 2) {
                fail(path + ": 8-bit or 16-bit PCM, mono or stereo, is taken");
            }
            // These replace whatever --rate and --channels gave, so that both the encoder and the
            // block headers follow the file.
            options.rate = format->samplesPerSec;
            options.channels = format->channels;
            std::vector<std::int16_t> samples;
            const auto data = chunk->contents;
            if (format->bitsPerSample == 8) {
                for (const std::uint8_t v : data) {
                    // 8-bit WAVE samples are unsigned around 128: 0 becomes -32768, 128 becomes 0
                    // and 255 becomes 32512.
                    samples.push_back(static_cast<std::int16_t>((v - 128) * 256));
                }
            } else {
                // The bound i + 1 leaves out a single odd byte at the end.
                for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
                    samples.push_back(static_cast<std::int16_t>(formats::loadLe16(data, i)));
                }
            }
            // Drops an incomplete last frame, so that later steps can count on whole frames.
            samples.resize(samples.size() / options.channels * options.channels);
            return samples;
        }
        at = formats::nextChunkOffset(bytes, *chunk);
    }
    fail(path + ": no data chunk");
}

// Samples come out interleaved. Noise takes one draw per sample, so the channels of a stereo
// signal differ. The "random" signal does not come through here: main turns it into coded bytes
// directly.
std::vector<std::int16_t> generate(const Options& options) {
    std::vector<std::int16_t> samples;
    samples.reserve(std::size_t{options.frames} * options.channels);
    std::mt19937 random(options.seed);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    const double pi = std::acos(-1.0);
    for (std::uint32_t frame = 0; frame < options.frames; ++frame) {
        for (unsigned channel = 0; channel < options.channels; ++channel) {
            double value = 0.0;
            if (options.signal == "tone") {
                const double frequency = channel == 0 ? 440.0 : 660.0;
                value = 0.8 * std::sin(2.0 * pi * frequency * frame / options.rate);
            } else if (options.signal == "noise") {
                value = noise(random);
            } else {
                fail("unknown signal " + options.signal);
            }
            // No clamp is needed: the tone peaks at 0.8, which is about 26214, and the noise stays
            // within 0.5.
            samples.push_back(static_cast<std::int16_t>(std::lround(value * 32767.0)));
        }
    }
    return samples;
}

// Moves the sample to the unsigned range and rounds to the nearest step: 0 gives 128 and -32768
// gives 0. Without the clamp, 32767 would give 256 and wrap to 0.
std::uint8_t toEightBits(std::int16_t sample) {
    return static_cast<std::uint8_t>(std::clamp((sample + 32768 + 128) >> 8, 0, 255));
}

// Codes all of `samples` as one continuous stream. For the 8-bit ADPCMs each call therefore begins
// with fresh reference bytes, which blockPayloads relies on when it calls this once per block.
Bytes encode(const Options& options, const std::vector<std::int16_t>& samples) {
    Bytes out;
    switch (options.coding.coding) {
        case Coding::Pcm8:
            for (const std::int16_t s : samples) {
                out.push_back(toEightBits(s));
            }
            break;
        case Coding::Pcm16:
            out.resize(samples.size() * 2);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                formats::storeLe16(out, 2 * i, static_cast<std::uint16_t>(samples[i]));
            }
            break;
        case Coding::Alaw:
            codecs::encodeAlaw(samples, out);
            break;
        case Coding::Mulaw:
            codecs::encodeMulaw(samples, out);
            break;
        case Coding::Adpcm4:
            out = tools::encodeAdpcm4(samples, options.channels);
            break;
        case Coding::Packed4:
        case Coding::Packed2_6:
        case Coding::Packed2: {
            std::vector<std::int32_t> wide;
            for (const std::int16_t s : samples) {
                wide.push_back(tools::packedAdpcmInputOf(s));
            }
            // The kind may be dereferenced unchecked because these cases only occur with the
            // codecs 1 to 3 of the table.
            out = tools::encodePackedAdpcm8(*codecs::packedAdpcmKindFor(options.coding.codec), wide,
                                            options.channels);
            break;
        }
    }
    return out;
}

// Random coded bytes of the size `frames` frames take. Each block of an 8-bit ADPCM starts with
// bytes that serve as its reference bytes.
Bytes randomPayload(const Options& options) {
    // Starts as one byte per sample, which is already right for 8-bit PCM, A-law and mu-law; the
    // other codings adjust it.
    std::size_t size = std::size_t{options.frames} * options.channels;
    switch (options.coding.coding) {
        case Coding::Pcm16:
            size *= 2;
            break;
        case Coding::Adpcm4:
            size = (size + 1) / 2;
            break;
        case Coding::Packed4:
        case Coding::Packed2_6:
        case Coding::Packed2: {
            // The reference bytes, then whole bytes of codes for the other samples, in a
            // whole number of channel units like the blocks (see cutUnit).
            const unsigned perByte = codecs::packedAdpcmSamplesPerByte(
                *codecs::packedAdpcmKindFor(options.coding.codec));
            const std::size_t codeBytes = (size + perByte - 1) / perByte;
            // Five stereo frames at three codes a byte: 10 samples take 4 bytes, already a
            // multiple of two channels, and the 2 reference bytes make 6.
            size = options.channels +
                   (codeBytes + options.channels - 1) / options.channels * options.channels;
            break;
        }
        default:
            break;
    }
    std::mt19937 random(options.seed);
    // Drawn as unsigned because the standard distribution is not defined for byte-sized types.
    std::uniform_int_distribution<unsigned> byte(0, 255);
    Bytes out(size);
    for (auto& b : out) {
        b = static_cast<std::uint8_t>(byte(random));
    }
    return out;
}

// The unit blocks are cut at: a whole frame of PCM and G.711, and for the 8-bit ADPCMs a byte
// a channel, so that a stereo block holds both reference bytes.
std::size_t cutUnit(const Options& options) {
    switch (options.coding.coding) {
        case Coding::Pcm16:
            return 2 * options.channels;
        case Coding::Adpcm4:
            // A byte holds two codes, one stereo frame or two mono samples, so a cut between bytes
            // never splits a frame.
            return 1;
        default:
            return options.channels;
    }
}

void append(Bytes& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void appendSoundBlock(const Options& options, std::span<const std::uint8_t> payload, bool first,
                      Bytes& out) {
    const auto size = static_cast<std::uint32_t>(payload.size());
    // This test comes before the one for the old layout, so with both options only the first block
    // is a SoundData block. A SoundContinue header carries just type and size; the format is that
    // of the block before.
    if (!first && options.continueBlocks) {
        Bytes head(formats::kBlockHeaderSize);
        formats::encodeBlockHeader(head, formats::VocBlockType::SoundContinue, size);
        append(out, head);
    } else if (options.oldLayout) {
        const auto pack =
            static_cast<std::uint8_t>(isPacked(options.coding.coding) ? options.coding.codec : 0);
        // The SoundData header has fields for a time constant and a pack method but none for
        // channels, so stereo is announced by an Extended block. It must stand directly before its
        // sound block.
        if (options.channels == 2) {
            append(out, formats::encodeExtendedBlock(
                            {formats::encodeTimeConstant16(options.rate, 2), pack, 1}));
        }
        append(out, formats::encodeSoundDataHeader(
                        size, {formats::encodeTimeConstant8(options.rate), pack}));
    } else {
        append(out, formats::encodeNewSoundDataHeader(
                        size, {options.rate, options.coding.bits,
                               static_cast<std::uint8_t>(options.channels), options.coding.codec}));
    }
    append(out, payload);
}

// How many blocks a payload of `size` bytes takes: as many as asked for, and more where a
// block would pass the largest size a length field holds (blocks of at most 1 MiB, as sonconv
// writes them).
std::size_t blockCount(const Options& options, std::size_t size) {
    const std::size_t unit = cutUnit(options);
    // Rounds up against the limit less one unit, because cut may make a piece up to a unit longer
    // than the average. For 16-bit stereo the divisor is 1048572, so a payload of exactly 1 MiB
    // takes 2 blocks. An empty payload gives 0 here, and the requested count, at least 1, stands.
    return std::max<std::size_t>(options.blocks,
                                 (size + kMaxBlockBytes - unit - 1) / (kMaxBlockBytes - unit));
}

// The payload cut into `blocks` pieces of whole units.
std::vector<Bytes> cut(const Options& options, const Bytes& payload, std::size_t blocks) {
    const std::size_t unit = cutUnit(options);
    const std::size_t units = payload.size() / unit;
    std::vector<Bytes> parts;
    std::size_t at = 0;
    for (std::size_t block = 0; block < blocks; ++block) {
        // Multiplying before dividing spreads the remainder: 10 units in 3 blocks end at 3, 6 and
        // 10. The last piece runs to the end of the payload and so also takes bytes that fill no
        // whole unit. With fewer units than blocks, some pieces are empty.
        const std::size_t end =
            block + 1 == blocks ? payload.size() : (units * (block + 1) / blocks) * unit;
        parts.emplace_back(payload.begin() + static_cast<long>(at),
                           payload.begin() + static_cast<long>(end));
        at = end;
    }
    return parts;
}

// The payload of each block. A sound block of an 8-bit ADPCM starts a stream with its own
// reference bytes, so where the blocks are not SoundContinue blocks each is encoded on its
// own; otherwise one stream is cut into pieces.
std::vector<Bytes> blockPayloads(const Options& options, const std::vector<std::int16_t>& samples) {
    // The 4-bit ADPCM also takes this path: its stream has no reference bytes, and its blocks are
    // consecutive pieces of one encoding.
    if (!isPacked(options.coding.coding) || options.continueBlocks) {
        const Bytes payload = encode(options, samples);
        return cut(options, payload, blockCount(options, payload.size()));
    }
    const std::size_t frames = samples.size() / options.channels;
    // Each block needs a frame of its own for its reference bytes, hence no more blocks than
    // frames; empty input still yields one empty block. The size passed is one byte per sample,
    // which the coded form does not exceed, so the blocks stay under the limit.
    const std::size_t blocks = std::min<std::size_t>(
        std::max<std::size_t>(frames, 1), blockCount(options, frames * options.channels));
    std::vector<Bytes> parts;
    for (std::size_t block = 0; block < blocks; ++block) {
        // Evaluated left to right, this divides down to a whole frame before multiplying by the
        // channels, so a block never starts in the middle of a frame. Each `to` equals the next
        // `from`, which leaves no gaps.
        const std::size_t from = frames * block / blocks * options.channels;
        const std::size_t to = frames * (block + 1) / blocks * options.channels;
        parts.push_back(
            encode(options, std::vector<std::int16_t>(samples.begin() + static_cast<long>(from),
                                                      samples.begin() + static_cast<long>(to))));
    }
    return parts;
}

Bytes makeFile(const Options& options, const std::vector<Bytes>& payloads) {
    Bytes out;
    append(out, formats::encodeVocFileHeader(formats::vocHeaderFor(options.oldLayout)));
    for (std::size_t block = 0; block < payloads.size(); ++block) {
        appendSoundBlock(options, payloads[block], block == 0, out);
    }
    // The terminator is a lone type byte, with no length after it.
    out.push_back(static_cast<std::uint8_t>(formats::VocBlockType::Terminator));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    std::vector<Bytes> payloads;
    if (options.input) {
        // readWave changes `options` while the arguments are evaluated; blockPayloads takes them
        // by reference and so sees the file's rate and channels. An input file takes precedence
        // over --signal.
        payloads = blockPayloads(options, readWave(*options.input, options));
    } else if (options.signal == "random") {
        const Bytes payload = randomPayload(options);
        // Any bytes can serve as reference bytes, so the payload is simply cut, even where each
        // block starts a stream of its own.
        payloads = cut(options, payload, blockCount(options, payload.size()));
    } else {
        payloads = blockPayloads(options, generate(options));
    }
    // The whole file is built in memory before the output is opened, so a bad input or an unknown
    // signal ends the run without touching an existing file.
    const Bytes file = makeFile(options, payloads);
    std::FILE* out = options.out == "-" ? stdout : std::fopen(options.out.c_str(), "wb");
    if (out == nullptr) {
        fail("cannot write " + options.out);
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose stands first so that it runs even after a short write. It also flushes the buffer, so
    // an error such as a full disk may show up only here.
    if (std::fclose(out) != 0 || !written) {
        fail("cannot write " + options.out);
    }
    return 0;
}
