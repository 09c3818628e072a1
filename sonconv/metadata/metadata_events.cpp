/*
 * Turns a finished structure into one list of events sorted by frame, then hands it out from the
 * front as the samples pass. The constructor builds and orders the list; next_ marks the first
 * event not yet taken, and framesBeforeNext and takeDue both work from it. takeDue also tracks
 * whether a loop is open, which finish needs in order to close one that the sound cuts short.
 * finish belongs last, since it uses up the list.
 */
#include "sonconv/metadata/metadata_events.h"

#include <algorithm>

namespace sonconv {

namespace {

using Kind = StreamEvent::Kind;

// The order of events at one frame: text, loop ends, markers, loop starts.
int rank(Kind kind) {
    switch (kind) {
        case Kind::Text:
            return 0;
        case Kind::LoopEnd:
            return 1;
        case Kind::Marker:
            return 2;
        case Kind::LoopStart:
        case Kind::Silence:  // WAVE metadata holds no silence
            return 3;
    }
    return 4;
}

StreamEvent eventOf(Kind kind, std::uint64_t frame) {
    StreamEvent event;
    event.kind = kind;
    event.frame = frame;
    return event;
}

}  // namespace

EventPlan::EventPlan(const SoundStructure& structure) {
    if (structure.hasText) {
        StreamEvent text = eventOf(Kind::Text, 0);
        text.text.assign(structure.text.begin(), structure.text.end());
        events_.push_back(std::move(text));
    }
    std::vector<Loop> loops = structure.loops;
    std::stable_sort(loops.begin(), loops.end(),
                     [](const Loop& a, const Loop& b) { return a.start < b.start; });
    std::uint64_t freeFrom = 0;
    for (const Loop& loop : loops) {
        // An empty loop would have its LoopEnd sorted before its LoopStart at the same frame, and
        // so leave the loop open.
        if (loop.end <= loop.start) {
            continue;
        }
        // With loops [0, 100), [50, 150) and [100, 200), the second is left out and the third is
        // kept, because it starts just where the first ends. A loop left out does not move
        // freeFrom.
        if (loop.start < freeFrom) {
            warnings_.push_back({MetadataWarningKind::LoopOverlaps, {loop.start, loop.end}, {}});
            continue;
        }
        StreamEvent start = eventOf(Kind::LoopStart, loop.start);
        start.repeatCount = loop.repeatCount;
        events_.push_back(start);
        events_.push_back(eventOf(Kind::LoopEnd, loop.end));
        freeFrom = loop.end;
    }
    for (const Marker& marker : structure.markers) {
        StreamEvent event = eventOf(Kind::Marker, marker.frame);
        event.markerValue = marker.value;
        events_.push_back(event);
    }
    // Markers keep their own order at one frame.
    std::stable_sort(
        events_.begin(), events_.end(), [](const StreamEvent& a, const StreamEvent& b) {
            return a.frame != b.frame ? a.frame < b.frame : rank(a.kind) < rank(b.kind);
        });
}

std::uint64_t EventPlan::framesBeforeNext(std::uint64_t frame) const {
    if (next_ == events_.size()) {
        return kNoEventDue;
    }
    const std::uint64_t due = events_[next_].frame;
    // An event already behind `frame` gives 0, where the unsigned subtraction would wrap.
    return due > frame ? due - frame : 0;
}

std::vector<StreamEvent> EventPlan::takeDue(std::uint64_t frame) {
    std::vector<StreamEvent> due;
    while (next_ < events_.size() && events_[next_].frame <= frame) {
        const Kind kind = events_[next_].kind;
        if (kind == Kind::LoopStart) {
            loopOpen_ = true;
        } else if (kind == Kind::LoopEnd) {
            loopOpen_ = false;
        }
        due.push_back(std::move(events_[next_]));
        ++next_;
    }
    return due;
}

std::vector<StreamEvent> EventPlan::finish(std::uint64_t totalFrames) {
    // What remains after this lies past the end of the sound; text never does, as it stands at
    // frame 0.
    std::vector<StreamEvent> due = takeDue(totalFrames);
    std::size_t markersLeft = 0;
    std::size_t loopsLeft = 0;
    bool loopClosed = false;
    for (; next_ < events_.size(); ++next_) {
        StreamEvent& event = events_[next_];
        if (event.kind == Kind::Marker) {
            ++markersLeft;
        } else if (event.kind == Kind::LoopStart) {
            ++loopsLeft;
        } else if (event.kind == Kind::LoopEnd && loopOpen_) {
            // Kept loops do not overlap, so the first LoopEnd left belongs to the open loop. With
            // 1000 frames and a loop [800, 1200), the end moves to 1000. The end of a loop that
            // never began is passed over, its start having been counted already.
            event.frame = totalFrames;
            due.push_back(std::move(event));
            loopOpen_ = false;
            loopClosed = true;
        }
    }
    if (markersLeft > 0) {
        warnings_.push_back({markersLeft == 1 ? MetadataWarningKind::CuePointLeftAtEnd
                                              : MetadataWarningKind::CuePointsLeftAtEnd,
                             {markersLeft, totalFrames},
                             {}});
    }
    if (loopClosed) {
        warnings_.push_back({MetadataWarningKind::LoopReachesEnd, {totalFrames}, {}});
    }
    if (loopsLeft > 0) {
        warnings_.push_back({loopsLeft == 1 ? MetadataWarningKind::LoopLeftAtEnd
                                            : MetadataWarningKind::LoopsLeftAtEnd,
                             {loopsLeft, totalFrames},
                             {}});
    }
    return due;
}

}  // namespace sonconv
