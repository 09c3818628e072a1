#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sonconv {

/// What a metadata warning says; the reports give each its line.
enum class MetadataWarningKind : std::uint8_t {
    ChunkNote,            // a chunk decoder's own words, in `name`
    MarkersCapped,        // the cap
    TextCapped,           // the cap in bytes
    LoopsCapped,          // the cap
    MarkerPastEnd,        // marker value, frame, total frames
    LoopPastEnd,          // start, end, total frames
    ChunkTooLarge,        // `name` the chunk's tag; its size, the cap
    SecondCueChunk,       //
    SecondComment,        //
    CommentCut,           // size, bytes kept
    SecondSamplerChunk,   //
    SamplerOtherLoop,     // 1
    SamplerOtherLoops,    // the number left out
    CuePointPastEnd,      // id, frame, total frames
    SamplerLoopBackward,  // end, start
    SamplerLoopPastEnd,   // start, end, total frames
    SamplerLoopTooLong,   // play count
    LoopOverlaps,         // start, end
    CuePointLeftAtEnd,    // 1, total frames
    CuePointsLeftAtEnd,   // the number left out, total frames
    LoopReachesEnd,       // total frames
    LoopLeftAtEnd,        // 1, total frames
    LoopsLeftAtEnd,       // the number left out, total frames
};

/// One warning about markers, text or loops, without the file name: its kind and the
/// numbers (and the name, where one belongs) that its line shows, in the line's order.
struct MetadataWarning {
    MetadataWarningKind kind = MetadataWarningKind::ChunkNote;
    std::vector<std::uint64_t> numbers;
    std::string name;
};

using MetadataWarnings = std::vector<MetadataWarning>;

}  // namespace sonconv
