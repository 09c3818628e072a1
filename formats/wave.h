#pragma once
// The RIFF WAVE layout: the format chunk record, chunk headers, and the 46-byte header
// that the VOC-to-WAVE converter writes. Pure functions over byte buffers, no I/O.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace formats {

inline constexpr std::size_t kRiffPreambleSize = 12;  // "RIFF", riffSize, "WAVE"
inline constexpr std::size_t kChunkHeaderSize = 8;    // tag, size
inline constexpr std::size_t kWaveFormatFieldsSize = 16;
inline constexpr std::size_t kWaveHeaderSize = 46;
inline constexpr std::uint16_t kWaveFormatPcm = 1;
inline constexpr std::uint16_t kWaveFormatAlaw = 6;
inline constexpr std::uint16_t kWaveFormatMulaw = 7;
inline constexpr std::uint16_t kWaveFormatAdpcm = 0x0200;

using FourCc = std::array<std::uint8_t, 4>;
inline constexpr FourCc kRiffTag{'R', 'I', 'F', 'F'};
inline constexpr FourCc kWaveTag{'W', 'A', 'V', 'E'};
inline constexpr FourCc kFmtTag{'f', 'm', 't', ' '};
inline constexpr FourCc kDataTag{'d', 'a', 't', 'a'};

/// The four bytes at `offset` as a tag.
FourCc loadTag(std::span<const std::uint8_t> bytes, std::size_t offset);
/// Stores `tag` in the four bytes at `offset`.
void storeTag(std::span<std::uint8_t> bytes, std::size_t offset, const FourCc& tag);

/// The data sizes that writers to a pipe leave in a data chunk whose length they cannot know:
/// the largest u32, and the largest multiple of 4096 below 2 GiB.
inline constexpr std::uint32_t kPipeDataSizeUnknown = 0xFFFFFFFF;
inline constexpr std::uint32_t kPipeDataSizeLargest = 0x7FFFF000;
constexpr bool isPipeDataSize(std::uint32_t size) {
    return size == kPipeDataSizeUnknown || size == kPipeDataSizeLargest;
}

/// The fields of a WAVE format chunk, in file order.
struct WaveFormat {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t extraSize = 0;
};

/// Decodes the contents of a format chunk. Fields that lie past the end of `contents` are 0;
/// `extraSize` is taken only when the contents hold 18 bytes or more.
WaveFormat decodeWaveFormat(std::span<const std::uint8_t> contents);

/// A RIFF chunk header: its tag, the size of its contents, and the pad byte that follows
/// contents of odd size.
struct RiffChunkHeader {
    FourCc tag{};
    std::uint32_t size = 0;
    /// Bytes from the end of this 8-byte header to the start of the next chunk header.
    std::uint64_t distanceToNext() const { return std::uint64_t{size} + (size & 1u); }
};

/// Decodes the 8 bytes of a chunk header.
RiffChunkHeader decodeChunkHeader(std::span<const std::uint8_t, kChunkHeaderSize> bytes);

/// A chunk of a run of chunks held in memory.
struct ChunkInBytes {
    RiffChunkHeader header;
    /// Where its contents begin in the bytes walked.
    std::size_t contentsOffset = 0;
    /// Its contents, cut at the end of the bytes when the header claims more.
    std::span<const std::uint8_t> contents;
    /// Whether the bytes hold all the contents the header claims.
    bool whole() const { return contents.size() == header.size; }
};

/// The chunk whose header begins at `offset` of `bytes`, or nothing when fewer than 8 bytes
/// are left there.
std::optional<ChunkInBytes> chunkAt(std::span<const std::uint8_t> bytes, std::size_t offset);

/// Where the chunk after `chunk` begins: past its contents and the pad byte of odd contents,
/// and at most at the end of `bytes` (a missing last pad byte ends the walk there too).
std::size_t nextChunkOffset(std::span<const std::uint8_t> bytes, const ChunkInBytes& chunk);

/// Whether the four bytes at `offset` equal `tag`, byte for byte.
bool tagAt(std::span<const std::uint8_t> bytes, std::size_t offset, const FourCc& tag);

/// Bytes of a format chunk's fields with `extraSize`: the size of the format chunk of the
/// 46-byte header, and the most a reader needs of the format chunk of PCM data.
inline constexpr std::size_t kWaveFormatWithExtraSize = kWaveFormatFieldsSize + 2;

/// The largest RIFF size a u32 can count.
inline constexpr std::uint64_t kLargestRiffSize = 0xFFFFFFFF;

/// What the 46-byte PCM header states.
struct PcmWaveHeader {
    std::uint16_t channels = 1;
    /// Samples per second of one channel.
    std::uint32_t sampleRate = 0;
    /// 8 or 16.
    std::uint16_t bitsPerSample = 8;
    /// Bytes of sample data, without the pad byte that follows data of odd length.
    std::uint32_t dataSize = 0;
};

/// The RIFF size of a 46-byte header over `dataSize` bytes: the header's 38 bytes after the
/// size field, the data and the pad byte after odd data. Formed in 64 bits, so that a caller
/// can test it against `kLargestRiffSize` before the data are written.
constexpr std::uint64_t pcmWaveRiffSize(std::uint64_t dataSize) {
    constexpr std::uint64_t headerBytesAfterSize = kWaveHeaderSize - kChunkHeaderSize;
    return headerBytesAfterSize + dataSize + (dataSize & 1u);
}

/// Builds the 46-byte PCM header: an 18-byte format chunk followed by the data chunk header.
/// The byte rate and block alignment follow from the channels, the rate and the bits.
std::array<std::uint8_t, kWaveHeaderSize> encodeWaveHeader(const PcmWaveHeader& header);

}  // namespace formats
