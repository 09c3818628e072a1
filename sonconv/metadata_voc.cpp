/*
 * Encodes the markers, loops and text of a SoundStructure as VOC blocks and plans where they fall
 * between the samples. Text comes out of leadingBlocks and is not among the events, so the caller
 * has to write it before the first sound block. After that the caller alternates framesBeforeNext
 * and takeBlocksDue, and ends with finish. The blocks carry no frame number of their own: their
 * place in the output is their position, so each must be written exactly when its frame is
 * reached.
 */
#include "sonconv/metadata_voc.h"

#include <algorithm>

#include "formats/bytes.h"
#include "formats/voc.h"

namespace sonconv {

namespace {

using formats::VocBlockType;

template <std::size_t N>
void appendBytes(std::vector<std::uint8_t>& out, const std::array<std::uint8_t, N>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

std::array<std::uint8_t, 6> twoByteBlock(VocBlockType type, std::uint16_t value) {
    std::array<std::uint8_t, 6> block{};
    // The length in the header counts the body alone, so it is 2 for a block of 6 bytes.
    formats::encodeBlockHeader(block, type, 2);
    // The value is stored low byte first: 0x0102 follows the header as 02 01.
    formats::storeLe16(block, formats::kBlockHeaderSize, value);
    return block;
}

void appendEvent(const VocEvent& event, std::vector<std::uint8_t>& out) {
    switch (event.kind) {
        case VocEventKind::RepeatEnd:
            appendBytes(out, encodeRepeatEndBlock());
            break;
        case VocEventKind::Marker:
            appendBytes(out, encodeMarkerBlock(event.value));
            break;
        case VocEventKind::RepeatStart:
            appendBytes(out, encodeRepeatStartBlock(event.value));
            break;
    }
}

}  // namespace

std::array<std::uint8_t, 6> encodeMarkerBlock(std::uint16_t value) {
    return twoByteBlock(VocBlockType::Marker, value);
}

std::array<std::uint8_t, 6> encodeRepeatStartBlock(std::uint16_t repeatCount) {
    return twoByteBlock(VocBlockType::RepeatStart, repeatCount);
}

std::array<std::uint8_t, 4> encodeRepeatEndBlock() {
    std::array<std::uint8_t, 4> block{};
    // The block has no body; its type alone ends the loop, so the length is 0.
    formats::encodeBlockHeader(block, VocBlockType::RepeatEnd, 0);
    return block;
}

std::array<std::uint8_t, 4> encodeTextBlockHeader(std::uint32_t textSize) {
    std::array<std::uint8_t, 4> header{};
    formats::encodeBlockHeader(header, VocBlockType::Text, textSize);
    return header;
}

VocStructurePlan::VocStructurePlan(const SoundStructure& structure)
    : text_(structure.text), hasText_(structure.hasText) {
    // A copy is sorted, which leaves the caller's structure in its own order.
    std::vector<Loop> loops = structure.loops;
    std::stable_sort(loops.begin(), loops.end(),
                     [](const Loop& a, const Loop& b) { return a.start < b.start; });
    std::uint64_t freeFrom = 0;
    for (const Loop& loop : loops) {
        if (loop.end <= loop.start) {
            continue;
        }
        // A loop may start exactly where the last kept one ended: after [0, 100), a loop from 100
        // passes and one from 99 does not. freeFrom is not moved for a loop left out.
        if (loop.start < freeFrom) {
            warnings_.push_back("loop over frames " + std::to_string(loop.start) + " to " +
                                std::to_string(loop.end) +
                                " overlaps the one before; VOC loops do not nest: left out");
            continue;
        }
        events_.push_back(VocEvent{loop.start, VocEventKind::RepeatStart, loop.repeatCount});
        events_.push_back(VocEvent{loop.end, VocEventKind::RepeatEnd, 0});
        freeFrom = loop.end;
    }
    for (const Marker& marker : structure.markers) {
        events_.push_back(VocEvent{marker.frame, VocEventKind::Marker, marker.value});
    }
    // Markers keep their own order at one frame; the kinds go in the order of VocEventKind.
    std::stable_sort(events_.begin(), events_.end(), [](const VocEvent& a, const VocEvent& b) {
        // This compares the enumerators themselves, so changing their order in VocEventKind
        // changes the order of the blocks in the file.
        return a.frame != b.frame ? a.frame < b.frame : a.kind < b.kind;
    });
}

std::vector<std::uint8_t> VocStructurePlan::leadingBlocks() const {
    std::vector<std::uint8_t> out;
    if (hasText_) {
        // hasText_ decides, not the size: text that is present but empty still gives a Text block,
        // with length 0.
        appendBytes(out, encodeTextBlockHeader(static_cast<std::uint32_t>(text_.size())));
        out.insert(out.end(), text_.begin(), text_.end());
    }
    return out;
}

std::uint64_t VocStructurePlan::framesBeforeNext(std::uint64_t frame) const {
    if (next_ == events_.size()) {
        return kNoEventDue;
    }
    const std::uint64_t due = events_[next_].frame;
    // 0 tells the caller that a block stands at this frame or before it, and that takeBlocksDue
    // must run before the next samples are written.
    return due > frame ? due - frame : 0;
}

void VocStructurePlan::takeBlocksDue(std::uint64_t frame, std::vector<std::uint8_t>& out) {
    // One call can append several blocks, for instance a RepeatEnd, two markers and a RepeatStart
    // that share a frame. Blocks already passed are taken too, so a late call loses none.
    while (next_ < events_.size() && events_[next_].frame <= frame) {
        const VocEvent& event = events_[next_];
        if (event.kind == VocEventKind::RepeatStart) {
            loopOpen_ = true;
        } else if (event.kind == VocEventKind::RepeatEnd) {
            loopOpen_ = false;
        }
        appendEvent(event, out);
        ++next_;
    }
}

void VocStructurePlan::finish(std::uint64_t totalFrames, std::vector<std::uint8_t>& out) {
    // Blocks at exactly totalFrames still belong to the sound and are taken first; what the loop
    // below meets lies beyond it.
    takeBlocksDue(totalFrames, out);
    std::size_t markersLeft = 0;
    std::size_t loopsLeft = 0;
    bool loopClosed = false;
    for (; next_ < events_.size(); ++next_) {
        const VocEvent& event = events_[next_];
        if (event.kind == VocEventKind::Marker) {
            ++markersLeft;
        } else if (event.kind == VocEventKind::RepeatStart) {
            ++loopsLeft;
        } else if (loopOpen_) {
            // The planned frame does not matter here: the block takes effect where it is written,
            // which is after the last sample. A loop over [800, 1200) in 1000 frames thus ends at
            // 1000. Clearing loopOpen_ keeps the ends of loops that never started out of the file.
            appendEvent(event, out);
            loopOpen_ = false;
            loopClosed = true;
        }
    }
    const std::string end = " past the end (" + std::to_string(totalFrames) + " frames)";
    if (markersLeft > 0) {
        warnings_.push_back(std::to_string(markersLeft) +
                            (markersLeft == 1 ? " marker lies" : " markers lie") + end +
                            ": left out");
    }
    if (loopClosed) {
        warnings_.push_back("a loop reaches" + end + ": it ends at the end");
    }
    if (loopsLeft > 0) {
        warnings_.push_back(std::to_string(loopsLeft) +
                            (loopsLeft == 1 ? " loop starts" : " loops start") + end +
                            ": left out");
    }
}

}  // namespace sonconv
