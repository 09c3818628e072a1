/*
 * Walks the chunks of a WAVE file and turns its format chunk into a description the players can
 * use. The walk runs from the RIFF preamble to the data chunk, resolves the first format chunk on
 * the way, may pass other chunks to a structure reader, and leaves the source at the first sample
 * byte. Resolving a format yields either a coding or a text naming the problem, so callers test
 * the coding before using the rest. Where the stated data size cannot be believed, the layout is
 * marked to run to the end of the file. Chunks behind the data can be visited in a separate walk
 * on a seekable source.
 */
#include "sonconv/read/wave_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "codecs/ima_adpcm.h"
#include "formats/bytes.h"
#include "formats/wave.h"
#include "formats/wave_extensible.h"
#include "sonconv/read/metadata_input.h"

namespace sonconv {

namespace {

// Sizes that writers to a pipe leave in the data chunk, unable to go back and fill them in.
// Chunks recorded before the data; a file of a million empty chunks stays cheap.
constexpr std::size_t kMaximumChunksBeforeData = 4096;

// A 16-bit tag prints as at most four digits, so the text takes 7 bytes with its terminator and
// fits the buffer.
std::string hexTag(std::uint16_t tag) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", tag);
    return text;
}

// Chooses by the bytes a sample occupies, rounding the bits up: 12 bits give (12 + 7) / 8 = 2
// bytes and so Signed16, and 20 bits give 3. Widths of 0 or above 32 bits fall to the default.
std::optional<SampleCoding> pcmCoding(std::uint16_t bits) {
    switch ((bits + 7) / 8) {
        case 1:
            return SampleCoding::Unsigned8;
        case 2:
            return SampleCoding::Signed16;
        case 3:
            return SampleCoding::Signed24;
        case 4:
            return SampleCoding::Signed32;
        default:
            return std::nullopt;
    }
}

constexpr std::uint16_t kWaveFormatMsAdpcm = 0x0002;
constexpr std::uint16_t kWaveFormatImaAdpcm = 0x0011;
// Offsets in an ADPCM format chunk, after the extra size.
constexpr std::size_t kSamplesPerBlockOffset = 18;
constexpr std::size_t kCoefficientCountOffset = 20;
constexpr std::size_t kCoefficientsOffset = 22;
constexpr std::size_t kMostCoefficients = 256;

// Frames of a whole block: what it holds, or fewer when the format chunk says so.
std::uint32_t framesPerBlock(std::span<const std::uint8_t> contents, std::size_t holds) {
    if (contents.size() >= kSamplesPerBlockOffset + 2) {
        const std::uint16_t stated = formats::loadLe16(contents, kSamplesPerBlockOffset);
        // A stated count can only lower the figure. If a block holds 505 frames, a stated 500 is
        // taken, while 0 or 600 is ignored and 505 stays.
        if (stated >= 1 && stated <= holds) {
            return stated;
        }
    }
    return static_cast<std::uint32_t>(holds);
}

// The coefficient pairs of a Microsoft ADPCM format chunk: those it lists and holds, or the
// standard seven when the chunk ends before their count.
std::vector<codecs::MsCoefficients> msCoefficients(std::span<const std::uint8_t> contents) {
    if (contents.size() < kCoefficientCountOffset + 2) {
        return {std::begin(codecs::kMsStandardCoefficients),
                std::end(codecs::kMsStandardCoefficients)};
    }
    // The size check above guarantees at least 22 bytes, so the subtraction cannot wrap. A 50-byte
    // chunk has room for (50 - 22) / 4 = 7 pairs, and a stated count of 10 is then cut to 7, which
    // keeps the loads below within the contents.
    const std::size_t present = (contents.size() - kCoefficientsOffset) / 4;
    const std::size_t count = std::min<std::size_t>(
        {formats::loadLe16(contents, kCoefficientCountOffset), present, kMostCoefficients});
    std::vector<codecs::MsCoefficients> pairs;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kCoefficientsOffset + 4 * i;
        pairs.push_back({static_cast<std::int16_t>(formats::loadLe16(contents, at)),
                         static_cast<std::int16_t>(formats::loadLe16(contents, at + 2))});
    }
    // The list is empty when the chunk states a count of 0 or holds no whole pair; resolveAdpcm
    // turns that into a problem.
    return pairs;
}

