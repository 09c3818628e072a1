#include "sonconv/read/wave_player.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/wave.h"
#include "sonconv/read/wave_adpcm_player.h"

namespace sonconv {

namespace {

constexpr std::size_t kPieceSize = 256 * 1024;

}  // namespace

StreamFormat streamFormatOf(const WaveFormatInfo& format) {
    StreamFormat stream;
    stream.rate = format.fields.samplesPerSec;
    stream.channels = format.fields.channels;
    stream.coding = *format.coding;
    stream.validBits = format.validBits;
    return stream;
}

bool playWave(ByteSource& source, const WaveLayout& layout, Pipeline& pipeline,
              const Diagnostics& diagnostics, const std::string& inputName, Progress& progress,
              std::string& error, EventPlan* events) {
    if (layout.format.adpcm.kind != WaveAdpcm::None) {
        return playAdpcmWave(source, layout, pipeline, diagnostics, inputName, progress, error,
                             events);
    }
    const StreamFormat format = streamFormatOf(layout.format);
    const std::string where = "the data chunk";
    if (!pipeline.start(format)) {
        error = pipeline.error();
        return false;
    }
    const std::size_t frame = format.frameSize();
    std::uint64_t framesDone = 0;
    // Hands on the events due once `framesDone` frames are through.
    const auto eventsDue = [&](std::vector<StreamEvent> due) {
        for (StreamEvent& event : due) {
            if (!pipeline.event(std::move(event))) {
                error = pipeline.error();
                return false;
            }
        }
        return true;
    };
    const auto sound = [&](std::span<const std::uint8_t> frames) {
        if (!pipeline.sound(format, frames, where)) {
            error = pipeline.error();
            return false;
        }
        framesDone += frames.size() / frame;
        return events == nullptr || eventsDue(events->takeDue(framesDone));
    };
    if (events != nullptr && !eventsDue(events->takeDue(0))) {
        return false;
    }

    std::vector<std::uint8_t> carry;
    std::uint64_t remaining = layout.dataToEnd ? UINT64_MAX : layout.dataBytes;
    std::uint64_t read = 0;
    while (remaining > 0) {
        std::uint64_t wanted = std::min<std::uint64_t>(remaining, kPieceSize);
        // A read stops where the next event stands, so that it comes between the frames.
        if (const std::uint64_t before =
                events ? events->framesBeforeNext(framesDone) : kNoEventDue;
            before != kNoEventDue) {
            wanted = std::min<std::uint64_t>(wanted, before * frame - carry.size());
        }
        const auto piece = source.readView(static_cast<std::size_t>(wanted));
        if (piece.empty()) {
            break;
        }
        remaining -= piece.size();
        read += piece.size();
        progress.update(source.position());
        auto bytes = piece;
        if (!carry.empty()) {
            const std::size_t need = std::min(frame - carry.size(), bytes.size());
            carry.insert(carry.end(), bytes.begin(), bytes.begin() + static_cast<long>(need));
            bytes = bytes.subspan(need);
            if (carry.size() == frame) {
                if (!sound(carry)) {
                    return false;
                }
                carry.clear();
            }
        }
        const std::size_t whole = bytes.size() / frame * frame;
        if (whole > 0 && !sound(bytes.first(whole))) {
            return false;
        }
        carry.assign(bytes.begin() + static_cast<long>(whole), bytes.end());
    }
    if (source.error() != 0) {
        error = inputName + ": cannot read: " + std::strerror(source.error());
        return false;
    }
    if (!layout.dataToEnd && remaining > 0) {
        diagnostics.loss(inputName + ": the data chunk claims " + std::to_string(layout.dataBytes) +
                         " bytes, the file holds " + std::to_string(read) +
                         ": the samples present are kept");
    }
    if (!carry.empty()) {
        diagnostics.loss(inputName + ": the data end inside a frame: its " +
                         std::to_string(carry.size()) + " bytes are left out");
    }
    if (events != nullptr) {
        if (!eventsDue(events->finish(framesDone))) {
            return false;
        }
        for (const std::string& warning : events->takeWarnings()) {
            diagnostics.loss(inputName + ": " + warning);
        }
        // Chunks after the data of a pipe come too late for the samples they describe.
        if (!source.canSeek() && !layout.dataToEnd && remaining == 0) {
            source.skip(layout.dataBytes & 1);
            if (source.peek(formats::kChunkHeaderSize).size() == formats::kChunkHeaderSize) {
                diagnostics.loss(inputName +
                                 ": chunks after the data are not read from a pipe: "
                                 "markers, text or loops in them are left out");
            }
        }
    }
    return true;
}

}  // namespace sonconv
