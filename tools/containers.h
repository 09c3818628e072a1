#pragma once
// Test files: WAVE files of every kind the converters take or refuse, and VOC files with any
// sequence of blocks, holding the signals of `tools/signals.h` or any bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/voc.h"
#include "tools/signals.h"

namespace tools {

/// An extra RIFF chunk, written with its pad byte when its size is odd.
struct ExtraChunk {
    std::array<std::uint8_t, 4> tag{};
    Bytes contents;
};

struct WaveFileLayout {
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 22050;
    std::uint16_t bitsPerSample = 8;
    std::uint16_t blockAlign = 0;                  // 0: channels * ceil(bits / 8)
    bool extraSizeField = false;                   // an 18-byte format chunk (extraSize 0) for PCM
    Bytes extraFormatBytes;                        // non-PCM: extraSize and these bytes follow
    std::vector<ExtraChunk> chunksBeforeData;      // e.g. LIST, fact, JUNK
    std::optional<std::uint32_t> claimedDataSize;  // a data size other than the bytes given
};

/// A RIFF WAVE file holding `data` as its sample bytes. The format chunk has 16 bytes for PCM
/// (18 with `extraSizeField`), 18 plus `extraFormatBytes` for every other tag;
/// `avgBytesPerSec` is rate x channels x bits / 8. The chunks of `chunksBeforeData` follow in
/// order, then the data chunk; odd chunks get their pad byte, the data included. `riffSize`
/// counts the bytes really present.
Bytes makeWave(const WaveFileLayout& layout, const Bytes& data);

/// Everything of the file `makeWave` makes up to the first sample byte, for `dataBytes` sample
/// bytes: a writer streams the samples after it, then a zero pad byte when `dataBytes` is odd.
/// A `riffSize` beyond 32 bits is written as 0xFFFFFFFF.
Bytes waveFileHead(const WaveFileLayout& layout, std::uint64_t dataBytes);

/// A "fact" chunk giving the number of sample frames.
ExtraChunk factChunk(std::uint32_t frames);
/// A "LIST" chunk with an INFO software entry of odd length (so its pad byte is exercised).
ExtraChunk listChunk();

/// One VOC block: its type and body; the length field is the body's size unless overridden.
/// The type is a byte, so that files with types the format does not define can be made too.
struct VocBlock {
    std::uint8_t type = 0;
    Bytes body;
    std::optional<std::uint32_t> lengthOverride;
};

struct VocFileLayout {
    std::uint16_t version = 0x0114;
    std::optional<std::uint16_t> versionCheck;  // default: the correct check for `version`
    bool terminator = true;                     // end with a Terminator byte
};

/// A VOC file: the 26-byte header, the blocks, and a Terminator unless `layout` says otherwise.
/// A block of type 0 is written as the single byte 0 followed by its body (bytes after a
/// Terminator); every other block as type, u24 length (its low 24 bits) and body.
Bytes makeVoc(const std::vector<VocBlock>& blocks, const VocFileLayout& layout = {});

/// The 26-byte header of `makeVoc`.
Bytes vocFileHead(const VocFileLayout& layout);
/// A block's type and u24 length, for a writer that streams the body after it.
Bytes vocBlockHead(formats::VocBlockType type, std::uint32_t length);
/// The bytes of one block as `makeVoc` writes it.
Bytes encodeVocBlock(const VocBlock& block);

VocBlock soundDataBlock(std::uint8_t timeConstant, const Bytes& samples,
                        std::uint8_t packMethod = 0);
VocBlock soundContinueBlock(const Bytes& samples);
VocBlock silenceBlock(std::uint16_t silenceLength, std::uint8_t timeConstant);
VocBlock markerBlock(std::uint16_t value);
VocBlock textBlock(const std::string& text);
VocBlock repeatStartBlock(std::uint16_t repeatCount);
VocBlock repeatEndBlock();
VocBlock extendedBlock(std::uint16_t timeConstant, std::uint8_t mode, std::uint8_t packMethod = 0);
VocBlock newSoundDataBlock(std::uint32_t sampleRate, std::uint8_t sampleBits,
                           std::uint8_t channelCount, std::uint16_t codec, const Bytes& samples);
/// A block of any type with any body: a defined type with a body of the wrong size, or a type
/// the format does not define.
VocBlock rawBlock(formats::VocBlockType type, const Bytes& body);
VocBlock rawBlock(std::uint8_t type, const Bytes& body);

}  // namespace tools
