/*
 * Turns one command-line token into the bytes of a VOC block, or of several when a sound is longer
 * than one block holds. writeVocBlock splits the token, finds its kind in the table, checks the
 * number of fields and calls that kind's writer, which can then index its required fields freely.
 * VocBlockState carries what one token leaves for later ones: the sample stream that cont goes on
 * with, and the Extended block that reaches the next token alone. Tokens therefore have to be
 * written in file order and on one state. Bad input ends the run through fail.
 */
#include "tools/voc_block_grammar.h"

#include <algorithm>
#include <string>
#include <vector>

#include "formats/wave.h"
#include "tools/containers.h"

namespace songen {

namespace {

using formats::VocBlockType;

/// One token being written: its fields, and the Extended block right before it, if any.
struct Token {
    // A view of the caller's string, so that string has to outlive the Token.
    std::string_view text;
    std::vector<std::string_view> fields;
    std::optional<formats::ExtendedBody> extended;
};

using BlockWriter = void (*)(Output&, VocBlockState&, const Token&);

std::uint8_t typeByte(VocBlockType type) {
    return static_cast<std::uint8_t>(type);
}

// The N of an rN code; a bare "r" stands for the rate given.
std::uint32_t parseRate(std::string_view text, const VocBlockState& state) {
    // The caller has already cut off the r: with state.rate at 22050, "r" gives 22050 and "r8000"
    // gives 8000.
    return text.empty() ? state.rate
                        : static_cast<std::uint32_t>(parseNumber(text, 0xFFFFFFFF, "rate"));
}

// A leading r asks for the code computed from a rate. Any other text is the code itself, so 166 is
// written as 166, while r11025 is encoded from 11025 Hz.
std::uint8_t parseCode8(std::string_view text, const VocBlockState& state) {
    if (text.starts_with("r")) {
        return formats::encodeTimeConstant8(parseRate(text.substr(1), state));
    }
    return static_cast<std::uint8_t>(parseNumber(text, 255, "time constant"));
}

// Gives 0 for a trailing field that was left out: sound:166:100 has three fields, so field 3 is
// missing and its pack byte becomes 0.
std::uint8_t optionalByte(const Token& token, std::size_t field, const char* what) {
    return static_cast<std::uint8_t>(
        token.fields.size() > field ? parseNumber(token.fields[field], 255, what) : 0);
}

// Does not check that the field exists, so the kind's fewestFields in kBlockKinds has to cover the
// index.
std::uint16_t field16(const Token& token, std::size_t field, const char* what) {
    return static_cast<std::uint16_t>(parseNumber(token.fields[field], 0xFFFF, what));
}

// The rate a SoundData block's 8-bit code plays at, as the converter reads the two common
// codes.
std::uint32_t playRate8(std::uint8_t code) {
    // The format's formula, 1000000 / (256 - code), gives 11111 for 166 and 22222 for 211. A
    // signal generated for those rates would be slightly off in pitch when played at 11025 or
    // 22050.
    if (code == 166) {
        return 11025;
    }
    if (code == 211) {
        return 22050;
    }
    return formats::decodeTimeConstant8(code);
}

// Each call moves the caller's stream on by the bytes written. The length is narrowed to 32 bits,
// so callers keep it within kMaxBlockLength.
void writeContinueBlock(Output& out, tools::SignalStream& stream, std::uint64_t bytes) {
    writeBytes(out,
               tools::vocBlockHead(VocBlockType::SoundContinue, static_cast<std::uint32_t>(bytes)));
    streamSignal(out, stream, bytes);
}

// Writes a sound block's header with the first part of the data, then SoundContinue blocks
// for the rest, each split at whole frames.
void writeSoundBlocks(Output& out, VocBlockState& state, VocBlockType type, const Bytes& fixedPart,
                      std::uint32_t capacity, tools::SignalStream stream, std::uint64_t total,
                      std::uint64_t frameBytes) {
    // A frame size of 0 would make the modulo below divide by zero; 1 allows a cut at any byte.
    const std::uint64_t frameSize = std::max<std::uint64_t>(1, frameBytes);
    // Rounds a limit down to whole frames: 65535 with 2-byte frames gives 65534.
    const auto wholeFrames = [&](std::uint64_t limit) { return limit - limit % frameSize; };
    // The capacity counts sample bytes only. The fixed part is added on top in the length field,
    // so the capacity has to leave room for it.
    const std::uint64_t first = std::min<std::uint64_t>(total, wholeFrames(capacity));
    writeBytes(out,
               tools::vocBlockHead(type, static_cast<std::uint32_t>(first + fixedPart.size())));
    writeBytes(out, fixedPart);
    streamSignal(out, stream, first);
    // Does not run when the first block took everything, so a total of 0 gives one sound block
    // without samples.
    for (std::uint64_t left = total - first; left > 0;) {
        const std::uint64_t part =
            std::min<std::uint64_t>(left, wholeFrames(formats::kMaxBlockLength));
        writeContinueBlock(out, stream, part);
        left -= part;
    }
    // Stored after the samples are out, so a later cont goes on at the exact byte where this sound
    // stopped. It replaces the stream of an earlier sound.
    state.lastSound = std::move(stream);
}

// sound:TC:FRAMES[:PACK]: 8-bit PCM, stereo and at the Extended block's rate when one comes
// right before it.
void writeSound(Output& out, VocBlockState& state, const Token& token) {
    const std::uint8_t code = parseCode8(token.fields[1], state);
    const std::uint64_t frames = parseNumber(token.fields[2], 0xFFFFFFFFFFull, "frames");
    // The pack byte is only written to the header; the samples are 8-bit PCM whatever it says.
    const std::uint8_t pack = optionalByte(token, 3, "pack");
    const bool stereo = token.extended && (token.extended->mode & 1) != 0;
    const std::uint16_t channels = stereo ? 2 : 1;
    // With an Extended block before it, the block's own code is still written, but the signal is
    // generated at the Extended block's rate.
    const std::uint32_t rate =
        token.extended ? formats::decodeTimeConstant16(token.extended->timeConstant, stereo)
                       : playRate8(code);
    writeSoundBlocks(
        out, state, VocBlockType::SoundData, Bytes{code, pack}, formats::kMaxSoundDataSamples,
        tools::startSignal(state.signal, rate, channels, formats::kWaveFormatPcm, 8, frames),
        frames * channels, channels);
}

// new:RATE:BITS:CH:CODEC:FRAMES: the samples coded by CODEC (PCM codecs by their width, any
// other as the WAVE format tag of the same number).
void writeNewSound(Output& out, VocBlockState& state, const Token& token) {
    const auto rate = static_cast<std::uint32_t>(parseNumber(token.fields[1], 0xFFFFFFFF, "rate"));
    const auto bits = static_cast<std::uint8_t>(parseNumber(token.fields[2], 255, "bits"));
    const auto channels = static_cast<std::uint8_t>(parseNumber(token.fields[3], 255, "channels"));
    const std::uint16_t codec = field16(token, 4, "codec");
    const std::uint64_t frames = parseNumber(token.fields[5], 0xFFFFFFFFFFull, "frames");
    const bool pcm = codec == formats::kCodecPcm8 || codec == formats::kCodecPcm16;
    const std::uint16_t tag = pcm ? formats::kWaveFormatPcm : codec;
    // The header keeps BITS as typed, and only the samples follow the codec: kCodecPcm16 with BITS
    // 8 writes 8 in the header and 16-bit samples after it.
    const std::uint16_t codingBits = codec == formats::kCodecPcm8    ? 8
                                     : codec == formats::kCodecPcm16 ? 16
                                                                     : bits;
    const std::uint16_t streamChannels = std::max<std::uint8_t>(channels, 1);
    // Encoded with length 0 because only the bytes after the block header are used;
    // writeSoundBlocks writes the type and the real length.
    const auto head = formats::encodeNewSoundDataHeader(0, {rate, bits, channels, codec});
    writeSoundBlocks(out, state, VocBlockType::NewSoundData,
                     Bytes(head.begin() + formats::kBlockHeaderSize, head.end()),
                     formats::kMaxNewSoundDataSamples,
                     tools::startSignal(state.signal, rate == 0 ? state.rate : rate, streamChannels,
                                        tag, codingBits, frames),
                     tools::codedBytesFor(tag, codingBits, streamChannels, frames),
                     tools::codedBytesFor(tag, codingBits, streamChannels, 1));
}

// cont:BYTES: the next bytes of the sound before it, in blocks as long as the length holds.
void writeContinue(Output& out, VocBlockState& state, const Token& token) {
    // Only sound and new set lastSound, so a marker or silence block in between does not end the
    // sound that cont goes on with.
    if (!state.lastSound) {
        fail("'" + std::string(token.text) + "' has no sound block before it to continue");
    }
    std::uint64_t left = parseNumber(token.fields[1], 0xFFFFFFFFFFull, "bytes");
    // The test comes last so that cont:0 still writes one empty block. The cuts fall at the length
    // limit, not at whole frames.
    do {
        const std::uint64_t part = std::min<std::uint64_t>(left, formats::kMaxBlockLength);
        writeContinueBlock(out, *state.lastSound, part);
        left -= part;
    } while (left > 0);
}

void writeSilence(Output& out, VocBlockState& state, const Token& token) {
    writeBytes(out, tools::encodeVocBlock(tools::silenceBlock(field16(token, 1, "length"),
                                                              parseCode8(token.fields[2], state))));
}

void writeMarker(Output& out, VocBlockState&, const Token& token) {
    writeBytes(out, tools::encodeVocBlock(tools::markerBlock(field16(token, 1, "marker"))));
}

// text:STRING: the rest of the token, colons included.
void writeText(Output& out, VocBlockState&, const Token& token) {
    // Taken from the whole token because splitFields has broken the string up: text:a:b has three
    // fields, but its text is a:b. The colon skipped by the + 1 is there because the kind needs
    // two fields.
    const std::string_view text = token.text.substr(token.fields[0].size() + 1);
    writeBytes(out, tools::encodeVocBlock(tools::textBlock(std::string(text))));
}

void writeRepeat(Output& out, VocBlockState&, const Token& token) {
    writeBytes(out, tools::encodeVocBlock(tools::repeatStartBlock(field16(token, 1, "count"))));
}

void writeRepeatEnd(Output& out, VocBlockState&, const Token&) {
    writeBytes(out, tools::encodeVocBlock(tools::repeatEndBlock()));
}

void writeTerminator(Output& out, VocBlockState&, const Token&) {
    // A terminator is its type byte alone, with no length field after it.
    writeBytes(out, Bytes{typeByte(VocBlockType::Terminator)});
}

// ext:TC:MODE[:PACK]; rN gives the 16-bit code for N Hz per channel with the channel count of
// MODE bit 0. The next block is played by it.
void writeExtended(Output& out, VocBlockState& state, const Token& token) {
    // Read before the time constant, because an rN code depends on the channel bit.
    const auto mode = static_cast<std::uint8_t>(parseNumber(token.fields[2], 255, "mode"));
    const std::uint8_t pack = optionalByte(token, 3, "pack");
    const std::string_view code = token.fields[1];
    const std::uint16_t timeConstant =
        code.starts_with("r") ? formats::encodeTimeConstant16(parseRate(code.substr(1), state),
                                                              (mode & 1) != 0 ? 2 : 1)
                              : field16(token, 1, "time constant");
    writeBytes(out, tools::encodeVocBlock(tools::extendedBlock(timeConstant, mode, pack)));
    // writeVocBlock emptied pendingExtended before this call, so the value set here reaches the
    // next token. The body takes pack before mode, the reverse of extendedBlock's arguments.
    state.pendingExtended = formats::ExtendedBody{timeConstant, pack, mode};
}

// raw:TYPE:HEX[:LEN]: any block, its length field LEN when given.
void writeRaw(Output& out, VocBlockState&, const Token& token) {
    tools::VocBlock block =
        tools::rawBlock(static_cast<std::uint8_t>(parseNumber(token.fields[1], 255, "type")),
                        parseHex(token.fields[2]));
    if (token.fields.size() > 3) {
        block.lengthOverride = static_cast<std::uint32_t>(
            parseNumber(token.fields[3], formats::kMaxBlockLength, "length"));
    }
    writeBytes(out, tools::encodeVocBlock(block));
}

// The writers index fields up to fewestFields - 1 without a check, so a bound set too low here
// would let them read past the end of the fields.
struct BlockKind {
    std::string_view name;
    std::size_t fewestFields;  // the kind included
    std::size_t mostFields;
    BlockWriter write;
};

// The upper bound for text, whose string is split at its colons like the rest of the token and so
// may give many fields.
constexpr std::size_t kAnyNumber = 0xFFFF;

constexpr BlockKind kBlockKinds[] = {
    {"sound", 3, 4, writeSound},     {"new", 6, 6, writeNewSound},
    {"cont", 2, 2, writeContinue},   {"silence", 3, 3, writeSilence},
    {"marker", 2, 2, writeMarker},   {"text", 2, kAnyNumber, writeText},
    {"repeat", 2, 2, writeRepeat},   {"end", 1, 1, writeRepeatEnd},
    {"term", 1, 1, writeTerminator}, {"ext", 3, 4, writeExtended},
    {"raw", 3, 4, writeRaw},
};

const BlockKind* findKind(std::string_view name) {
    const auto found = std::find_if(std::begin(kBlockKinds), std::end(kBlockKinds),
                                    [&](const BlockKind& kind) { return kind.name == name; });
    return found == std::end(kBlockKinds) ? nullptr : &*found;
}

}  // namespace

bool isVocBlockKind(std::string_view kind) {
    return findKind(kind) != nullptr;
}

void writeVocBlock(Output& out, VocBlockState& state, std::string_view text) {
    Token token{text, splitFields(text), std::nullopt};
    // An Extended block applies to the block right after it only.
    std::swap(token.extended, state.pendingExtended);
    const BlockKind* kind = findKind(token.fields[0]);
    if (kind == nullptr) {
        fail("unknown block '" + std::string(text) + "'");
    }
    // sound:166 has two fields where sound needs three, so the run ends here before a byte of the
    // block is written.
    if (token.fields.size() < kind->fewestFields || token.fields.size() > kind->mostFields) {
        fail("bad block '" + std::string(text) + "'");
    }
    kind->write(out, state, token);
}

}  // namespace songen
