/*
 * Builds WAVE and VOC files as byte vectors, including ones whose headers do not agree with their
 * contents. The head of a file can be had without its data, so a caller can stream a long body
 * after it, while makeWave and makeVoc put whole files together from the same parts. The VOC block
 * functions only fill in a type and a body; encodeVocBlock later adds the length. Overrides in the
 * layouts and blocks change the stated value and never the bytes that are written.
 */
#include "tools/containers.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "formats/bytes.h"
#include "formats/voc.h"
#include "formats/wave.h"

namespace tools {

namespace {

using formats::VocBlockType;

constexpr std::uint16_t kTagPcm = formats::kWaveFormatPcm;

std::uint8_t typeByte(VocBlockType type) {
    return static_cast<std::uint8_t>(type);
}

// Appends by resize and copy: g++ 12 warns falsely about vector::insert of a range into an
// empty vector at -O2.
void appendBytes(Bytes& out, std::span<const std::uint8_t> bytes) {
    // The data pointer of an empty span may be null, which memcpy must not be given even for 0
    // bytes. The span must not point into out, because the resize can move its storage.
    if (bytes.empty()) {
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + bytes.size());
    std::memcpy(out.data() + at, bytes.data(), bytes.size());
}

void appendBytes(Bytes& out, std::string_view text) {
    const std::size_t at = out.size();
    out.resize(at + text.size());
    std::memcpy(out.data() + at, text.data(), text.size());
}

void appendTag(Bytes& out, const formats::FourCc& tag) {
    appendBytes(out, tag);
}

// The store function writes at an offset in bytes that exist already, so the room is made first.
void appendLe16(Bytes& out, std::uint16_t value) {
    const std::size_t at = out.size();
    out.resize(at + 2);
    formats::storeLe16(out, at, value);
}

void appendLe32(Bytes& out, std::uint32_t value) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    formats::storeLe32(out, at, value);
}

void appendChunk(Bytes& out, const formats::FourCc& tag, const Bytes& contents) {
    appendTag(out, tag);
    // The stated size leaves out the pad byte, which only brings the next chunk to an even offset.
    appendLe32(out, static_cast<std::uint32_t>(contents.size()));
    appendBytes(out, contents);
    if (contents.size() % 2 != 0) {
        out.push_back(0);
    }
}

// A size too large for its field becomes 0xFFFFFFFF, where a plain cast would wrap round to a
// small number.
std::uint32_t clamp32(std::uint64_t value) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFFu));
}

}  // namespace

// Ends with the size field of the data chunk. The caller then appends exactly dataBytes bytes, and
// a pad byte if that number is odd, because the RIFF size already counts it.
Bytes waveFileHead(const WaveFileLayout& layout, std::uint64_t dataBytes) {
    // A nonzero value in the layout is used as it is. Otherwise the sample width is rounded up to
    // whole bytes: 4-bit stereo gives 2 * ((4 + 7) / 8) = 2.
    const std::uint16_t blockAlign =
        layout.blockAlign != 0
            ? layout.blockAlign
            : static_cast<std::uint16_t>(layout.channels * ((layout.bitsPerSample + 7u) / 8u));
    Bytes format;
    appendLe16(format, layout.formatTag);
    appendLe16(format, layout.channels);
    appendLe32(format, layout.rate);
    // Multiplied in 64 bits so that a high rate does not overflow, and divided last so that 4-bit
    // samples count: 8000 * 1 * 4 / 8 = 4000.
    appendLe32(format, static_cast<std::uint32_t>(std::uint64_t{layout.rate} * layout.channels *
                                                  layout.bitsPerSample / 8));
    appendLe16(format, blockAlign);
    appendLe16(format, layout.bitsPerSample);
    // PCM may leave out the extra size field, but extra bytes need it in front of them to be
    // found.
    if (layout.formatTag != kTagPcm || layout.extraSizeField || !layout.extraFormatBytes.empty()) {
        appendLe16(format, static_cast<std::uint16_t>(layout.extraFormatBytes.size()));
        appendBytes(format, layout.extraFormatBytes);
    }

    Bytes chunks;
    appendChunk(chunks, formats::kFmtTag, format);
    for (const ExtraChunk& chunk : layout.chunksBeforeData) {
        appendChunk(chunks, chunk.tag, chunk.contents);
    }

    // Uses the real byte count even when another data size is claimed. Five bytes after a plain
    // 16-byte fmt chunk give 4 + 24 + 8 + 5 + 1 = 42.
    const std::uint64_t riffSize = formats::kWaveTag.size() + chunks.size() +
                                   formats::kChunkHeaderSize + dataBytes + (dataBytes & 1u);
    Bytes head;
    appendTag(head, formats::kRiffTag);
    appendLe32(head, clamp32(riffSize));
    appendTag(head, formats::kWaveTag);
    appendBytes(head, chunks);
    appendTag(head, formats::kDataTag);
    appendLe32(head, layout.claimedDataSize ? *layout.claimedDataSize : clamp32(dataBytes));
    return head;
}

Bytes makeWave(const WaveFileLayout& layout, const Bytes& data) {
    Bytes file = waveFileHead(layout, data.size());
    appendBytes(file, data);
    // Goes by the bytes present and not by claimedDataSize, in step with the RIFF size.
    if (data.size() % 2 != 0) {
        file.push_back(0);
    }
    return file;
}

ExtraChunk factChunk(std::uint32_t frames) {
    ExtraChunk chunk{{'f', 'a', 'c', 't'}, {}};
    appendLe32(chunk.contents, frames);
    return chunk;
}