// The checks of an ADPCM format: 4 bits, and a block that holds its headers.
void resolveAdpcm(WaveFormatInfo& info, std::span<const std::uint8_t> contents, WaveAdpcm kind) {
    const formats::WaveFormat& f = info.fields;
    const char* name = kind == WaveAdpcm::Ima         ? "IMA ADPCM"
                       : kind == WaveAdpcm::Microsoft ? "Microsoft ADPCM"
                                                      : "ADPCM of format 0x0200";
    if (f.bitsPerSample != 4) {
        info.problem = std::to_string(f.bitsPerSample) + "-bit " + name + " (4 bits are read)";
        return;
    }
    if (kind != WaveAdpcm::Ima && f.channels > 2) {
        info.problem =
            std::string(name) + " of " + std::to_string(f.channels) + " channels (1 or 2 are read)";
        return;
    }
    // The kind is set before the remaining checks, so a format that fails below keeps its kind but
    // has no coding. Test the coding, not the kind, to learn whether the format can be read.
    info.adpcm.kind = kind;
    if (kind == WaveAdpcm::Microsoft) {
        info.adpcm.coefficients = msCoefficients(contents);
        if (info.adpcm.coefficients.empty()) {
            info.problem = "Microsoft ADPCM without coefficients";
            return;
        }
    }
    // The 0x0200 coding has no blocks, so it gets no frame count and its block size is not
    // checked.
    if (kind != WaveAdpcm::Adpcm4) {
        const std::size_t holds = kind == WaveAdpcm::Ima
                                      ? codecs::imaBlockFrames(f.blockAlign, f.channels)
                                      : codecs::msBlockFrames(f.blockAlign, f.channels);
        if (holds == 0) {
            info.problem = std::string(name) + " in blocks of " + std::to_string(f.blockAlign) +
                           " bytes, too small for " + std::to_string(f.channels) + " channels";
            return;
        }
        info.adpcm.framesPerBlock = framesPerBlock(contents, holds);
    }
    // This is the coding of the samples after decoding. Setting it last marks the format as
    // readable.
    info.coding = SampleCoding::Signed16;
}

}  // namespace

// Turns a number of data bytes into frames for a resolved format. The plain codings need `coding`
// to be set unless there are no channels, and the block codings need a block size other than 0,
// because it is a divisor.
std::uint64_t waveFramesIn(const WaveFormatInfo& format, std::uint64_t dataBytes) {
    const unsigned channels = format.fields.channels;
    const std::uint64_t block = format.fields.blockAlign;
    switch (format.adpcm.kind) {
        case WaveAdpcm::None:
            // The division drops a partial last frame: 1002 bytes of 16-bit stereo are 1002 / (2 *
            // 2) = 250 frames.
            return channels == 0 ? 0 : dataBytes / (bytesPerSample(*format.coding) * channels);
        case WaveAdpcm::Adpcm4:
            // A byte holds two 4-bit samples, which are one stereo frame or two mono frames.
            return channels == 2 ? dataBytes : 2 * dataBytes;
        case WaveAdpcm::Ima:
        case WaveAdpcm::Microsoft:
            break;
    }
    const std::size_t rest = static_cast<std::size_t>(dataBytes % block);
    const std::size_t restFrames = format.adpcm.kind == WaveAdpcm::Ima
                                       ? codecs::imaBlockFrames(rest, channels)
                                       : codecs::msBlockFrames(rest, channels);
    // Whole blocks count in full and the cut last block adds what it can hold. With 256-byte
    // blocks of 505 frames, 600 bytes are two blocks, or 1010 frames, plus the frames of the other
    // 88 bytes. The minimum matters when the format chunk states fewer frames than a block has
    // room for.
    return dataBytes / block * format.adpcm.framesPerBlock +
           std::min<std::uint64_t>(restFrames, format.adpcm.framesPerBlock);
}

