/*
 * Reads RIFF chunks and WAVE format fields out of byte spans, and builds the header of a PCM file.
 * A caller walks chunks by passing an offset to chunkAt and the chunk it returns to
 * nextChunkOffset, until chunkAt yields nothing. The contents of a format chunk can go to
 * decodeWaveFormat, which shares its field offsets with encodeWaveHeader. Sizes claimed by the
 * input are checked against the bytes present before contents are handed out.
 */
#include "formats/wave.h"

#include <algorithm>

#include "formats/bytes.h"

namespace formats {

namespace {

// Offsets of the fields inside the contents of a format chunk.
constexpr std::size_t kFormatTagOffset = 0;
constexpr std::size_t kChannelsOffset = 2;
constexpr std::size_t kSamplesPerSecOffset = 4;
constexpr std::size_t kAvgBytesPerSecOffset = 8;
constexpr std::size_t kBlockAlignOffset = 12;
constexpr std::size_t kBitsPerSampleOffset = 14;
constexpr std::size_t kExtraSizeOffset = 16;

// Offsets in the 46-byte header.
constexpr std::size_t kRiffSizeOffset = 4;
constexpr std::size_t kFormTypeOffset = 8;
constexpr std::size_t kFmtTagOffset = 12;
constexpr std::size_t kFmtSizeOffset = 16;
constexpr std::size_t kFmtContentsOffset = 20;
// The format contents start at 20 and end with the two-byte extra size at offset 16, so 20 + 18 =
// 38.
constexpr std::size_t kDataTagOffset = 38;
constexpr std::size_t kDataSizeOffset = 42;

// A field is taken only when all of its bytes are present; a shorter chunk leaves it 0.
std::uint16_t field16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return bytes.size() >= offset + 2 ? loadLe16(bytes, offset) : 0;
}
std::uint32_t field32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return bytes.size() >= offset + 4 ? loadLe32(bytes, offset) : 0;
}

}  // namespace

// Does no bounds check: four bytes must be present at `offset`. tagAt is the variant that tests
// this first.
FourCc loadTag(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return FourCc{bytes[offset], bytes[offset + 1], bytes[offset + 2], bytes[offset + 3]};
}

void storeTag(std::span<std::uint8_t> bytes, std::size_t offset, const FourCc& tag) {
    for (std::size_t i = 0; i < tag.size(); ++i) {
        bytes[offset + i] = tag[i];
    }
}

WaveFormat decodeWaveFormat(std::span<const std::uint8_t> contents) {
    WaveFormat format;
    format.formatTag = field16(contents, kFormatTagOffset);
    format.channels = field16(contents, kChannelsOffset);
    format.samplesPerSec = field32(contents, kSamplesPerSecOffset);
    format.avgBytesPerSec = field32(contents, kAvgBytesPerSecOffset);
    format.blockAlign = field16(contents, kBlockAlignOffset);
    format.bitsPerSample = field16(contents, kBitsPerSampleOffset);
    // A format chunk of 16 bytes ends before this field, which then reads as 0.
    format.extraSize = field16(contents, kExtraSizeOffset);
    return format;
}

RiffChunkHeader decodeChunkHeader(std::span<const std::uint8_t, kChunkHeaderSize> bytes) {
    RiffChunkHeader header;
    header.tag = loadTag(bytes, 0);
    header.size = loadLe32(bytes, 4);
    return header;
}

std::optional<ChunkInBytes> chunkAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // The offset is compared first, because the unsigned subtraction would wrap for an offset past
    // the end.
    if (offset > bytes.size() || bytes.size() - offset < kChunkHeaderSize) {
        return std::nullopt;
    }
    ChunkInBytes chunk;
    chunk.header = decodeChunkHeader(bytes.subspan(offset).first<kChunkHeaderSize>());
    chunk.contentsOffset = offset + kChunkHeaderSize;
    const std::size_t held = bytes.size() - chunk.contentsOffset;
    // Contents are clipped to what the buffer holds, while the header keeps the claimed size. A
    // chunk claiming 100 bytes with 12 left yields 12 bytes of contents and a header size of 100.
    chunk.contents =
        bytes.subspan(chunk.contentsOffset, std::min<std::uint64_t>(chunk.header.size, held));
    return chunk;
}

std::size_t nextChunkOffset(std::span<const std::uint8_t> bytes, const ChunkInBytes& chunk) {
    const std::uint64_t next = chunk.contentsOffset + chunk.header.distanceToNext();
    // A chunk reaching past the end leads to bytes.size(), where chunkAt finds no room for a
    // header and the walk stops.
    return next < bytes.size() ? static_cast<std::size_t>(next) : bytes.size();
}

bool tagAt(std::span<const std::uint8_t> bytes, std::size_t offset, const FourCc& tag) {
    if (offset > bytes.size() || bytes.size() - offset < tag.size()) {
        return false;
    }
    for (std::size_t i = 0; i < tag.size(); ++i) {
        if (bytes[offset + i] != tag[i]) {
            return false;
        }
    }
    return true;
}

std::array<std::uint8_t, kWaveHeaderSize> encodeWaveHeader(const PcmWaveHeader& header) {
    std::array<std::uint8_t, kWaveHeaderSize> bytes{};
    // Whole bytes only: 16 bits give 2, while 12 bits would give 1.
    const std::uint32_t bytesPerSample = header.bitsPerSample / 8u;

    storeTag(bytes, 0, kRiffTag);
    // The field has 32 bits, so the data size must leave room for the header bytes counted with
    // it.
    storeLe32(bytes, kRiffSizeOffset, static_cast<std::uint32_t>(pcmWaveRiffSize(header.dataSize)));
    storeTag(bytes, kFormTypeOffset, kWaveTag);
    storeTag(bytes, kFmtTagOffset, kFmtTag);
    storeLe32(bytes, kFmtSizeOffset, kWaveFormatWithExtraSize);

    std::span<std::uint8_t> contents = std::span<std::uint8_t>(bytes).subspan(kFmtContentsOffset);
    storeLe16(contents, kFormatTagOffset, kWaveFormatPcm);
    storeLe16(contents, kChannelsOffset, header.channels);
    storeLe32(contents, kSamplesPerSecOffset, header.sampleRate);
    // For 16-bit stereo at 44,100 Hz this is 2 * 44,100 * 2 = 176,400, and the block alignment
    // below is 4.
    storeLe32(contents, kAvgBytesPerSecOffset,
              header.channels * header.sampleRate * bytesPerSample);
    storeLe16(contents, kBlockAlignOffset,
              static_cast<std::uint16_t>(header.channels * bytesPerSample));
    storeLe16(contents, kBitsPerSampleOffset, header.bitsPerSample);
    // No extension bytes follow, which lets the data tag come directly after this field.
    storeLe16(contents, kExtraSizeOffset, 0);

    storeTag(bytes, kDataTagOffset, kDataTag);
    storeLe32(bytes, kDataSizeOffset, header.dataSize);
    return bytes;
}

}  // namespace formats
