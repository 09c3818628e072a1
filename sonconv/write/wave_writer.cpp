#include "sonconv/write/wave_writer.h"

#include <algorithm>
#include <array>

#include "formats/bytes.h"
#include "formats/wave.h"
#include "formats/wave_extensible.h"
#include "sonconv/metadata/metadata_wave.h"
#include "sonconv/read/metadata_input.h"
#include "storage/storage.h"

namespace sonconv {

namespace {

// Offsets of the two sizes in the 46-byte header.
constexpr std::size_t kRiffSizeOffset = 4;
constexpr std::size_t kDataSizeOffset = formats::kWaveHeaderSize - 4;
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;
// The buffer converted frames are made in: twice the size the storage writes without gathering
// it, so that what goes out with less than a frame of room left is still written directly.
constexpr std::size_t kMadeBytes = 2 * storage::kDirectWriteBytes;
// The most bytes of a frame the buffer is lent for: what goes out is never less than the
// storage's direct size.
constexpr std::size_t kLargestLentFrame = 64 * 1024;
// A full buffer goes out up to a multiple of this in the file, the rest kept for the next:
// the system then copies whole pages into the page cache, each once.
constexpr std::size_t kPageBytes = 4096;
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
    lends_ = format.frameSize() <= kLargestLentFrame;
    if (!file_.write(headerFor(format, 0, file_.canSeek()))) {
        fault_ = file_.fault();
        return false;
    }
    return true;
}

bool WaveWriter::fits(std::uint64_t bytes) {
    // On a pipe the header carries no sizes, so nothing limits the data.
    if (file_.canSeek() &&
        formats::pcmWaveRiffSize(dataBytes_ + bytes) > formats::kLargestRiffSize) {
        // What came before goes out all the same.
        if (flushMade(true)) {
            fault_ = {WriteFaultKind::WavePast4GiB, 0, 0};
        }
        return false;
    }
    dataBytes_ += bytes;
    return true;
}

bool WaveWriter::flushMade(bool all) {
    if (madeFill_ == 0) {
        return true;
    }
    const std::size_t kept = all ? 0 : (file_.written() + madeFill_) % kPageBytes;
    const std::span<const std::uint8_t> made(made_.get(), madeFill_ - kept);
    madeFill_ = 0;
    if (!file_.write(made)) {
        fault_ = file_.fault();
        return false;
    }
    std::copy_n(made_.get() + made.size(), kept, made_.get());
    madeFill_ = kept;
    return true;
}

std::span<std::uint8_t> WaveWriter::room(std::size_t frameBytes) {
    if (!made_) {
        made_ = std::make_unique_for_overwrite<std::uint8_t[]>(kMadeBytes);
    }
    if (kMadeBytes - madeFill_ < frameBytes && !flushMade(false)) {
        return {};
    }
    return {made_.get() + madeFill_, kMadeBytes - madeFill_};
}

bool WaveWriter::commitRoom(std::size_t bytes) {
    if (!fits(bytes)) {
        return false;
    }
    madeFill_ += bytes;
    return true;
}

bool WaveWriter::write(std::span<const std::uint8_t> frames) {
    if (!fits(frames.size()) || !flushMade(true)) {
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
    if (!flushMade(true)) {
        return false;
    }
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
