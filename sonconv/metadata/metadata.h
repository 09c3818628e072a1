#pragma once
// What a sound file says about its own structure, apart from its samples: the markers a VOC
// file places (and the cue points of a WAVE file), its text (a WAVE comment), and its loops.
// Positions are frames, counted from the first frame. The WAVE writer collects this record
// from the events of the conversion and writes it as chunks (metadata_wave.h); the WAVE reader
// gathers it from those chunks and hands it on as events (metadata_events.h).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sonconv/metadata/metadata_warning.h"

namespace sonconv {

/// The VOC repeat count of a loop without end.
inline constexpr std::uint16_t kEndlessRepeat = 0xFFFF;
/// The most text kept: the Text blocks of a VOC file joined, or one WAVE comment.
inline constexpr std::size_t kMaxTextSize = 64 * 1024;

/// A marker: a VOC Marker block's number at the frame where it stands.
struct Marker {
    std::uint64_t frame = 0;
    std::uint16_t value = 0;
};

/// A loop over the frames from `start` up to, not including, `end`, repeated `repeatCount`
/// times after its first play (kEndlessRepeat: without end).
struct Loop {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint16_t repeatCount = kEndlessRepeat;
};

struct SoundStructure {
    std::vector<Marker> markers;
    bool hasText = false;
    std::vector<std::uint8_t> text;
    std::vector<Loop> loops;
};

/// Gathers a SoundStructure from a walk in play order, within bounds: at most kMaxCuePoints
/// markers, kMaxTextSize bytes of text and kMaxSampleLoops loops; what does not fit is left
/// out with one warning for each kind.
class StructureCollector {
  public:
    void addMarker(std::uint64_t frame, std::uint16_t value);
    /// Starts a new piece of text: a line feed separates it from the text before.
    void beginText();
    /// Appends bytes to the current piece of text. The caller may hand a long VOC Text block
    /// over in parts, and need not read more than `textRoom()` bytes of it.
    void appendText(std::span<const std::uint8_t> bytes);
    void appendText(std::string_view text);
    /// How many more text bytes are kept.
    std::size_t textRoom() const;
    /// How many more markers are kept.
    std::size_t markerRoom() const;
    /// Whether markers have been left out: every later one is too.
    bool markersFull() const { return markersFull_; }
    /// Whether text has been left out: every later text is too.
    bool textFull() const { return textFull_; }
    /// A loop over [start, end); an empty one has nothing to repeat and is not kept.
    void addLoop(std::uint64_t start, std::uint64_t end, std::uint16_t repeatCount);

    const SoundStructure& structure() const { return structure_; }
    SoundStructure take() { return std::move(structure_); }
    /// The warnings so far, as records; taking them clears them.
    MetadataWarnings takeWarnings();

  private:
    SoundStructure structure_;
    MetadataWarnings warnings_;
    bool markersFull_ = false;
    bool textFull_ = false;
    bool loopsFull_ = false;
};

/// `frame` at `fromRate` as a frame at `toRate`: frame × toRate ÷ fromRate rounded to nearest,
/// without overflow for any frame the result can hold. A `fromRate` of 0 gives `frame`.
std::uint64_t scaleFrame(std::uint64_t frame, std::uint32_t fromRate, std::uint32_t toRate);

}  // namespace sonconv
