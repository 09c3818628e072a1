#pragma once
// The part of a conversion that changes the rate or dithers. Sound of any input format goes in
// (whole interleaved frames, one sound after another, each at its own rate); frames in the
// output's coding, channels and rate come out. On the way the samples are floats: the
// channels are mapped first (so the rate converter runs on the output's channels), then the
// rate is converted, then the samples are quantised, with TPDF dither where it is asked for
// and the sound's width is reduced.
//
// A sound at another rate than the one before ends the converter of that one, leading into
// the new sound's first frame, so that the seam has no click; sounds at the same rate run on
// through one converter, whatever their channels or codings.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sonconv/convert/rate/dither.h"
#include "sonconv/convert/rate/resampler.h"
#include "sonconv/stream.h"

namespace sonconv {

/// Where the stage's frames go, in the output coding; false when they could not be written.
using ByteSink = std::function<bool(std::span<const std::uint8_t>)>;

/// Whether `dither` applies to sound of `input` made into `output`: its width is reduced
/// (16 to 8 bits, 24 or 32 bits or float to 16 or 8), and the output is PCM.
bool ditherApplies(const StreamFormat& input, const StreamFormat& output);

class RateStage {
  public:
    /// `output`: any coding but Float64; 1 or 2 channels; kMinRate to kMaxRate. 24-bit and
    /// 32-bit PCM and float outputs are never dithered.
    RateStage(const StreamFormat& output, bool dither);

    /// Converts `frames` (whole frames of `format`) and hands what is ready to `sink`. False
    /// when the sound's rate cannot be converted (outside kMinRate to kMaxRate), with the
    /// reason in error(); nothing of this sound is taken then.
    bool sound(const StreamFormat& format, std::span<const std::uint8_t> frames,
               const ByteSink& sink);

    /// Ends the sound given so far and hands the rest of its frames to `sink`. `next`, when
    /// given, is the first frame (of `nextFormat`) of the sound that follows by another way
    /// (at the output's rate, undithered): the end leads into it. Without it the last frame is
    /// held.
    void end(const ByteSink& sink, const StreamFormat* nextFormat = nullptr,
             std::span<const std::uint8_t> next = {});
    /// Ends the sound given so far leading into silence.
    void endIntoSilence(const ByteSink& sink);

    /// Output frames that the sound given so far makes and that have not come out yet.
    std::uint64_t pendingFrames() const;
    /// Whether a sound has been given and not ended.
    bool holdsSound() const {
        return !short_.empty() || (resampler_ && resampler_->signalFrames() > 0);
    }

    const RateFault& fault() const { return fault_; }

  private:
    /// Decodes every sample of `frames` (whole frames of `format`) to floats of full scale
    /// ±1, in `decoded_`.
    void decode(const StreamFormat& format, std::span<const std::uint8_t> frames);
    /// Decodes `frames` of `format` into floats of the output's channels, in `mapped_`.
    void toOutputChannels(const StreamFormat& format, std::span<const std::uint8_t> frames);
    /// Quantises `frames` (floats of the output's channels) and hands them to `sink`.
    void emit(std::span<const float> frames, const ByteSink& sink);
    /// Whether `count` frames of `format` can skip the floats: their rate and channels are
    /// the output's, their samples are whole numbers of at most 16 bits, the output is 8-bit,
    /// and they are too many to be held as a short signal.
    bool skipsFloats(const StreamFormat& format, std::size_t count) const;
    /// Quantises such frames from their whole numbers, to the bytes the floats would give, and
    /// hands them to `sink` after the short signal held before them.
    void emitWhole(const StreamFormat& format, std::span<const std::uint8_t> frames,
                   const ByteSink& sink);
    void finishSignal(const ByteSink& sink, std::span<const float> next);
    /// Keeps the finished converter for a later sound at its rate.
    void park();
    /// The converter for sound at `rate`: a kept one, or a new one; false when it cannot be
    /// made, with the reason in error().
    bool takeResampler(std::uint32_t rate);
    /// Floats of a signal's start that are held back while it may yet be a short one.
    std::size_t shortLimit() const;
    /// Converts the short signal held back, leading into `next` when given.
    void emitShort(const ByteSink& sink, std::span<const float> next);

    StreamFormat output_;
    bool ditherRequested_ = false;
    bool ditherNow_ = false;
    TpdfDither dither_;
    std::optional<Resampler> resampler_;
    // The converters of the rates met most recently, oldest first.
    std::vector<Resampler> idle_;
    // The start of the signal, while it is short enough to be converted without the filter.
    std::vector<float> short_;
    std::vector<float> made_;
    std::vector<std::int16_t> narrow_;
    std::vector<std::int32_t> integers_;
    std::vector<double> reals_;
    std::vector<float> decoded_;
    std::vector<float> mapped_;
    std::vector<std::int16_t> wide_;
    std::vector<std::uint8_t> bytes_;
    RateFault fault_;
    bool sinkFailed_ = false;
};

}  // namespace sonconv
