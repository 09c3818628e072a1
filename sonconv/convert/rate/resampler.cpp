#include "sonconv/convert/rate/resampler.h"

#include <soxr.h>

#include <algorithm>
#include <numeric>

namespace sonconv {

namespace {

// Frames per call of soxr. Small enough that the buffers stay a few dozen KiB, large enough
// that the cost of a call is lost in the filtering.
constexpr std::size_t kOutputFrames = 8192;
constexpr std::size_t kHoldFrames = 2048;

unsigned long recipeOf(RateQuality quality) {
    switch (quality) {
        case RateQuality::low:
            return SOXR_LQ;
        case RateQuality::medium:
            return SOXR_MQ;
        case RateQuality::bits16:
            return SOXR_16_BITQ;
        case RateQuality::bits20:
            return SOXR_20_BITQ;
        case RateQuality::bits24:
            return SOXR_24_BITQ;
        case RateQuality::bits28:
            return SOXR_28_BITQ;
    }
    return SOXR_HQ;
}

}  // namespace

void SoxrDeleter::operator()(soxr* handle) const {
    soxr_delete(handle);
}

std::optional<Resampler> Resampler::create(const RateConversion& conversion, RateFault& fault) {
    const auto inRange = [](std::uint32_t rate) { return rate >= kMinRate && rate <= kMaxRate; };
    if (!inRange(conversion.inputRate) || !inRange(conversion.outputRate)) {
        fault = {RateFaultKind::RateOutOfRange, conversion.inputRate, {}};
        return std::nullopt;
    }
    if (conversion.channels != 1 && conversion.channels != 2) {
        fault = {RateFaultKind::Channels, conversion.inputRate, {}};
        return std::nullopt;
    }
    std::unique_ptr<soxr, SoxrDeleter> handle;
    if (conversion.inputRate != conversion.outputRate) {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(recipeOf(conversion.quality), 0);
        // One thread: a second one buys little for one or two channels and costs a core that
        // a batch of conversions run side by side would rather have.
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t failure = nullptr;
        handle.reset(soxr_create(conversion.inputRate, conversion.outputRate,
                                 static_cast<unsigned>(conversion.channels), &failure, &io,
                                 &quality, &runtime));
        if (failure != nullptr || !handle) {
            fault = {RateFaultKind::CannotStart, conversion.inputRate,
                     failure != nullptr ? failure : "out of memory"};
            return std::nullopt;
        }
    }
    return Resampler(conversion, std::move(handle));
}

Resampler::Resampler(const RateConversion& conversion, std::unique_ptr<soxr, SoxrDeleter> handle)
    : conversion_(conversion), handle_(std::move(handle)) {
    if (handle_) {
        output_.resize(kOutputFrames * channels());
        hold_.resize(kHoldFrames * channels());
        last_.resize(channels());
    }
}

std::uint64_t Resampler::framesFor(std::uint64_t inputFrames) const {
    const std::uint64_t in = conversion_.inputRate;
    const std::uint64_t out = conversion_.outputRate;
    // inputFrames × out overflows 64 bits only past 2^44 frames, years of sound at any rate.
    return (inputFrames * out + in / 2) / in;
}

void Resampler::write(std::span<const float> input, const FrameSink& sink) {
    input = input.first(input.size() - input.size() % channels());
    if (input.empty()) {
        return;
    }
    if (!handle_) {
        sink(input);
        return;
    }
    if (inputFrames_ == 0) {
        startSignal(input.first(channels()));
    }
    inputFrames_ += input.size() / channels();
    std::copy(input.end() - static_cast<std::ptrdiff_t>(channels()), input.end(), last_.begin());
    feed(input, sink);
}

void Resampler::finish(const FrameSink& sink, std::span<const float> next) {
    if (handle_ && inputFrames_ > 0) {
        // The last frame (or the next sound's first) held until soxr has made every frame of
        // the signal: the tail of the filter then sees a level signal instead of the silence a
        // flush would feed it, which would ring at the end and click against what follows.
        limit_ = framesFor(inputFrames_);
        fillHold(next.size() == channels() ? next : std::span<const float>(last_));
        while (emitted_ < limit_) {
            feed(hold_, sink);
        }
        soxr_clear(handle_.get());
    }
    inputFrames_ = 0;
    emitted_ = 0;
    toDrop_ = 0;
    limit_ = UINT64_MAX;
}

void Resampler::fillHold(std::span<const float> frame) {
    for (std::size_t i = 0; i < hold_.size(); i += channels()) {
        std::copy(frame.begin(), frame.end(), hold_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void Resampler::startSignal(std::span<const float> first) {
    // The first frame held before the signal, for the same reason as the last one after it.
    // soxr makes its first frame, the one at the start of the held frames, once it holds its
    // filter's reach of input after it: so many held frames keep the signal's start out of
    // reach of the silence before them. The count is rounded up to a whole period of the two
    // rates, so that the held frames make a whole number of output frames and dropping them
    // leaves the signal exactly aligned.
    fillHold(first);
    std::uint64_t held = 0;
    std::uint64_t made = 0;
    while (made == 0) {
        const Step done = step(hold_);
        held += done.framesTaken;
        made += done.framesMade;
    }
    const std::uint64_t period =
        conversion_.inputRate / std::gcd(conversion_.inputRate, conversion_.outputRate);
    const std::uint64_t total = (held + period - 1) / period * period;
    for (std::uint64_t left = total - held; left > 0;) {
        const std::size_t part =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, kHoldFrames));
        const Step done = step(std::span<const float>(hold_).first(part * channels()));
        left -= done.framesTaken;
        made += done.framesMade;
    }
    const std::uint64_t drop =
        total / period *
        (conversion_.outputRate / std::gcd(conversion_.inputRate, conversion_.outputRate));
    toDrop_ = drop > made ? drop - made : 0;
}

Resampler::Step Resampler::step(std::span<const float> input) {
    std::size_t taken = 0;
    std::size_t made = 0;
    soxr_process(handle_.get(), input.data(), input.size() / channels(), &taken, output_.data(),
                 kOutputFrames, &made);
    return Step{taken, made};
}

void Resampler::feed(std::span<const float> input, const FrameSink& sink) {
    while (!input.empty() && emitted_ < limit_) {
        const Step done = step(input);
        input = input.subspan(done.framesTaken * channels());
        std::uint64_t frames = done.framesMade;
        std::uint64_t from = std::min(toDrop_, frames);
        toDrop_ -= from;
        frames = std::min(frames - from, limit_ - emitted_);
        if (frames > 0) {
            emitted_ += frames;
            sink(std::span<const float>(output_).subspan(from * channels(), frames * channels()));
        }
    }
}

}  // namespace sonconv
