#include "sonconv/read/wave_adpcm_player.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/adpcm4.h"
#include "codecs/ima_adpcm.h"
#include "codecs/ms_adpcm.h"
#include "formats/bytes.h"
#include "formats/wave.h"
#include "sonconv/read/wave_player.h"

namespace sonconv {

namespace {

// Bytes of the 0x0200 stream read at a time.
constexpr std::size_t kStreamPiece = 64 * 1024;

// Hands decoded frames to the pipeline, and the events of the file's structure between the
// frames where they stand.
class FrameFeed {
  public:
    FrameFeed(Pipeline& pipeline, EventPlan* events, std::string& error)
        : pipeline_(pipeline), events_(events), error_(error) {}

    bool start(const StreamFormat& format) {
        format_ = format;
        if (!pipeline_.start(format)) {
            error_ = pipeline_.error();
            return false;
        }
        return eventsDue();
    }

    // Frames of 16-bit samples, split where events stand.
    bool sound(std::span<const std::int16_t> samples) {
        bytes_.resize(2 * samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            formats::storeLe16(bytes_, 2 * i, static_cast<std::uint16_t>(samples[i]));
        }
        const std::size_t frame = format_.frameSize();
        std::span<const std::uint8_t> rest(bytes_);
        while (!rest.empty()) {
            std::uint64_t take = rest.size() / frame;
            if (events_ != nullptr) {
                take = std::min(take, events_->framesBeforeNext(framesDone_));
            }
            if (take > 0 && !pipeline_.sound(format_, rest.first(take * frame), "the data chunk")) {
                error_ = pipeline_.error();
                return false;
            }
            framesDone_ += take;
            rest = rest.subspan(static_cast<std::size_t>(take) * frame);
            if (!eventsDue()) {
                return false;
            }
        }
        return true;
    }

    bool finish(const Diagnostics& diagnostics, const std::string& inputName) {
        if (events_ == nullptr) {
            return true;
        }
        if (!handOn(events_->finish(framesDone_))) {
            return false;
        }
        for (const std::string& warning : events_->takeWarnings()) {
            diagnostics.loss(inputName + ": " + warning);
        }
        return true;
    }

  private:
    bool eventsDue() { return events_ == nullptr || handOn(events_->takeDue(framesDone_)); }

    bool handOn(std::vector<StreamEvent> due) {
        for (StreamEvent& event : due) {
            if (!pipeline_.event(std::move(event))) {
                error_ = pipeline_.error();
                return false;
            }
        }
        return true;
    }

    Pipeline& pipeline_;
    EventPlan* events_;
    std::string& error_;
    StreamFormat format_;
    std::uint64_t framesDone_ = 0;
    std::vector<std::uint8_t> bytes_;
};

struct DataRead {
    std::uint64_t bytes = 0;
    std::uint64_t damagedBlocks = 0;
    std::uint64_t firstDamaged = 0;
};

// Reads and decodes whole blocks of IMA or Microsoft ADPCM, the last one as far as it goes.
bool playBlocks(ByteSource& source, const WaveLayout& layout, FrameFeed& feed, Progress& progress,
                DataRead& read) {
    const WaveFormatInfo& format = layout.format;
    const unsigned channels = format.fields.channels;
    std::vector<std::uint8_t> block(format.fields.blockAlign);
    std::vector<std::int16_t> samples;
    std::uint64_t remaining = layout.dataToEnd ? UINT64_MAX : layout.dataBytes;
    while (remaining > 0) {
        const std::uint64_t offset = source.position();
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(remaining, block.size()));
        const std::size_t got = source.read(std::span(block).first(wanted));
        if (got == 0) {
            break;
        }
        remaining -= got;
        read.bytes += got;
        progress.update(source.position());
        const auto bytes = std::span<const std::uint8_t>(block).first(got);
        samples.clear();
        const bool decoded =
            format.adpcm.kind == WaveAdpcm::Ima
                ? codecs::decodeImaBlock(bytes, channels, format.adpcm.framesPerBlock, samples)
                : codecs::decodeMsBlock(bytes, channels, format.adpcm.coefficients,
                                        format.adpcm.framesPerBlock, samples);
        if (!decoded) {
            // A last block too short to hold its headers holds no sound; another is damaged.
            if (got == block.size() && read.damagedBlocks++ == 0) {
                read.firstDamaged = offset;
            }
            continue;
        }
        if (!feed.sound(samples)) {
            return false;
        }
    }
    return true;
}

// Reads and decodes the 0x0200 stream, whose decoder runs on from byte to byte.
bool playStream(ByteSource& source, const WaveLayout& layout, FrameFeed& feed, Progress& progress,
                DataRead& read) {
    codecs::Adpcm4State state;
    std::vector<std::int16_t> samples;
    std::uint64_t remaining = layout.dataToEnd ? UINT64_MAX : layout.dataBytes;
    while (remaining > 0) {
        const auto piece = source.readView(
            static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kStreamPiece)));
        if (piece.empty()) {
            break;
        }
        remaining -= piece.size();
        read.bytes += piece.size();
        progress.update(source.position());
        samples.clear();
        codecs::decodeAdpcm4(piece, layout.format.fields.channels, state, samples);
        if (!feed.sound(samples)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool playAdpcmWave(ByteSource& source, const WaveLayout& layout, Pipeline& pipeline,
                   const Diagnostics& diagnostics, const std::string& inputName, Progress& progress,
                   std::string& error, EventPlan* events) {
    FrameFeed feed(pipeline, events, error);
    if (!feed.start(streamFormatOf(layout.format))) {
        return false;
    }
    DataRead read;
    const bool played = layout.format.adpcm.kind == WaveAdpcm::Adpcm4
                            ? playStream(source, layout, feed, progress, read)
                            : playBlocks(source, layout, feed, progress, read);
    if (!played) {
        return false;
    }
    if (source.error() != 0) {
        error = inputName + ": cannot read: " + std::strerror(source.error());
        return false;
    }
    if (read.damagedBlocks > 0) {
        diagnostics.loss(inputName + ": " + std::to_string(read.damagedBlocks) +
                         (read.damagedBlocks == 1 ? " damaged block" : " damaged blocks") +
                         " passed over, the first at offset " + std::to_string(read.firstDamaged));
    }
    if (!layout.dataToEnd && read.bytes < layout.dataBytes) {
        diagnostics.loss(inputName + ": the data chunk claims " + std::to_string(layout.dataBytes) +
                         " bytes, the file holds " + std::to_string(read.bytes) +
                         ": the samples present are kept");
    }
    return feed.finish(diagnostics, inputName);
}

}  // namespace sonconv
