/*
 * Writes a PCM WAVE file as header, samples and padding. begin puts out a provisional header,
 * write appends frames while counting their bytes, and finish uses that count to pad the data and,
 * on a seekable output, to write the header again with the real sizes.
 */
#include "sonconv/wave_output.h"

#include <array>

#include "formats/bytes.h"
#include "formats/wave.h"

namespace sonconv {

namespace {

// Offsets of the two sizes in the 46-byte header.
constexpr std::size_t kRiffSizeOffset = 4;
constexpr std::size_t kDataSizeOffset = formats::kWaveHeaderSize - 4;
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;

std::array<std::uint8_t, formats::kWaveHeaderSize> headerFor(const StreamFormat& format,
                                                             std::uint64_t dataBytes,
                                                             bool sizesKnown) {
    formats::PcmWaveHeader fields;
    fields.channels = format.channels;
    fields.sampleRate = format.rate;
    // Every coding but Unsigned8 is labelled 16-bit.
    fields.bitsPerSample = format.coding == SampleCoding::Unsigned8 ? 8 : 16;
    fields.dataSize = static_cast<std::uint32_t>(dataBytes);
    auto header = formats::encodeWaveHeader(fields);
    if (!sizesKnown) {
        formats::storeLe32(header, kRiffSizeOffset, kUnknownSize);
        formats::storeLe32(header, kDataSizeOffset, kUnknownSize);
    }
    return header;
}

}  // namespace

bool WaveOutput::begin(const StreamFormat& format) {
    format_ = format;
    if (!file_.write(headerFor(format, 0, file_.canSeek()))) {
        error_ = file_.error();
        return false;
    }
    return true;
}

bool WaveOutput::write(std::span<const std::uint8_t> frames) {
    // Counted before the limit check, so the frames that would pass the limit are refused before
    // any of their bytes are written.
    dataBytes_ += frames.size();
    if (formats::pcmWaveRiffSize(dataBytes_) > formats::kLargestRiffSize) {
        error_ = file_.name() + ": the WAVE file would pass 4 GiB, the most its sizes can hold";
        return false;
    }
    if (!file_.write(frames)) {
        error_ = file_.error();
        return false;
    }
    return true;
}

bool WaveOutput::finish() {
    // The pad byte is not added to dataBytes_: 3 data bytes take 4 in the file, but the data size
    // stays 3.
    if ((dataBytes_ & 1) != 0) {
        const std::uint8_t pad = 0;
        if (!file_.write(std::span(&pad, 1))) {
            error_ = file_.error();
            return false;
        }
    }
    // The new header has the same length as the one from begin, so it replaces that one without
    // touching the samples.
    if (file_.canSeek() && !file_.writeAt(0, headerFor(format_, dataBytes_, true))) {
        error_ = file_.error();
        return false;
    }
    return true;
}

}  // namespace sonconv
