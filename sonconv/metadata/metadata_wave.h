#pragma once
// A SoundStructure in a WAVE file and back. Markers are cue points (`cue `, IDs 1, 2, … in
// order) labelled with their number in decimal (LIST/adtl/labl); the text is one comment
// (LIST/INFO/ICMT); a loop is a forward loop of a `smpl` chunk, its end the last frame of the
// loop and its play count the repeat count + 1, 0 for a loop without end.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sonconv/metadata/metadata_warning.h"

#include "formats/wave.h"
#include "formats/wave_metadata.h"
#include "sonconv/metadata/metadata.h"

namespace sonconv {

struct EncodedChunks {
    /// Whole chunks, pad bytes included, to follow the data chunk; empty when there is nothing
    /// to say.
    std::vector<std::uint8_t> bytes;
    MetadataWarnings warnings;
};

/// The `cue `, LIST/adtl, LIST/INFO and `smpl` chunks for `structure` in a file of
/// `totalFrames` frames at `rate`. A marker or a loop that lies past the end is left out with a
/// warning.
EncodedChunks encodeStructureChunks(const SoundStructure& structure, std::uint32_t rate,
                                    std::uint64_t totalFrames);

/// Gathers a SoundStructure from the chunks of a WAVE file, before or after its data, in any
/// order: the first `cue ` chunk, the labels of every adtl list, the first ICMT comment, and
/// the first forward loop of the first `smpl` chunk. Anything it cannot use is passed over
/// with a warning, never trusted.
class WaveStructureReader {
  public:
    /// Whether a chunk of this tag may hold structure, so that its contents are worth reading.
    static bool wants(const formats::FourCc& tag);
    /// Whether a chunk of `size` bytes is small enough to be taken into memory; a larger one
    /// is passed over, and this says so in a warning.
    bool fits(const formats::FourCc& tag, std::uint32_t size);
    /// Takes the contents of one chunk that `wants` its tag.
    void take(const formats::FourCc& tag, std::span<const std::uint8_t> contents);

    /// The structure of a file of `totalFrames` frames (nullopt: not known, as from a pipe),
    /// markers in the order of their frames. A marker's number is what its label says in
    /// decimal, or else the low 16 bits of its cue ID. Cue points and a loop past the end are
    /// left out with a warning.
    SoundStructure finish(std::optional<std::uint64_t> totalFrames);

    /// The warnings so far, as records; taking them clears them.
    MetadataWarnings takeWarnings() { return std::exchange(warnings_, {}); }

  private:
    void takeCues(std::span<const std::uint8_t> contents);
    void takeList(std::span<const std::uint8_t> contents);
    void takeSampler(std::span<const std::uint8_t> contents);

    struct LabelValue {
        std::uint32_t cueId = 0;
        std::uint16_t value = 0;
    };

    bool cuesSeen_ = false;
    bool samplerSeen_ = false;
    bool textSeen_ = false;
    std::vector<formats::CuePoint> cues_;
    std::vector<LabelValue> labels_;
    std::vector<std::uint8_t> text_;
    std::optional<formats::SampleLoop> loop_;
    MetadataWarnings warnings_;
};

/// The marker number a label names: 1 to 5 decimal digits of a value up to 65535; nullopt for
/// any other text.
std::optional<std::uint16_t> markerNumberOf(std::span<const std::uint8_t> label);

}  // namespace sonconv
