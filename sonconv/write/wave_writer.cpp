#include "sonconv/write/wave_writer.h"

#include <array>

#include "formats/bytes.h"
#include "formats/wave.h"
#include "formats/wave_extensible.h"
#include "sonconv/metadata/metadata_wave.h"
#include "sonconv/read/metadata_input.h"

namespace sonconv {

namespace {

// Offsets of the two sizes in the 46-byte header.
constexpr std::size_t kRiffSizeOffset = 4;
constexpr std::size_t kDataSizeOffset = formats::kWaveHeaderSize - 4;
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;
// The format tag in the 46-byte header: after "RIFF", its size, "WAVE", "fmt " and its size.
constexpr std::size_t kFormatTagOffset = 20;

// PCM of every width, 32-bit float, A-law and mu-law, each in the 18-byte format chunk.
std::uint16_t formatTagOf(SampleCoding coding) {
    switch (coding) {
        case SampleCoding::Float32:
        case SampleCoding::Float64:
            return formats::kWaveFormatIeeeFloat;
        case SampleCoding::Alaw:
            return formats::kWaveFormatAlaw;
        case SampleCoding::Mulaw:
            return formats::kWaveFormatMulaw;
        default:
            return formats::kWaveFormatPcm;
    }
}

std::array<std::uint8_t, formats::kWaveHeaderSize> headerFor(const StreamFormat& format,
                                                             std::uint64_t dataBytes,
                                                             bool sizesKnown,
                                                             std::uint64_t chunksAfterData = 0) {
    formats::PcmWaveHeader fields;
    fields.channels = format.channels;
    fields.sampleRate = format.rate;
    fields.bitsPerSample = static_cast<std::uint16_t>(8 * bytesPerSample(format.coding));
    fields.dataSize = static_cast<std::uint32_t>(dataBytes);
    auto header = formats::encodeWaveHeader(fields);
    formats::storeLe16(header, kFormatTagOffset, formatTagOf(format.coding));
    formats::storeLe32(
        header, kRiffSizeOffset,
        static_cast<std::uint32_t>(formats::pcmWaveRiffSize(dataBytes) + chunksAfterData));
    if (!sizesKnown) {
        formats::storeLe32(header, kRiffSizeOffset, kUnknownSize);
        formats::storeLe32(header, kDataSizeOffset, kUnknownSize);
    }
    return header;
}

}  // namespace

bool WaveWriter::begin(const StreamFormat& format) {
    format_ = format;
    if (!file_.write(headerFor(format, 0, file_.canSeek()))) {
        fault_ = file_.fault();
        return false;
    }
    return true;
}

bool WaveWriter::write(std::span<const std::uint8_t> frames) {
    dataBytes_ += frames.size();
    // On a pipe the header carries no sizes, so nothing limits the data.
    if (file_.canSeek() && formats::pcmWaveRiffSize(dataBytes_) > formats::kLargestRiffSize) {
        fault_ = {WriteFaultKind::WavePast4GiB, 0, 0};
        return false;
    }
    if (!file_.write(frames)) {
        fault_ = file_.fault();
        return false;
    }
    return true;
}

bool WaveWriter::event(const StreamEvent& event) {
    anyEvent_ = true;
    switch (event.kind) {
        case StreamEvent::Kind::Marker:
            structure_.addMarker(event.frame, event.markerValue);
            break;
        case StreamEvent::Kind::Text:
            structure_.beginText();
            structure_.appendText(std::string_view(event.text));
            break;
        case StreamEvent::Kind::LoopStart:
            openLoop_ = OpenLoop{event.frame, event.repeatCount};
            break;
        case StreamEvent::Kind::LoopEnd:
            if (openLoop_) {
                structure_.addLoop(openLoop_->start, event.frame, openLoop_->repeatCount);
                openLoop_.reset();
            }
            break;
        case StreamEvent::Kind::Silence:
            break;  // a WAVE output plays silence out; no block reaches it
    }
    return true;
}

void WaveWriter::warn(MetadataWarning warning) const {
    warnings_.warn(reportedWarning(std::move(warning)));
}

std::vector<std::uint8_t> WaveWriter::structureChunks() {
    for (MetadataWarning& warning : structure_.takeWarnings()) {
        warn(std::move(warning));
    }
    if (!anyEvent_) {
        return {};
    }
    if (!file_.canSeek()) {
        warnings_.warn({Message::WaveEventsOnPipe, 0, {}});
        return {};
    }
    const std::size_t frameSize = format_.frameSize();
    const std::uint64_t frames = frameSize == 0 ? 0 : dataBytes_ / frameSize;
    EncodedChunks encoded = encodeStructureChunks(structure_.take(), format_.rate, frames);
    for (MetadataWarning& warning : encoded.warnings) {
        warn(std::move(warning));
    }
    if (formats::pcmWaveRiffSize(dataBytes_) + encoded.bytes.size() > formats::kLargestRiffSize) {
        warnings_.warn({Message::WaveEventsPast4GiB, 0, {}});
        return {};
    }
    return std::move(encoded.bytes);
}

bool WaveWriter::finish() {
    if ((dataBytes_ & 1) != 0) {
        const std::uint8_t pad = 0;
        if (!file_.write(std::span(&pad, 1))) {
            fault_ = file_.fault();
            return false;
        }
    }
    const std::vector<std::uint8_t> chunks = structureChunks();
    if (!chunks.empty() && !file_.write(chunks)) {
        fault_ = file_.fault();
        return false;
    }
    if (file_.canSeek() && !file_.writeAt(0, headerFor(format_, dataBytes_, true, chunks.size()))) {
        fault_ = file_.fault();
        return false;
    }
    return true;
}

}  // namespace sonconv
