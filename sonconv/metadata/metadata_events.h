#pragma once
// A SoundStructure read from a WAVE file as the events a writer meets while the samples pass:
// the text first, then every marker at its frame and each loop as a LoopStart / LoopEnd pair
// around its frames. The reader asks the plan how many frames it may hand on before the next
// event is due, hands them on, and then the events that are due.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "sonconv/metadata/metadata_warning.h"

#include "sonconv/metadata/metadata.h"
#include "sonconv/stream.h"

namespace sonconv {

inline constexpr std::uint64_t kNoEventDue = std::numeric_limits<std::uint64_t>::max();

class EventPlan {
  public:
    /// Plans the events of `structure`. At one frame a LoopEnd comes before the markers and a
    /// LoopStart after them, so that a marker at either edge of a loop stays outside it.
    /// Loops do not nest in a VOC file: a loop that starts before the one kept before it has
    /// ended is left out with a warning.
    explicit EventPlan(const SoundStructure& structure);

    bool empty() const { return next_ == events_.size(); }

    /// How many frames may be handed on from `frame` before the next event is due;
    /// kNoEventDue when none is left.
    std::uint64_t framesBeforeNext(std::uint64_t frame) const;

    /// The events due at or before `frame`, in order; they are taken from the plan.
    std::vector<StreamEvent> takeDue(std::uint64_t frame);

    /// At the end of the sound, `totalFrames` long: the events due at the end, and a LoopEnd
    /// for a loop that was begun and not ended (with a warning); the events that lie further
    /// on are left out with a warning.
    std::vector<StreamEvent> finish(std::uint64_t totalFrames);

    MetadataWarnings takeWarnings() { return std::exchange(warnings_, {}); }

  private:
    std::vector<StreamEvent> events_;
    std::size_t next_ = 0;
    bool loopOpen_ = false;
    MetadataWarnings warnings_;
};

}  // namespace sonconv
