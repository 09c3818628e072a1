/*
 * Gathers markers, text and loops into one bounded record, and converts frame positions between
 * sample rates. Each kind has its own cap and its own flag: the first item that does not fit
 * queues a warning and sets the flag, and later ones are dropped in silence. Text grows only
 * through the span overload of appendText, which is where its cap is enforced.
 */
#include "sonconv/metadata/metadata.h"

#include <algorithm>
#include <utility>

#include "formats/wave_metadata.h"

namespace sonconv {

void StructureCollector::addMarker(std::uint64_t frame, std::uint16_t value) {
    if (structure_.markers.size() == formats::kMaxCuePoints) {
        if (!markersFull_) {
            warnings_.push_back({MetadataWarningKind::MarkersCapped, {formats::kMaxCuePoints}, {}});
            markersFull_ = true;
        }
        return;
    }
    structure_.markers.push_back(Marker{frame, value});
}

std::size_t StructureCollector::markerRoom() const {
    return formats::kMaxCuePoints - structure_.markers.size();
}

void StructureCollector::beginText() {
    if (structure_.hasText) {
        // The separator goes through appendText too, so it counts against the cap and can itself
        // set off the warning.
        const std::uint8_t lineFeed = '\n';
        appendText({&lineFeed, 1});
    }
    structure_.hasText = true;
}

void StructureCollector::appendText(std::span<const std::uint8_t> bytes) {
    const std::size_t room = textRoom();
    if (bytes.size() > room) {
        if (!textFull_) {
            warnings_.push_back({MetadataWarningKind::TextCapped, {kMaxTextSize}, {}});
            textFull_ = true;
        }
        bytes = bytes.first(room);
    }
    structure_.text.insert(structure_.text.end(), bytes.begin(), bytes.end());
}

void StructureCollector::appendText(std::string_view text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    appendText(std::span<const std::uint8_t>(bytes));
}

std::size_t StructureCollector::textRoom() const {
    return kMaxTextSize - structure_.text.size();
}

void StructureCollector::addLoop(std::uint64_t start, std::uint64_t end,
                                 std::uint16_t repeatCount) {
    // Dropped ahead of the cap check, so an empty loop never causes a cap warning.
    if (end <= start) {
        return;
    }
    if (structure_.loops.size() == formats::kMaxSampleLoops) {
        if (!loopsFull_) {
            warnings_.push_back({MetadataWarningKind::LoopsCapped, {formats::kMaxSampleLoops}, {}});
            loopsFull_ = true;
        }
        return;
    }
    structure_.loops.push_back(Loop{start, end, repeatCount});
}

MetadataWarnings StructureCollector::takeWarnings() {
    // The full flags stay set, so a cap already reported is not reported again.
    return std::exchange(warnings_, {});
}

std::uint64_t scaleFrame(std::uint64_t frame, std::uint32_t fromRate, std::uint32_t toRate) {
    if (fromRate == 0) {
        return frame;
    }
    // Whole periods of fromRate apart from the rest, so that no product passes 64 bits.
    const std::uint64_t whole = frame / fromRate;
    const std::uint64_t rest = frame % fromRate;
    // Adding half of fromRate before the division rounds to nearest, halves up. Frame 100000 from
    // 44100 to 48000: whole 2 gives 96000, rest 11800 gives 12844 (12843.54 rounded), together
    // 108844.
    return whole * toRate + (rest * toRate + fromRate / 2) / fromRate;
}

}  // namespace sonconv
