/*
 * Opens a WAVE file for playing and moves its samples into the pipeline, with structure events
 * placed at their frame positions. Opening walks the chunks, rejects what cannot be played and
 * builds the player; playing starts a WaveFeed, pushes samples through it and finishes it, in that
 * order. Plain codings are read here, ADPCM in its own player, and both hand whole frames to the
 * same feed. The feed's count of frames done is what event positions are measured against.
 */
#include "sonconv/read/wave_player.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/wave.h"
#include "sonconv/read/metadata_input.h"
#include "sonconv/read/wave_adpcm_player.h"

namespace sonconv {

namespace {

constexpr std::size_t kPieceSize = 256 * 1024;

}  // namespace

// For ADPCM the resolved coding and valid bits already describe the decoded 16-bit samples, so the
// stream format fits what the feed receives, not what the file stores.
StreamFormat streamFormatOf(const WaveFormatInfo& format) {
    StreamFormat stream;
    stream.rate = format.fields.samplesPerSec;
    stream.channels = format.fields.channels;
    stream.coding = *format.coding;
    stream.validBits = format.validBits;
    return stream;
}

// The pipeline has to know the format before it is given the events due at frame 0.
bool WaveFeed::start() {
    return context_.pipeline.start(format_) && (events_ == nullptr || handOn(events_->takeDue(0)));
}

std::uint64_t WaveFeed::framesBeforeNext() const {
    return events_ != nullptr ? events_->framesBeforeNext(framesDone_) : kNoEventDue;
}

bool WaveFeed::sound(std::span<const std::uint8_t> frames) {
    const std::size_t frame = format_.frameSize();
    while (!frames.empty()) {
        // Takes frames up to the next event. With 1000 frames given and an event 300 frames on,
        // 300 go out, then the event, then the other 700. The span must hold whole frames: a
        // leftover smaller than one would make `take` 0 and the loop would not advance.
        const std::uint64_t take =
            std::min<std::uint64_t>(frames.size() / frame, framesBeforeNext());
        const std::size_t bytes = static_cast<std::size_t>(take) * frame;
        if (take > 0 && !context_.pipeline.sound(format_, frames.first(bytes), "the data chunk")) {
            return false;
        }
        framesDone_ += take;
        frames = frames.subspan(bytes);
        // The count is raised first, so events standing right after the frames just sent are now
        // due.
        if (events_ != nullptr && !handOn(events_->takeDue(framesDone_))) {
            return false;
        }
    }
    return true;
}

bool WaveFeed::finish() {
    if (events_ == nullptr) {
        return true;
    }
    if (!handOn(events_->finish(framesDone_))) {
        return false;
    }
    for (MetadataWarning& warning : events_->takeWarnings()) {
        context_.warnings.warn(reportedWarning(std::move(warning)));
    }
    return true;
}

bool WaveFeed::handOn(std::vector<StreamEvent> due) {
    for (StreamEvent& event : due) {
        if (!context_.pipeline.event(std::move(event))) {
            return false;
        }
    }
    return true;
}

bool WavePlayer::playFrames(WaveFeed& feed, RunContext& context, std::uint64_t& read) {
    const std::size_t frame = feed.format().frameSize();
    std::uint64_t remaining = layout_.dataToEnd ? UINT64_MAX : layout_.dataBytes;
    while (remaining > 0) {
        std::uint64_t wanted = std::min<std::uint64_t>(remaining, kPieceSize);
        // A read stops where the next event stands, so that it comes between the frames.
        if (const std::uint64_t before = feed.framesBeforeNext(); before != kNoEventDue) {
            // Bytes held from an unfinished frame count towards the distance: with 4-byte frames,
            // an event 100 frames ahead and 1 byte held, 399 bytes are read. Events already due
            // must have been handed on before this, since a distance of 0 would ask for nothing
            // and end the loop early.
            wanted = std::min<std::uint64_t>(wanted, before * frame - carry_.held());
        }
        const auto piece = source_.readView(static_cast<std::size_t>(wanted));
        if (piece.empty()) {
            break;
        }
        remaining -= piece.size();
        read += piece.size();
        context.progress.update(source_.position());
        // A piece may end inside a frame; the carry keeps those bytes and joins them to the next
        // piece, so the feed gets whole frames.
        if (!carry_.feed(piece, frame, [&feed](std::span<const std::uint8_t> frames) {
                return feed.sound(frames);
            })) {
            return false;
        }
    }
    return warnAtEnd(context, read, remaining);
}

bool WavePlayer::warnAtEnd(RunContext& context, std::uint64_t read, std::uint64_t remaining) {
    if (source_.error() != 0) {
        return context.error.fail(Message::CannotRead, Subject::Input,
                                  {std::strerror(source_.error())});
    }
    if (!layout_.dataToEnd && remaining > 0) {
        context.warnings.warn({Message::WaveDataCut,
                               layout_.dataOffset,
                               {std::to_string(layout_.dataBytes), std::to_string(read)}});
    }
    // Bytes still held at the end belong to a frame that was not completed. The warning points at
    // its start: data at 44, 1001 bytes read and 1 dropped give offset 1044.
    if (const std::size_t dropped = carry_.drop(); dropped > 0) {
        context.warnings.warn({Message::WavePartialFrame,
                               layout_.dataOffset + read - dropped,
                               {std::to_string(dropped)}});
    }
    return true;
}

bool WavePlayer::play(RunContext& context) {
    EventPlan* events = events_ ? &*events_ : nullptr;
    WaveFeed feed(context, streamFormatOf(layout_.format), events);
    if (!feed.start()) {
        return false;
    }
    std::uint64_t read = 0;
    // Both paths report their own read errors and cut data, so only success or failure matters
    // here.
    const bool played = layout_.format.adpcm.kind != WaveAdpcm::None
                            ? playAdpcmWave(source_, layout_, feed, context)
                            : playFrames(feed, context, read);
    if (!played || !feed.finish()) {
        return false;
    }
    // Chunks after the data of a pipe come too late for the samples they describe.
    if (events != nullptr && !source_.canSeek() && !layout_.dataToEnd &&
        source_.position() == layout_.dataOffset + layout_.dataBytes) {
        // Reached only when exactly the stated size was read. An odd size is followed by a pad
        // byte, which is skipped; then a whole chunk header must be waiting, so a few stray bytes
        // cause no warning.
        source_.skip(layout_.dataBytes & 1);
        if (source_.peek(formats::kChunkHeaderSize).size() == formats::kChunkHeaderSize) {
            context.warnings.warn({Message::WaveChunksAfterDataFromPipe, source_.position(), {}});
        }
    }
    return true;
}

std::unique_ptr<WavePlayer> openWave(ByteSource& source, bool metadata, RunError& error,
                                     WarningSink& warnings) {
    std::optional<WaveStructureReader> structure;
    if (metadata) {
        structure.emplace();
    }
    WaveLayout layout = readWaveLayout(source, warnings, structure ? &*structure : nullptr);
    if (source.error() != 0) {
        error.fail(Message::CannotRead, Subject::Input, {std::strerror(source.error())});
        return nullptr;
    }
    // A source that does not begin as a RIFF WAVE file comes back with an empty layout, so it also
    // ends here, as having no data chunk.
    if (!layout.dataSeen) {
        error.fail(Message::NoDataChunk, Subject::Input);
        return nullptr;
    }
    if (!layout.formatSeen) {
        error.fail(Message::NoFormatChunk, Subject::Input);
        return nullptr;
    }
    if (!layout.format.coding) {
        error.fail(Message::CannotConvert, Subject::Input, {layout.format.problem});
        return nullptr;
    }
    std::optional<EventPlan> events;
    if (structure) {
        // Read only after the layout has passed its checks, and before the layout is moved into
        // the player.
        events.emplace(readWaveStructure(source, layout, *structure, warnings));
        if (source.error() != 0) {
            error.fail(Message::CannotRead, Subject::Input, {std::strerror(source.error())});
            return nullptr;
        }
    }
    return std::make_unique<WavePlayer>(source, std::move(layout), std::move(events));
}

}  // namespace sonconv