namespace {

// The fields an EXTENSIBLE format chunk adds; false, with the problem set, when they cannot be
// read.
bool resolveExtensible(WaveFormatInfo& info, std::span<const std::uint8_t> contents) {
    // Set before the size check, so the format is still known as EXTENSIBLE when its chunk proves
    // too short.
    info.extensible = true;
    if (contents.size() < formats::kExtensibleFormatSize) {
        info.problem = "an EXTENSIBLE format chunk of " + std::to_string(contents.size()) +
                       " bytes (it needs 40)";
        return false;
    }
    // A value of 0 states nothing, so the sample size that resolveWaveFormat put in beforehand
    // stays.
    const std::uint16_t valid = formats::loadLe16(contents, formats::kExtensibleValidBitsOffset);
    if (valid != 0) {
        info.validBits = valid;
    }
    info.channelMask = formats::loadLe32(contents, formats::kExtensibleChannelMaskOffset);
    info.subFormat =
        formats::subFormatTag(contents.subspan(formats::kExtensibleSubFormatOffset).first<16>());
    if (!info.subFormat) {
        info.problem = "an EXTENSIBLE sub-format that is not PCM, float, A-law or mu-law";
        return false;
    }
    // From here on the sub-format takes the place of the outer tag, so resolveCoding treats both
    // forms of the chunk alike.
    info.effectiveTag = *info.subFormat;
    return true;
}

// The coding of the effective tag and its bits, or the problem.
void resolveCoding(WaveFormatInfo& info, std::span<const std::uint8_t> contents) {
    const std::uint16_t bits = info.fields.bitsPerSample;
    switch (info.effectiveTag) {
        case formats::kWaveFormatPcm:
            info.coding = bits == 0 ? std::nullopt : pcmCoding(bits);
            if (!info.coding) {
                info.problem = std::to_string(bits) + "-bit PCM (1 to 32 bits are read)";
            }
            break;
        case formats::kWaveFormatIeeeFloat:
            if (bits == 32 || bits == 64) {
                info.coding = bits == 32 ? SampleCoding::Float32 : SampleCoding::Float64;
            } else {
                info.problem = std::to_string(bits) + "-bit float (32 and 64 bits are read)";
            }
            break;
        case formats::kWaveFormatAlaw:
        case formats::kWaveFormatMulaw:
            if (bits == 8) {
                info.coding = info.effectiveTag == formats::kWaveFormatAlaw ? SampleCoding::Alaw
                                                                            : SampleCoding::Mulaw;
            } else {
                info.problem = std::to_string(bits) + "-bit G.711 (8 bits are read)";
            }
            break;
        case kWaveFormatImaAdpcm:
            resolveAdpcm(info, contents, WaveAdpcm::Ima);
            break;
        case kWaveFormatMsAdpcm:
            resolveAdpcm(info, contents, WaveAdpcm::Microsoft);
            break;
        case formats::kWaveFormatAdpcm:
            resolveAdpcm(info, contents, WaveAdpcm::Adpcm4);
            break;
        default:
            info.problem = "format " + hexTag(info.effectiveTag) +
                           " (PCM, float, A-law, mu-law and the ADPCMs 0x0002, 0x0011 and "
                           "0x0200 are read)";
            break;
    }
}

}  // namespace

// Resolves a format chunk in steps that build on each other: fields, EXTENSIBLE additions, channel
// and rate checks, then the coding. A return before the last step leaves `coding` empty and
// `problem` filled.
WaveFormatInfo resolveWaveFormat(std::span<const std::uint8_t> contents) {
    WaveFormatInfo info;
    // This is the number of bytes passed in; readWaveLayout replaces it with the size in the chunk
    // header, which can be larger.
    info.chunkSize = static_cast<std::uint32_t>(contents.size());
    info.fields = formats::decodeWaveFormat(contents);
    info.effectiveTag = info.fields.formatTag;
    // A default that must come before resolveExtensible, which overwrites it when the chunk states
    // valid bits.
    info.validBits = info.fields.bitsPerSample;
    if (info.fields.formatTag == formats::kWaveFormatExtensible &&
        !resolveExtensible(info, contents)) {
        return info;
    }
    // Checked ahead of the coding because block and frame sizes are worked out from the channel
    // count.
    if (info.fields.channels == 0) {
        info.problem = "0 channels";
        return info;
    }
    if (info.fields.samplesPerSec == 0) {
        info.problem = "the rate 0";
        return info;
    }
    resolveCoding(info, contents);
    if (info.adpcm.kind != WaveAdpcm::None) {
        // The samples come out of the decoder as 16-bit, whatever the 4 bits in the file say.
        info.validBits = 16;
    } else if (info.coding) {
        const std::uint16_t width = static_cast<std::uint16_t>(bytesPerSample(*info.coding) * 8);
        // Valid bits of 0 or beyond the sample's width are replaced. 20 valid bits in a 24-bit
        // sample stay, while 24 stated for a 16-bit sample become 16.
        if (info.validBits == 0 || info.validBits > width) {
            info.validBits = std::min<std::uint16_t>(info.fields.bitsPerSample, width);
        }
    }
    return info;
}

