#include "sonconv/read/metadata_input.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace sonconv {

std::uint64_t takeStructureChunk(ByteSource& source, const formats::RiffChunkHeader& header,
                                 WaveStructureReader& reader) {
    if (!WaveStructureReader::wants(header.tag) || !reader.fits(header.tag, header.size)) {
        return 0;
    }
    // The size is at most kMaxMetadataChunkSize here; a file that ends sooner gives less.
    std::uint64_t wanted = header.size;
    if (const auto size = source.size()) {
        wanted = std::min(wanted, *size - std::min(*size, source.position()));
    }
    std::vector<std::uint8_t> contents(static_cast<std::size_t>(wanted));
    const std::size_t got = source.read(contents);
    contents.resize(got);
    reader.take(header.tag, contents);
    return got;
}

bool takeStructureAfterData(ByteSource& source, const WaveLayout& layout,
                            WaveStructureReader& reader, std::size_t maximumChunks) {
    if (!source.canSeek() || !layout.dataSeen || layout.dataToEnd) {
        return false;
    }
    const std::uint64_t dataEnd = layout.dataOffset + layout.dataBytes + (layout.dataBytes & 1);
    if (dataEnd < source.position()) {
        return false;
    }
    source.startRecording(0);
    source.skip(dataEnd - source.position());
    for (std::size_t looked = 0; looked < maximumChunks; ++looked) {
        std::array<std::uint8_t, formats::kChunkHeaderSize> headerBytes{};
        if (source.read(headerBytes) < headerBytes.size()) {
            break;
        }
        const formats::RiffChunkHeader header = formats::decodeChunkHeader(headerBytes);
        const std::uint64_t rest =
            header.distanceToNext() - takeStructureChunk(source, header, reader);
        if (source.skip(rest) < rest) {
            break;
        }
    }
    const bool back = source.replay();
    source.stopRecording();
    return back;
}

SoundStructure readWaveStructure(ByteSource& source, const WaveLayout& layout,
                                 WaveStructureReader& reader) {
    takeStructureAfterData(source, layout, reader);
    std::optional<std::uint64_t> frames;
    // Samples that run to the end of a pipe have no length until they are read.
    if (layout.format.coding && layout.format.fields.channels != 0 &&
        (!layout.dataToEnd || source.size())) {
        frames = waveFramesIn(layout.format, layout.dataBytes);
    }
    return reader.finish(frames);
}

}  // namespace sonconv
