#pragma once
// Reads the chunk structure of a RIFF WAVE file from a forward byte source: the chunks up to
// the data (as sonblok walks them: the first format chunk counts, the data chunk ends the
// walk), the format resolved to a sample coding, and where the samples are and how many.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codecs/ms_adpcm.h"
#include "formats/wave.h"
#include "sonconv/io/byte_source.h"
#include "sonconv/report/problems.h"
#include "sonconv/stream.h"

namespace sonconv {

/// The ADPCM codings of WAVE files, decoded into 16-bit samples.
enum class WaveAdpcm : std::uint8_t {
    None,
    Ima,        // format tag 0x0011: blocks of `blockAlign` bytes
    Microsoft,  // format tag 0x0002: blocks of `blockAlign` bytes
    Adpcm4,     // format tag 0x0200: a stream of bytes, the decoder's state running on
};

/// What an ADPCM format chunk says beside the common fields.
struct WaveAdpcmFormat {
    WaveAdpcm kind = WaveAdpcm::None;
    /// Frames of a whole block: the format chunk's samples per block where that lies between
    /// 1 and what a block holds, else what a block holds.
    std::uint32_t framesPerBlock = 0;
    /// Microsoft ADPCM: the coefficient pairs of the format chunk.
    std::vector<codecs::MsCoefficients> coefficients;
};

/// The format chunk as read and what it resolves to.
struct WaveFormatInfo {
    formats::WaveFormat fields;
    /// The size of the format chunk's contents.
    std::uint32_t chunkSize = 0;
    bool extensible = false;
    /// Bits of each sample that carry the signal: the EXTENSIBLE valid bits when given (and
    /// not 0), else `bitsPerSample`.
    std::uint16_t validBits = 0;
    std::uint32_t channelMask = 0;
    /// EXTENSIBLE: the format tag its sub-format GUID stands for; empty for a GUID not built
    /// on the base GUID.
    std::optional<std::uint16_t> subFormat;
    /// The format tag that decides the coding: `formatTag`, or the sub-format's.
    std::uint16_t effectiveTag = 0;
    /// The coding of the samples; empty when they cannot be read, with the reason in
    /// `problem` ("format 0x0055 (PCM, float, ... are read)").
    std::optional<SampleCoding> coding;
    std::string problem;
    /// For an ADPCM coding: how it is decoded; `coding` is then 16-bit PCM, what the decoder
    /// gives.
    WaveAdpcmFormat adpcm;
};

/// Bytes of a format chunk that are read: the common fields, the samples per block and up to
/// 256 coefficient pairs of Microsoft ADPCM.
inline constexpr std::size_t kWaveFormatBytesRead = 22 + 4 * 256;

/// Frames that `dataBytes` bytes of data hold in `format`, whose coding must be set: whole
/// frames of PCM, float or G.711, and the frames each block or byte of an ADPCM decodes to.
std::uint64_t waveFramesIn(const WaveFormatInfo& format, std::uint64_t dataBytes);

/// Resolves the contents of a format chunk. PCM of 1 to 32 bits (in whole bytes, valid bits
/// from the top), float of 32 and 64 bits, A-law and mu-law of 8 bits, and EXTENSIBLE with
/// those sub-formats are read; so are 1 to 255 channels and any rate above 0. The 4-bit IMA
/// ADPCM (any number of channels), Microsoft ADPCM and the ADPCM of tag 0x0200 (1 or 2
/// channels) are read too.
WaveFormatInfo resolveWaveFormat(std::span<const std::uint8_t> contents);

struct WaveChunk {
    /// Offset of the chunk header from the start of the file.
    std::uint64_t offset = 0;
    formats::FourCc tag{};
    std::uint32_t size = 0;
};

struct WaveLayout {
    /// "RIFF" and "WAVE" where they belong.
    bool riffWave = false;
    std::uint32_t riffSize = 0;
    /// The chunks in file order: those before the data, the data chunk, and those after it
    /// once `listChunksAfterData` has run.
    std::vector<WaveChunk> chunks;
    bool formatSeen = false;
    WaveFormatInfo format;
    bool dataSeen = false;
    /// Offset of the first sample byte.
    std::uint64_t dataOffset = 0;
    std::uint32_t dataSizeField = 0;
    /// The samples run to the end of the file: a size of 0xFFFFFFFF or 0x7FFFF000 (what
    /// writers to a pipe leave), or a claim past the end of the file.
    bool dataToEnd = false;
    /// The number of sample bytes when `dataToEnd` is false.
    std::uint64_t dataBytes = 0;
};

class WaveStructureReader;

/// Walks `source` from its start to the first sample byte and leaves it there. A file that is
/// not RIFF WAVE, or has no data chunk, gives `riffWave` or `dataSeen` false. With a
/// `structure` reader, the chunks before the data that carry cue points, labels, a comment or
/// loops are read into it on the way. Warnings about the chunks go to `warnings`.
WaveLayout readWaveLayout(ByteSource& source, WarningSink& warnings,
                          WaveStructureReader* structure = nullptr);

/// What the walk over the chunks after the data does with each: given the chunk's header,
/// with the source at its first content byte, it returns the number of content bytes it read.
using ChunkVisitor =
    std::function<std::uint64_t(const WaveChunk& chunk, const formats::RiffChunkHeader& header)>;

/// For an input that can seek, with a data chunk of known size: passes over the samples and
/// hands each chunk after them (at most `maximumChunks`) to `visit`, leaving the source where
/// the walk ended. False, having read nothing, for an input that cannot seek or samples that
/// run to the end.
bool walkChunksAfterData(ByteSource& source, const WaveLayout& layout, std::size_t maximumChunks,
                         const ChunkVisitor& visit);

/// For an input that can seek, passes over the samples and adds the chunks after them (at
/// most `maximumChunks`) to `layout.chunks`; the source is left at the end. Does nothing for
/// an input that cannot seek.
void listChunksAfterData(ByteSource& source, WaveLayout& layout, std::size_t maximumChunks = 4096);

}  // namespace sonconv
