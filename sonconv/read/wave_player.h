#pragma once
// Reads the samples of a WAVE file, whose layout has been walked, into the pipeline: whole
// frames in the file's own coding, up to the data size or to the end of the file, with the
// events of the file's structure between the frames where they stand.

#include <memory>
#include <optional>
#include <string>

#include "sonconv/io/byte_source.h"
#include "sonconv/metadata/metadata_events.h"
#include "sonconv/read/sound_reader.h"
#include "sonconv/read/wave_reader.h"

namespace sonconv {

/// The stream format of a resolved WAVE format (`format.coding` must be set).
StreamFormat streamFormatOf(const WaveFormatInfo& format);

/// Hands whole frames to the pipeline, and the events of the file's structure between the
/// frames where they stand.
class WaveFeed {
  public:
    WaveFeed(RunContext& context, const StreamFormat& format, EventPlan* events)
        : context_(context), format_(format), events_(events) {}

    /// Fixes the output's format and hands on the events at the first frame.
    bool start();
    /// Whole frames of the format, split where events stand.
    bool sound(std::span<const std::uint8_t> frames);
    /// At the end of the samples: the events still due and the plan's warnings.
    bool finish();
    /// Frames that may be handed on before the next event; kNoEventDue when none is left.
    std::uint64_t framesBeforeNext() const;
    const StreamFormat& format() const { return format_; }

  private:
    bool handOn(std::vector<StreamEvent> due);

    RunContext& context_;
    StreamFormat format_;
    EventPlan* events_;
    std::uint64_t framesDone_ = 0;
};

class WavePlayer : public SoundReader {
  public:
    /// `source` stands at the first sample byte of the file that `layout` describes; with
    /// `events`, the structure read from the file is placed between the frames.
    WavePlayer(ByteSource& source, WaveLayout layout, std::optional<EventPlan> events)
        : source_(source), layout_(std::move(layout)), events_(std::move(events)) {}

    bool play(RunContext& context) override;
    const WaveLayout& layout() const { return layout_; }

  private:
    bool playFrames(WaveFeed& feed, RunContext& context, std::uint64_t& read);
    bool warnAtEnd(RunContext& context, std::uint64_t read, std::uint64_t remaining);

    ByteSource& source_;
    WaveLayout layout_;
    std::optional<EventPlan> events_;
    FrameCarry carry_;
};

/// Walks a WAVE file from its start to its samples and readies its player, with its structure
/// (cue points, comment, loops) when `metadata` is set. Null on a failure, which `error` then
/// holds: a read error, no data chunk, no format chunk, or a coding that cannot be read.
std::unique_ptr<WavePlayer> openWave(ByteSource& source, bool metadata, RunError& error,
                                     WarningSink& warnings);

}  // namespace sonconv
