// The WAVE listing of --info: the chunks, the format chunk's fields and what they resolve
// to, where the samples are and how many frames they make, the warnings and the duration.

#include <cstdio>
#include <limits>

#include "formats/wave_extensible.h"
#include "sonconv/info/info.h"
#include "sonconv/metadata/metadata_wave.h"
#include "sonconv/read/metadata_input.h"
#include "sonconv/read/wave_reader.h"

namespace sonconv {

namespace {

/// The coding a format tag names, as a stable word.
std::string codingOfTag(std::uint16_t tag) {
    switch (tag) {
        case formats::kWaveFormatPcm:
            return "pcm";
        case formats::kWaveFormatIeeeFloat:
            return "float";
        case formats::kWaveFormatAlaw:
            return "alaw";
        case formats::kWaveFormatMulaw:
            return "mulaw";
        case formats::kWaveFormatAdpcm:
            return "adpcm";
        case 0x0002:
            return "ms-adpcm";
        case 0x0011:
            return "ima-adpcm";
        default:
            return "unknown";
    }
}

InfoFields describeFormat(const WaveFormatInfo& format) {
    const formats::WaveFormat& f = format.fields;
    InfoFields fields{{"formatTag", std::uint64_t{f.formatTag}},
                      {"coding", codingOfTag(format.effectiveTag)},
                      {"channels", std::uint64_t{f.channels}},
                      {"rate", std::uint64_t{f.samplesPerSec}},
                      {"avgBytesPerSec", std::uint64_t{f.avgBytesPerSec}},
                      {"blockAlign", std::uint64_t{f.blockAlign}},
                      {"bits", std::uint64_t{f.bitsPerSample}},
                      {"extensible", format.extensible}};
    if (format.extensible) {
        fields.push_back({"validBits", std::uint64_t{format.validBits}});
        fields.push_back({"channelMask", std::uint64_t{format.channelMask}});
        if (format.subFormat) {
            fields.push_back({"subFormat", std::uint64_t{*format.subFormat}});
        }
    }
    fields.push_back({"readable", format.coding.has_value()});
    if (!format.coding) {
        fields.push_back({"problem", format.problem});
    }
    return fields;
}

// The cue points, the comment and the loops, as a conversion to VOC would take them.
void listStructure(InfoPrinter& printer, const SoundStructure& structure) {
    printer.beginList("markers");
    for (const Marker& marker : structure.markers) {
        printer.item({{"frame", marker.frame}, {"number", std::uint64_t{marker.value}}});
    }
    printer.endList();
    printer.beginList("loops");
    for (const Loop& loop : structure.loops) {
        printer.item({{"start", loop.start},
                      {"end", loop.end - 1},
                      {"repeatCount", std::uint64_t{loop.repeatCount}}});
    }
    printer.endList();
    if (structure.hasText) {
        printer.fields({{"comment", std::string(structure.text.begin(), structure.text.end())}});
    }
}

}  // namespace

namespace {

// The head of the listing and the chunks.
void listChunks(InfoPrinter& printer, std::string_view name, const ByteSource& source,
                const WaveLayout& layout) {
    InfoFields head{{"file", std::string{name}}, {"kind", std::string{"wav"}}};
    if (const auto size = source.size()) {
        head.push_back({"size", *size});
    }
    head.push_back({"riffSize", std::uint64_t{layout.riffSize}});
    printer.begin(head);
    printer.beginList("chunks");
    for (const WaveChunk& chunk : layout.chunks) {
        printer.item({{"offset", chunk.offset},
                      {"id", std::string(chunk.tag.begin(), chunk.tag.end())},
                      {"size", std::uint64_t{chunk.size}}});
    }
    printer.endList();
}

// Where the samples are and how many frames they make; the seconds they last.
double listData(InfoPrinter& printer, const WaveLayout& layout, std::uint64_t dataBytes,
                std::uint64_t frames, std::uint64_t frameSize, ListedWarnings& warnings) {
    if (frameSize != 0 && dataBytes % frameSize != 0) {
        warnings.warn({Message::WaveListedPartialFrame,
                       layout.dataOffset + frames * frameSize,
                       {std::to_string(dataBytes % frameSize), std::to_string(frameSize)}});
    }
    printer.fields({{"dataOffset", layout.dataOffset},
                    {"dataSize", dataBytes},
                    {"dataSizeField", std::uint64_t{layout.dataSizeField}},
                    {"frames", frames}});
    const std::uint32_t rate = layout.format.fields.samplesPerSec;
    return layout.formatSeen && rate != 0 ? static_cast<double>(frames) / rate : 0.0;
}

}  // namespace

void listWave(ByteSource& source, std::string_view name, InfoForm form, const InfoSink& sink) {
    WaveStructureReader structureReader;
    ListedWarnings warnings;
    WaveLayout layout = readWaveLayout(source, warnings, &structureReader);
    takeStructureAfterData(source, layout, structureReader, warnings);

    // The size of samples that run to the end is known only at the end of a pipe.
    std::uint64_t dataBytes = layout.dataBytes;
    if (layout.dataSeen && layout.dataToEnd && !source.size()) {
        dataBytes = source.skip(std::numeric_limits<std::uint64_t>::max());
    }
    listChunksAfterData(source, layout);

    InfoPrinter printer(form, sink);
    listChunks(printer, name, source, layout);
    if (layout.formatSeen) {
        printer.object("format", describeFormat(layout.format));
    } else {
        warnings.warn({Message::WaveNoFormat, 12, {}});
    }
    const WaveFormatInfo& format = layout.format;
    // The frames of an ADPCM are not of a fixed size: partial frames are then not counted.
    const std::uint64_t frameSize = format.adpcm.kind != WaveAdpcm::None ? 0
                                    : format.coding
                                        ? bytesPerSample(*format.coding) * format.fields.channels
                                        : format.fields.blockAlign;
    const std::uint64_t frames = format.coding    ? waveFramesIn(format, dataBytes)
                                 : frameSize == 0 ? 0
                                                  : dataBytes / frameSize;
    listStructure(printer, structureReader.finish(layout.dataSeen ? frames : 0));
    takeStructureWarnings(structureReader, warnings);
    double duration = 0;
    if (layout.dataSeen) {
        duration = listData(printer, layout, dataBytes, frames, frameSize, warnings);
    } else {
        warnings.warn({Message::WaveNoData, source.position(), {}});
    }
    printer.warnings(warnings);
    printer.end({{"duration", duration}});
}

}  // namespace sonconv