namespace {

// The data chunk whose header `header` stood at `offset`: where its samples are and how many.
void takeDataChunk(ByteSource& source, WaveLayout& layout, const formats::RiffChunkHeader& header,
                   std::uint64_t offset, WarningSink& warnings) {
    const auto fileSize = source.size();
    layout.dataSeen = true;
    layout.dataOffset = source.position();
    layout.dataSizeField = header.size;
    layout.dataBytes = header.size;
    // A writer that never came back to fill in the sizes leaves 0s; the samples that follow
    // are the sound, as after the sizes of a pipe.
    const bool riffLeavesNoRoom =
        layout.riffSize == 0 || 8 + std::uint64_t{layout.riffSize} <= layout.dataOffset;
    // The order of these tests matters. The known pipe sizes are accepted without a warning, and
    // testing them first keeps them from being reported as running past the end.
    if (formats::isPipeDataSize(header.size)) {
        layout.dataToEnd = true;
    } else if (header.size == 0 && riffLeavesNoRoom && !source.peek(1).empty()) {
        // The RIFF size leaves out its own first 8 bytes, so a size of 36 with samples at 44
        // leaves no room for data. The peek separates this from a file that is really empty, whose
        // size stays 0.
        layout.dataToEnd = true;
        warnings.warn({Message::WaveDataSizeZero, offset, {}});
    } else if (fileSize && layout.dataOffset + header.size > *fileSize) {
        // With samples at 44, a stated 1000 bytes and a file of 844, the warning gives the size
        // and the 200 bytes that are lacking.
        layout.dataToEnd = true;
        warnings.warn({Message::WaveDataPastEnd,
                       offset,
                       {std::to_string(header.size),
                        std::to_string(layout.dataOffset + header.size - *fileSize)}});
    }
    if (layout.dataToEnd) {
        // Replaces the stated size by what the file holds after the header. For a source of
        // unknown size it becomes 0, so `dataToEnd` must be tested before `dataBytes` is relied
        // on. The minimum keeps the subtraction from wrapping.
        layout.dataBytes = fileSize ? *fileSize - std::min(*fileSize, layout.dataOffset) : 0;
    }
}

}  // namespace