ExtraChunk listChunk() {
    // "INFO", then an ISFT entry of 7 bytes: the chunk has 19 bytes and takes a pad byte.
    ExtraChunk chunk{{'L', 'I', 'S', 'T'}, {}};
    appendTag(chunk.contents, {'I', 'N', 'F', 'O'});
    appendTag(chunk.contents, {'I', 'S', 'F', 'T'});
    const std::string software = "songen";
    // Seven bytes: the text and the zero pushed after it. The entry gets no pad byte of its own;
    // appendChunk pads the chunk as a whole.
    appendLe32(chunk.contents, static_cast<std::uint32_t>(software.size() + 1));
    appendBytes(chunk.contents, software);
    chunk.contents.push_back(0);
    return chunk;
}

// Without an override the check is worked out from the version, so changing the version alone
// still gives a header that agrees with itself.
Bytes vocFileHead(const VocFileLayout& layout) {
    formats::VocFileHeader header;
    header.version = layout.version;
    header.versionCheck =
        layout.versionCheck ? *layout.versionCheck : formats::vocVersionCheckFor(layout.version);
    const auto bytes = formats::encodeVocFileHeader(header);
    return Bytes(bytes.begin(), bytes.end());
}

Bytes vocBlockHead(VocBlockType type, std::uint32_t length) {
    Bytes head{typeByte(type), 0, 0, 0};
    formats::storeLe24(head, 1, length);
    return head;
}

Bytes encodeVocBlock(const VocBlock& block) {
    Bytes out;
    // A Terminator is a single byte without a length field, so a length override has no effect on
    // it. A body is still appended and simply follows the byte.
    if (block.type == typeByte(VocBlockType::Terminator)) {
        out.push_back(block.type);
    } else {
        // The override changes the field alone and the body is written in full, so a block can
        // claim more or less than it holds. The field has three bytes and can state at most
        // 16777215.
        const auto length = block.lengthOverride ? *block.lengthOverride
                                                 : static_cast<std::uint32_t>(block.body.size());
        out = {block.type, 0, 0, 0};
        formats::storeLe24(out, 1, length);
    }
    appendBytes(out, block.body);
    return out;
}

Bytes makeVoc(const std::vector<VocBlock>& blocks, const VocFileLayout& layout) {
    Bytes file = vocFileHead(layout);
    for (const VocBlock& block : blocks) {
        const Bytes bytes = encodeVocBlock(block);
        appendBytes(file, bytes);
    }
    // Added after the last block even if the list has a Terminator of its own.
    if (layout.terminator) {
        file.push_back(typeByte(VocBlockType::Terminator));
    }
    return file;
}

VocBlock soundDataBlock(std::uint8_t timeConstant, const Bytes& samples, std::uint8_t packMethod) {
    VocBlock block{typeByte(VocBlockType::SoundData), {timeConstant, packMethod}, {}};
    appendBytes(block.body, samples);
    return block;
}

// The body is samples alone; the rate and the format are those of the sound block before it.
VocBlock soundContinueBlock(const Bytes& samples) {
    return VocBlock{typeByte(VocBlockType::SoundContinue), samples, {}};
}

VocBlock silenceBlock(std::uint16_t silenceLength, std::uint8_t timeConstant) {
    VocBlock block{typeByte(VocBlockType::Silence), {}, {}};
    appendLe16(block.body, silenceLength);
    block.body.push_back(timeConstant);
    return block;
}

VocBlock markerBlock(std::uint16_t value) {
    VocBlock block{typeByte(VocBlockType::Marker), {}, {}};
    appendLe16(block.body, value);
    return block;
}

VocBlock textBlock(const std::string& text) {
    return VocBlock{typeByte(VocBlockType::Text), Bytes(text.begin(), text.end()), {}};
}

VocBlock repeatStartBlock(std::uint16_t repeatCount) {
    VocBlock block{typeByte(VocBlockType::RepeatStart), {}, {}};
    appendLe16(block.body, repeatCount);
    return block;
}

VocBlock repeatEndBlock() {
    return VocBlock{typeByte(VocBlockType::RepeatEnd), {}, {}};
}

// The pack method is written before the mode, although the parameters come the other way round.
VocBlock extendedBlock(std::uint16_t timeConstant, std::uint8_t mode, std::uint8_t packMethod) {
    VocBlock block{typeByte(VocBlockType::Extended), {}, {}};
    appendLe16(block.body, timeConstant);
    block.body.push_back(packMethod);
    block.body.push_back(mode);
    return block;
}

// The fixed part is 4 + 1 + 1 + 2 + 4 = 12 bytes, which the block length counts along with the
// samples.
VocBlock newSoundDataBlock(std::uint32_t sampleRate, std::uint8_t sampleBits,
                           std::uint8_t channelCount, std::uint16_t codec, const Bytes& samples) {
    VocBlock block{typeByte(VocBlockType::NewSoundData), {}, {}};
    appendLe32(block.body, sampleRate);
    block.body.push_back(sampleBits);
    block.body.push_back(channelCount);
    appendLe16(block.body, codec);
    appendLe32(block.body, 0);  // reserved
    appendBytes(block.body, samples);
    return block;
}

VocBlock rawBlock(VocBlockType type, const Bytes& body) {
    return VocBlock{typeByte(type), body, {}};
}

// Takes the type as a plain number, for blocks such as 0x42 that have no name in the enum.
VocBlock rawBlock(std::uint8_t type, const Bytes& body) {
    return VocBlock{type, body, {}};
}

}  // namespace tools
