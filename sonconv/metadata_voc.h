#pragma once
// A SoundStructure in a VOC file: the text as one Text block before the first sound block,
// every marker as a Marker block at its frame, and each loop as a RepeatStart / RepeatEnd pair
// around its frames. The writer asks the plan how many frames it may write before the next
// block is due, splits its sound block there, and takes the blocks that are due.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "sonconv/metadata.h"

namespace sonconv {

/// Blocks that stand at the same frame come in this order, so that a marker at the end or at
/// the start of a loop stays outside it.
enum class VocEventKind : std::uint8_t { RepeatEnd, Marker, RepeatStart };

struct VocEvent {
    std::uint64_t frame = 0;
    VocEventKind kind = VocEventKind::Marker;
    std::uint16_t value = 0;  // marker number or repeat count
};

/// The complete blocks (type, length, body) of each kind.
std::array<std::uint8_t, 6> encodeMarkerBlock(std::uint16_t value);
std::array<std::uint8_t, 6> encodeRepeatStartBlock(std::uint16_t repeatCount);
std::array<std::uint8_t, 4> encodeRepeatEndBlock();
/// The Text block's header (type and length); `textSize` must be at most kMaxBlockLength.
std::array<std::uint8_t, 4> encodeTextBlockHeader(std::uint32_t textSize);

inline constexpr std::uint64_t kNoEventDue = std::numeric_limits<std::uint64_t>::max();

class VocStructurePlan {
  public:
    /// Plans the blocks of `structure`. Loops do not nest in a VOC file: a loop that starts
    /// before the one kept before it has ended is left out with a warning.
    explicit VocStructurePlan(const SoundStructure& structure);

    /// The Text block, when there is text: it goes before every other block.
    std::vector<std::uint8_t> leadingBlocks() const;

    /// How many frames may be written from `frame` on before the next block is due;
    /// kNoEventDue when none is left.
    std::uint64_t framesBeforeNext(std::uint64_t frame) const;

    /// Appends the blocks due at or before `frame` to `out`.
    void takeBlocksDue(std::uint64_t frame, std::vector<std::uint8_t>& out);

    /// At the end of the sound, `totalFrames` long: appends the blocks due at the end, and a
    /// RepeatEnd for a loop that was begun and not ended (with a warning); the blocks that lie
    /// further on are left out with a warning.
    void finish(std::uint64_t totalFrames, std::vector<std::uint8_t>& out);

    const std::vector<VocEvent>& events() const { return events_; }
    std::vector<std::string> takeWarnings() { return std::exchange(warnings_, {}); }

  private:
    std::vector<std::uint8_t> text_;
    bool hasText_ = false;
    std::vector<VocEvent> events_;
    std::size_t next_ = 0;
    bool loopOpen_ = false;
    std::vector<std::string> warnings_;
};

}  // namespace sonconv
