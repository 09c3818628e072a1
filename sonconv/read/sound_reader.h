#pragma once
// What the readers of both kinds share: the kind of an input told from its first bytes, the
// parameters of a conversion that travel together, the interface through which a VOC file and
// a WAVE file alike play their sound into the pipeline, and the carry of a frame that a piece
// of sound ends inside of.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sonconv/convert/pipeline.h"
#include "sonconv/report/problems.h"
#include "sonconv/report/progress.h"

namespace sonconv {

/// The kind of the file that starts with `head` (at least its first 26 bytes where the input
/// has them): "RIFF" and "WAVE" make a WAVE file, a VOC header whose version check adds up a
/// VOC file; empty for anything else.
std::optional<FileKind> detectKind(std::span<const std::uint8_t> head);

/// How a VOC file's loops and silences are played.
struct PlayOptions {
    /// Loop bodies played repeatCount + 1 times; false: once.
    bool playLoops = true;
    /// Silence blocks written as silent frames; false: passed over.
    bool playSilence = true;
    /// Silence blocks handed on as blocks (a VOC output), neither played nor passed over.
    bool keepSilence = false;
    /// The most bytes of a loop body kept in memory to play it again from an input that
    /// cannot seek; a longer body is played once, with a warning.
    std::size_t loopMemory = 1024 * 1024;
};

/// The parameters of a conversion that every reader takes.
struct RunContext {
    Pipeline& pipeline;
    RunError& error;
    WarningSink& warnings;
    Progress& progress;
    PlayOptions play;
};

/// An input that plays its whole sound, silences and events into a conversion.
class SoundReader {
  public:
    virtual ~SoundReader() = default;
    /// Plays everything into `context.pipeline`; false on a failure that ends the run, which
    /// `context.error` then holds.
    virtual bool play(RunContext& context) = 0;
};

/// The bytes of a frame that a piece of sound ended inside of, for the next piece of the same
/// sound to complete.
class FrameCarry {
  public:
    /// Completes the held frame from the front of `bytes`, then hands every whole frame to
    /// `deliver` (which returns false to stop) and keeps the bytes of the last partial one.
    template <typename Deliver>
    bool feed(std::span<const std::uint8_t> bytes, std::size_t frameSize, Deliver&& deliver) {
        if (!held_.empty()) {
            const std::size_t need = std::min(frameSize - held_.size(), bytes.size());
            held_.insert(held_.end(), bytes.begin(), bytes.begin() + static_cast<long>(need));
            bytes = bytes.subspan(need);
            if (held_.size() < frameSize) {
                return true;
            }
            if (!deliver(std::span<const std::uint8_t>(held_))) {
                return false;
            }
            held_.clear();
        }
        const std::size_t whole = bytes.size() / frameSize * frameSize;
        if (whole > 0 && !deliver(bytes.first(whole))) {
            return false;
        }
        held_.assign(bytes.begin() + static_cast<long>(whole), bytes.end());
        return true;
    }
    /// Bytes held of a partial frame.
    std::size_t held() const { return held_.size(); }
    /// Drops the partial frame, where its sound ends; returns the number of bytes dropped.
    std::size_t drop() {
        const std::size_t dropped = held_.size();
        held_.clear();
        return dropped;
    }

  private:
    std::vector<std::uint8_t> held_;
};

}  // namespace sonconv
