#include "sonconv/read/wave_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "formats/bytes.h"
#include "formats/wave_extensible.h"
#include "sonconv/read/metadata_input.h"

namespace sonconv {

namespace {

// Sizes that writers to a pipe leave in the data chunk, unable to go back and fill them in.
constexpr std::uint32_t kPipeSizeAll = 0xFFFFFFFF;
constexpr std::uint32_t kPipeSizeLimit = 0x7FFFF000;
// Chunks recorded before the data; a file of a million empty chunks stays cheap.
constexpr std::size_t kMaximumChunksBeforeData = 4096;

std::string hexTag(std::uint16_t tag) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", tag);
    return text;
}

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

}  // namespace

WaveFormatInfo resolveWaveFormat(std::span<const std::uint8_t> contents) {
    WaveFormatInfo info;
    info.chunkSize = static_cast<std::uint32_t>(contents.size());
    info.fields = formats::decodeWaveFormat(contents);
    info.effectiveTag = info.fields.formatTag;
    info.validBits = info.fields.bitsPerSample;

    if (info.fields.formatTag == formats::kWaveFormatExtensible) {
        info.extensible = true;
        if (contents.size() < formats::kExtensibleFormatSize) {
            info.problem = "an EXTENSIBLE format chunk of " + std::to_string(contents.size()) +
                           " bytes (it needs 40)";
            return info;
        }
        const std::uint16_t valid =
            formats::loadLe16(contents, formats::kExtensibleValidBitsOffset);
        if (valid != 0) {
            info.validBits = valid;
        }
        info.channelMask = formats::loadLe32(contents, formats::kExtensibleChannelMaskOffset);
        info.subFormat = formats::subFormatTag(
            contents.subspan(formats::kExtensibleSubFormatOffset).first<16>());
        if (!info.subFormat) {
            info.problem = "an EXTENSIBLE sub-format that is not PCM, float, A-law or mu-law";
            return info;
        }
        info.effectiveTag = *info.subFormat;
    }

    const std::uint16_t bits = info.fields.bitsPerSample;
    if (info.fields.channels == 0) {
        info.problem = "0 channels";
        return info;
    }
    if (info.fields.samplesPerSec == 0) {
        info.problem = "the rate 0";
        return info;
    }
    switch (info.effectiveTag) {
        case formats::kWaveFormatPcm:
            info.coding = bits == 0 ? std::nullopt : pcmCoding(bits);
            if (!info.coding) {
                info.problem = std::to_string(bits) + "-bit PCM (1 to 32 bits are read)";
            }
            break;
        case formats::kWaveFormatIeeeFloat:
            if (bits == 32) {
                info.coding = SampleCoding::Float32;
            } else if (bits == 64) {
                info.coding = SampleCoding::Float64;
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
        default:
            info.problem =
                "format " + hexTag(info.effectiveTag) + " (PCM, float, A-law and mu-law are read)";
            break;
    }
    if (info.coding) {
        const std::uint16_t width = static_cast<std::uint16_t>(bytesPerSample(*info.coding) * 8);
        if (info.validBits == 0 || info.validBits > width) {
            info.validBits = std::min<std::uint16_t>(bits, width);
        }
    }
    return info;
}

WaveLayout readWaveLayout(ByteSource& source, WaveStructureReader* structure) {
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
        if (layout.chunks.size() < kMaximumChunksBeforeData || header.tag == formats::kDataTag) {
            layout.chunks.push_back({offset, header.tag, header.size});
        }
        if (header.tag == formats::kDataTag) {
            layout.dataSeen = true;
            layout.dataOffset = source.position();
            layout.dataSizeField = header.size;
            layout.dataBytes = header.size;
            if (header.size == kPipeSizeAll || header.size == kPipeSizeLimit) {
                layout.dataToEnd = true;
            } else if (fileSize && layout.dataOffset + header.size > *fileSize) {
                layout.dataToEnd = true;
                layout.warnings.push_back(
                    {offset, WaveWarningKind::DataPastEnd,
                     "the data chunk claims " + std::to_string(header.size) + " bytes, " +
                         std::to_string(layout.dataOffset + header.size - *fileSize) +
                         " more than the file holds: read to the end of the file"});
            }
            if (layout.dataToEnd) {
                layout.dataBytes =
                    fileSize ? *fileSize - std::min(*fileSize, layout.dataOffset) : 0;
            }
            return layout;
        }
        std::uint64_t rest = header.distanceToNext();
        if (fileSize && source.position() + header.size > *fileSize) {
            layout.warnings.push_back({offset, WaveWarningKind::ChunkPastEnd,
                                       "the chunk at offset " + std::to_string(offset) +
                                           " runs past the end of the file"});
        }
        if (header.tag == formats::kFmtTag && !layout.formatSeen) {
            layout.formatSeen = true;
            std::array<std::uint8_t, formats::kExtensibleFormatSize> contents{};
            const std::size_t wanted = std::min<std::size_t>(header.size, contents.size());
            const std::size_t got = source.read(std::span(contents).first(wanted));
            layout.format = resolveWaveFormat(std::span(contents).first(got));
            layout.format.chunkSize = header.size;
            rest -= got;
        } else if (structure != nullptr) {
            rest -= takeStructureChunk(source, header, *structure);
        }
        if (source.skip(rest) < rest) {
            return layout;
        }
    }
}

void listChunksAfterData(ByteSource& source, WaveLayout& layout, std::size_t maximumChunks) {
    if (!source.canSeek() || !layout.dataSeen || layout.dataToEnd) {
        return;
    }
    const std::uint64_t dataEnd = layout.dataOffset + layout.dataBytes + (layout.dataBytes & 1);
    if (dataEnd < source.position()) {
        return;
    }
    source.skip(dataEnd - source.position());
    for (std::size_t listed = 0; listed < maximumChunks; ++listed) {
        const std::uint64_t offset = source.position();
        std::array<std::uint8_t, formats::kChunkHeaderSize> headerBytes{};
        if (source.read(headerBytes) < headerBytes.size()) {
            return;
        }
        const formats::RiffChunkHeader header = formats::decodeChunkHeader(headerBytes);
        layout.chunks.push_back({offset, header.tag, header.size});
        if (source.skip(header.distanceToNext()) < header.distanceToNext()) {
            return;
        }
    }
}

}  // namespace sonconv
