/*
 * Feeds the chunks a WaveStructureReader wants from the input into it, and turns the warnings it
 * gathers into entries for a WarningSink. Chunks before the samples come through
 * takeStructureChunk during the caller's walk. readWaveStructure then takes those behind the
 * samples and calls finish() only after that, so the same reader has to go through both steps for
 * the result to rest on both groups.
 */
#include "sonconv/read/metadata_input.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace sonconv {

std::uint64_t takeStructureChunk(ByteSource& source, const formats::RiffChunkHeader& header,
                                 WaveStructureReader& reader) {
    // Declined before a byte is read, so the source still stands at the start of the contents when
    // the caller passes over the chunk.
    if (!WaveStructureReader::wants(header.tag) || !reader.fits(header.tag, header.size)) {
        return 0;
    }
    // The size is at most kMaxMetadataChunkSize here; a file that ends sooner gives less.
    std::uint64_t wanted = header.size;
    // Caps the request at what is left of the input, so a false size reserves no memory for bytes
    // that are not there: with 100 bytes, position 90 and a chunk size of 50, 10 are wanted. The
    // inner min keeps a position past the end from wrapping the subtraction.
    if (const auto size = source.size()) {
        wanted = std::min(wanted, *size - std::min(*size, source.position()));
    }
    std::vector<std::uint8_t> contents(static_cast<std::size_t>(wanted));
    const std::size_t got = source.read(contents);
    // After a short read the zeros left at the end must not pass for contents.
    contents.resize(got);
    reader.take(header.tag, contents);
    return got;
}

namespace {

// Without a default case, a compiler that checks enum switches can point out a kind that has no
// message here.
Message messageOf(MetadataWarningKind kind) {
    switch (kind) {
        case MetadataWarningKind::ChunkNote:
            return Message::MetadataNote;
        case MetadataWarningKind::MarkersCapped:
            return Message::MetadataMarkersCapped;
        case MetadataWarningKind::TextCapped:
            return Message::MetadataTextCapped;
        case MetadataWarningKind::LoopsCapped:
            return Message::MetadataLoopsCapped;
        case MetadataWarningKind::MarkerPastEnd:
            return Message::MetadataMarkerPastEnd;
        case MetadataWarningKind::LoopPastEnd:
            return Message::MetadataLoopPastEnd;
        case MetadataWarningKind::ChunkTooLarge:
            return Message::MetadataChunkTooLarge;
        case MetadataWarningKind::SecondCueChunk:
            return Message::MetadataSecondCueChunk;
        case MetadataWarningKind::SecondComment:
            return Message::MetadataSecondComment;
        case MetadataWarningKind::CommentCut:
            return Message::MetadataCommentCut;
        case MetadataWarningKind::SecondSamplerChunk:
            return Message::MetadataSecondSamplerChunk;
        case MetadataWarningKind::SamplerOtherLoop:
            return Message::MetadataSamplerOtherLoop;
        case MetadataWarningKind::SamplerOtherLoops:
            return Message::MetadataSamplerOtherLoops;
        case MetadataWarningKind::CuePointPastEnd:
            return Message::MetadataCuePointPastEnd;
        case MetadataWarningKind::SamplerLoopBackward:
            return Message::MetadataSamplerLoopBackward;
        case MetadataWarningKind::SamplerLoopPastEnd:
            return Message::MetadataSamplerLoopPastEnd;
        case MetadataWarningKind::SamplerLoopTooLong:
            return Message::MetadataSamplerLoopTooLong;
        case MetadataWarningKind::LoopOverlaps:
            return Message::MetadataLoopOverlaps;
        case MetadataWarningKind::CuePointLeftAtEnd:
            return Message::MetadataCuePointLeftAtEnd;
        case MetadataWarningKind::CuePointsLeftAtEnd:
            return Message::MetadataCuePointsLeftAtEnd;
        case MetadataWarningKind::LoopReachesEnd:
            return Message::MetadataLoopReachesEnd;
        case MetadataWarningKind::LoopLeftAtEnd:
            return Message::MetadataLoopLeftAtEnd;
        case MetadataWarningKind::LoopsLeftAtEnd:
            return Message::MetadataLoopsLeftAtEnd;
    }
    return Message::MetadataNote;
}

}  // namespace

Warning reportedWarning(MetadataWarning warning) {
    std::vector<std::string> detail;
    // The name goes before the numbers; without one, the first number takes the first place.
    if (!warning.name.empty()) {
        detail.push_back(std::move(warning.name));
    }
    for (const std::uint64_t number : warning.numbers) {
        detail.push_back(std::to_string(number));
    }
    return {messageOf(warning.kind), 0, std::move(detail)};
}

void takeStructureWarnings(WaveStructureReader& reader, WarningSink& warnings) {
    for (MetadataWarning& warning : reader.takeWarnings()) {
        warnings.warn(reportedWarning(std::move(warning)));
    }
}

bool takeStructureAfterData(ByteSource& source, const WaveLayout& layout,
                            WaveStructureReader& reader, WarningSink& warnings,
                            std::size_t maximumChunks) {
    if (!source.canSeek() || !layout.dataSeen || layout.dataToEnd) {
        return false;
    }
    source.startRecording(0);
    const bool walked = walkChunksAfterData(
        source, layout, maximumChunks,
        [&](const WaveChunk&, const formats::RiffChunkHeader& header) {
            const std::uint64_t taken = takeStructureChunk(source, header, reader);
            // Handed on after each chunk, so the warnings come out in the order of the chunks.
            takeStructureWarnings(reader, warnings);
            return taken;
        });
    // Going back is tried only after a walk that succeeded, while the recording is ended either
    // way.
    const bool back = walked && source.replay();
    source.stopRecording();
    return back;
}

SoundStructure readWaveStructure(ByteSource& source, const WaveLayout& layout,
                                 WaveStructureReader& reader, WarningSink& warnings) {
    // The result is not needed here: on an input that cannot seek, false just means that the
    // chunks met before the data are all there is.
    takeStructureAfterData(source, layout, reader, warnings);
    std::optional<std::uint64_t> frames;
    // Samples that run to the end of a pipe have no length until they are read.
    if (layout.format.coding && layout.format.fields.channels != 0 &&
        (!layout.dataToEnd || source.size())) {
        frames = waveFramesIn(layout.format, layout.dataBytes);
    }
    // With an unknown coding or no channels, frames is still empty here and the positions go
    // unchecked.
    SoundStructure structure = reader.finish(frames);
    takeStructureWarnings(reader, warnings);
    return structure;
}

}  // namespace sonconv
