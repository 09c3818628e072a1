#pragma once
// A streaming rate converter over libsoxr: interleaved float frames (full scale ±1.0) of one or
// two channels in, the same at another rate out, in constant memory whatever the length of the
// signal.
//
// Each signal is converted as if it went on before its first frame and after its last with
// those frames held: the filter then sees no step at either end, so a signal that stops at one
// rate and goes on at another has no click at the seam, and a signal of N frames gives
// exactly round(N × output rate ÷ input rate) frames, aligned with it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// libsoxr's handle; only resampler.cpp sees its definition.
struct soxr;

namespace sonconv {

/// The rates the converter takes, in Hz.
inline constexpr std::uint32_t kMinRate = 1000;
inline constexpr std::uint32_t kMaxRate = 1'000'000;

/// soxr's filter recipes, from the cheapest to the cleanest. `bits16` and up are linear-phase
/// filters whose stopband rejection matches the named width; `low` and `medium` are 16-bit
/// filters with a wider transition band.
enum class RateQuality { low, medium, bits16, bits20, bits24, bits28 };

/// The recipe sonconv converts with, for its 8-bit and 16-bit outputs alike. Measured by
/// docs/rate-quality.py against SoX's default (its 20-bit recipe, dithered) and `sox -D`: at
/// both widths soxr's 16-bit recipe, which keeps SoX's bandwidth and flat passband, gives the
/// same SINAD and leaves its images and aliases at or under the noise of the output's width,
/// and it is the fastest recipe that does. soxr's 20-bit recipe measures the same but for the
/// 48000 to 44100 Hz alias, which it leaves at -122 dBFS, 4 dB above the dither noise that hides
/// SoX's own (sonconv does not dither from 16 to 16 bits); the 28-bit recipe hides it too but
/// runs on doubles at half the speed. The medium and low recipes roll the passband off or cut
/// it to two thirds.
inline constexpr RateQuality kRateQuality = RateQuality::bits16;

/// One conversion: rates in Hz (kMinRate to kMaxRate), interleaved channels (1 or 2).
struct RateConversion {
    std::uint32_t inputRate = 0;
    std::uint32_t outputRate = 0;
    int channels = 1;
    RateQuality quality = kRateQuality;
};

/// Where converted frames go: called with each block of interleaved frames as it is made.
using FrameSink = std::function<void(std::span<const float>)>;

/// Why a converter could not be made: the kind of refusal, the input rate it was for, and
/// soxr's own words where soxr refused. The pipeline forms the line from it.
enum class RateFaultKind : std::uint8_t {
    None,
    RateOutOfRange,
    Channels,
    CannotStart,
};

struct RateFault {
    RateFaultKind kind = RateFaultKind::None;
    std::uint32_t rate = 0;
    std::string reason;
};

/// Releases a soxr handle.
struct SoxrDeleter {
    void operator()(soxr* handle) const;
};

/// Converts one signal after another at a fixed pair of rates. Frames go in with write() and
/// the signal ends with finish(); every block of converted frames goes to the caller's sink as
/// it is made. With equal rates the frames pass unchanged.
class Resampler {
  public:
    /// A converter for `conversion`, or nothing with the reason in `fault` (rates out of range,
    /// a channel count other than 1 or 2, or soxr's own refusal).
    static std::optional<Resampler> create(const RateConversion& conversion, RateFault& fault);

    const RateConversion& conversion() const { return conversion_; }

    /// Converts `input`, whole interleaved frames, and hands what is ready to `sink`.
    void write(std::span<const float> input, const FrameSink& sink);

    /// Ends the signal: hands `sink` the rest of its frames, so that the signal gave
    /// framesFor(its frames) in all, and makes the converter ready for a new signal at the
    /// same rates. `next`, when given, is the first frame of the sound that follows at another
    /// rate: the end of this signal then leads into it instead of staying at its last frame,
    /// so the two meet without a step.
    void finish(const FrameSink& sink, std::span<const float> next = {});

    /// Frames of the signal given so far (0 for a converter that passes frames unchanged).
    std::uint64_t signalFrames() const { return inputFrames_; }

    /// Frames that the signal given so far makes and that have not been handed out yet.
    std::uint64_t pendingFrames() const {
        return handle_ && inputFrames_ > 0 ? framesFor(inputFrames_) - emitted_ : 0;
    }

    /// Frames of output for `inputFrames` of input: inputFrames × output ÷ input, rounded.
    std::uint64_t framesFor(std::uint64_t inputFrames) const;

  private:
    Resampler(const RateConversion& conversion, std::unique_ptr<soxr, SoxrDeleter> handle);

    std::size_t channels() const { return static_cast<std::size_t>(conversion_.channels); }
    void startSignal(std::span<const float> first);
    void fillHold(std::span<const float> frame);
    /// One call of soxr on the front of `input`: the frames it took, the frames it made into
    /// the output buffer.
    struct Step {
        std::size_t framesTaken = 0;
        std::size_t framesMade = 0;
    };
    Step step(std::span<const float> input);
    /// Feeds every frame of `input`; hands on what comes out once the frames still to be
    /// dropped are gone, up to `limit_` frames of the signal in all.
    void feed(std::span<const float> input, const FrameSink& sink);

    RateConversion conversion_;
    std::unique_ptr<soxr, SoxrDeleter> handle_;
    std::vector<float> output_;
    std::vector<float> hold_;
    std::vector<float> last_;
    std::uint64_t inputFrames_ = 0;
    std::uint64_t emitted_ = 0;
    std::uint64_t toDrop_ = 0;
    std::uint64_t limit_ = UINT64_MAX;
};

}  // namespace sonconv
