#include "formats/wave.h"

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
constexpr std::size_t kDataTagOffset = 38;
constexpr std::size_t kDataSizeOffset = 42;

constexpr std::uint32_t kHeaderFormatChunkSize = 18;
// The header's bytes after the "RIFF" tag and the size field itself.
constexpr std::uint32_t kHeaderBytesAfterSize = kWaveHeaderSize - 8;

// A field is taken only when all of its bytes are present; a shorter chunk leaves it 0.
std::uint16_t field16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return bytes.size() >= offset + 2 ? loadLe16(bytes, offset) : 0;
}
std::uint32_t field32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return bytes.size() >= offset + 4 ? loadLe32(bytes, offset) : 0;
}

void storeTag(std::span<std::uint8_t> bytes, std::size_t offset, const FourCc& tag) {
    for (std::size_t i = 0; i < tag.size(); ++i) {
        bytes[offset + i] = tag[i];
    }
}

}  // namespace

WaveFormat decodeWaveFormat(std::span<const std::uint8_t> contents) {
    WaveFormat format;
    format.formatTag = field16(contents, kFormatTagOffset);
    format.channels = field16(contents, kChannelsOffset);
    format.samplesPerSec = field32(contents, kSamplesPerSecOffset);
    format.avgBytesPerSec = field32(contents, kAvgBytesPerSecOffset);
    format.blockAlign = field16(contents, kBlockAlignOffset);
    format.bitsPerSample = field16(contents, kBitsPerSampleOffset);
    format.extraSize = field16(contents, kExtraSizeOffset);
    return format;
}

RiffChunkHeader decodeChunkHeader(std::span<const std::uint8_t, kChunkHeaderSize> bytes) {
    RiffChunkHeader header;
    for (std::size_t i = 0; i < header.tag.size(); ++i) {
        header.tag[i] = bytes[i];
    }
    header.size = loadLe32(bytes, 4);
    return header;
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

std::array<std::uint8_t, kWaveHeaderSize> encodeWaveHeader(const WaveHeaderFields& fields) {
    std::array<std::uint8_t, kWaveHeaderSize> header{};
    // Once a NewSoundData block was converted the walker may have halved targetRate for a
    // stereo block; the data themselves are at requestedRate, so that is the rate to claim.
    const std::uint32_t rate = fields.newSoundDataSeen ? fields.requestedRate : fields.targetRate;
    const std::uint32_t bytesPerSample = fields.sixteenBit ? 2u : 1u;
    const std::uint32_t padByte = fields.dataByteCount & 1u;

    storeTag(header, 0, kRiffTag);
    storeLe32(header, kRiffSizeOffset, fields.dataByteCount + kHeaderBytesAfterSize + padByte);
    storeTag(header, kFormTypeOffset, kWaveTag);
    storeTag(header, kFmtTagOffset, kFmtTag);
    storeLe32(header, kFmtSizeOffset, kHeaderFormatChunkSize);

    std::span<std::uint8_t> contents = std::span<std::uint8_t>(header).subspan(kFmtContentsOffset);
    storeLe16(contents, kFormatTagOffset, kWaveFormatPcm);
    storeLe16(contents, kChannelsOffset, fields.targetChannels);
    storeLe32(contents, kSamplesPerSecOffset, rate);
    storeLe32(contents, kAvgBytesPerSecOffset, fields.targetChannels * rate * bytesPerSample);
    storeLe16(contents, kBlockAlignOffset,
              static_cast<std::uint16_t>(fields.targetChannels * bytesPerSample));
    storeLe16(contents, kBitsPerSampleOffset, static_cast<std::uint16_t>(8 * bytesPerSample));
    storeLe16(contents, kExtraSizeOffset, 0);

    storeTag(header, kDataTagOffset, kDataTag);
    storeLe32(header, kDataSizeOffset, fields.dataByteCount);
    return header;
}

}  // namespace formats