// Failures are not returned as such: `riffWave`, `formatSeen` and `dataSeen` show how far the walk
// came, and the caller asks the source about read errors. Only a layout with `dataSeen` set leaves
// the source at the samples.
WaveLayout readWaveLayout(ByteSource& source, WarningSink& warnings,
                          WaveStructureReader* structure) {
    WaveLayout layout;
    std::array<std::uint8_t, formats::kRiffPreambleSize> preamble{};
    if (source.read(preamble) < preamble.size() ||
        !formats::tagAt(preamble, 0, formats::kRiffTag) ||
        !formats::tagAt(preamble, 8, formats::kWaveTag)) {
        return layout;
    }
    layout.riffWave = true;
    layout.riffSize = formats::loadLe32(preamble, 4);

    const auto fileSize = source.size();
    for (;;) {
        const std::uint64_t offset = source.position();
        std::array<std::uint8_t, formats::kChunkHeaderSize> headerBytes{};
        if (source.read(headerBytes) < headerBytes.size()) {
            return layout;  // no whole chunk header left: no data chunk
        }
        const formats::RiffChunkHeader header = formats::decodeChunkHeader(headerBytes);
        // The data chunk is recorded even when the list is full, so the list can hold one entry
        // more than the limit.
        if (layout.chunks.size() < kMaximumChunksBeforeData || header.tag == formats::kDataTag) {
            layout.chunks.push_back({offset, header.tag, header.size});
        }
        if (header.tag == formats::kDataTag) {
            takeDataChunk(source, layout, header, offset, warnings);
            return layout;
        }
        // Counts the bytes still to pass before the next header. Whatever a branch below reads
        // must be taken off, or the final skip would land inside a later chunk.
        std::uint64_t rest = header.distanceToNext();
        // Only a warning: the walk goes on, and a skip that comes up short ends it.
        if (fileSize && source.position() + header.size > *fileSize) {
            warnings.warn({Message::WaveChunkPastEnd, offset, {std::to_string(offset)}});
        }
        // The first format chunk wins. A later one is handled like any other chunk and may go to
        // the structure reader.
        if (header.tag == formats::kFmtTag && !layout.formatSeen) {
            layout.formatSeen = true;
            std::array<std::uint8_t, kWaveFormatBytesRead> contents{};
            // At most the size of the fixed buffer is read, however large the chunk claims to be;
            // the remainder is skipped.
            const std::size_t wanted = std::min<std::size_t>(header.size, contents.size());
            const std::size_t got = source.read(std::span(contents).first(wanted));
            layout.format = resolveWaveFormat(std::span(contents).first(got));
            layout.format.chunkSize = header.size;
            rest -= got;
        } else if (structure != nullptr) {
            // The returned number of bytes consumed is deducted, so a chunk read in part is still
            // passed completely.
            rest -= takeStructureChunk(source, header, *structure);
            // Taken chunk by chunk, so that a file of many repeated chunks keeps few.
            takeStructureWarnings(*structure, warnings);
        }
        if (source.skip(rest) < rest) {
            return layout;
        }
    }
}

// Returns false when the walk cannot be made: the source cannot seek, there is no data chunk, the
// data runs to the end of the file, or the source is already past the data. True means the walk
// took place, even if it met no chunk.
bool walkChunksAfterData(ByteSource& source, const WaveLayout& layout, std::size_t maximumChunks,
                         const ChunkVisitor& visit) {
    if (!source.canSeek() || !layout.dataSeen || layout.dataToEnd) {
        return false;
    }
    // Chunks start at even distances, so odd data is followed by a pad byte: 1001 bytes at offset
    // 44 end at 1046.
    const std::uint64_t dataEnd = layout.dataOffset + layout.dataBytes + (layout.dataBytes & 1);
    // The skip distance is unsigned and would wrap to a huge number if the source stood beyond the
    // data.
    if (dataEnd < source.position()) {
        return false;
    }
    source.skip(dataEnd - source.position());
    // The limit bounds the work on a file with a great many small chunks.
    for (std::size_t looked = 0; looked < maximumChunks; ++looked) {
        const std::uint64_t offset = source.position();
        std::array<std::uint8_t, formats::kChunkHeaderSize> headerBytes{};
        if (source.read(headerBytes) < headerBytes.size()) {
            break;
        }
        const formats::RiffChunkHeader header = formats::decodeChunkHeader(headerBytes);
        // The visitor may read from the chunk's contents and must return how many bytes it took.
        // The number may not exceed the distance to the next chunk, or the subtraction wraps.
        const std::uint64_t rest =
            header.distanceToNext() - visit({offset, header.tag, header.size}, header);
        if (source.skip(rest) < rest) {
            break;
        }
    }
    return true;
}

// Appends to the list begun by readWaveLayout, with its own limit on top of the chunks already
// there. The visitor reads nothing and so returns 0. When the walk cannot be made, the list stays
// as it was.
void listChunksAfterData(ByteSource& source, WaveLayout& layout, std::size_t maximumChunks) {
    walkChunksAfterData(source, layout, maximumChunks,
                        [&layout](const WaveChunk& chunk, const formats::RiffChunkHeader&) {
                            layout.chunks.push_back(chunk);
                            return std::uint64_t{0};
                        });
}

}  // namespace sonconv
