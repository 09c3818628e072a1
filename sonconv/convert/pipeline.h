#pragma once
// The middle of a conversion: the readers hand it sound in the input's format, silences and
// events; it fixes the output format from the first sound and the request, converts every
// later sound to it, keeps the output frame count for the events, and hands the frames to the
// file writer. Silences and events that come before the first sound wait until it is known.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sonconv/convert/rate/rate_stage.h"
#include "sonconv/convert/sample_converter.h"
#include "sonconv/report/problems.h"
#include "sonconv/stream.h"

namespace sonconv {

enum class FileKind : std::uint8_t { Wave, Voc };

/// The coding asked for: PCM of the default sign for its width (8-bit unsigned, wider
/// signed), signed or unsigned PCM by name, 32-bit float (WAVE only), A-law or mu-law, or an 8-bit
/// ADPCM (VOC only).
enum class OutputEncoding : std::uint8_t {
    Default,
    Pcm,
    SignedPcm,
    UnsignedPcm,
    Float,
    Alaw,
    Mulaw,
    // The 8-bit ADPCMs of a VOC file, mono: the pipeline hands the writer 16-bit frames.
    Adpcm8To4,
    Adpcm8To3,
    Adpcm8To2,
};

/// Whether `encoding` is one of the 8-bit ADPCMs.
constexpr bool isAdpcm8(OutputEncoding encoding) {
    return encoding == OutputEncoding::Adpcm8To4 || encoding == OutputEncoding::Adpcm8To3 ||
           encoding == OutputEncoding::Adpcm8To2;
}

/// The most output one input may make unless --max-duration says otherwise: a day.
inline constexpr std::uint64_t kDefaultMaxSeconds = 24 * 3600;

/// What the command line asks of the output; 0 means "as the input".
struct OutputRequest {
    FileKind kind = FileKind::Wave;
    /// 8, 16, 24 or 32 (24 and 32 for a WAVE output); 0: the default.
    unsigned bits = 0;
    unsigned channels = 0;
    OutputEncoding encoding = OutputEncoding::Default;
    bool oldLayout = false;
    /// Markers, text and loops are handed to the writer; without, they are left out.
    bool metadata = true;
    /// Hz; 0: the first sound's.
    std::uint32_t rate = 0;
    /// TPDF dither where the width is reduced.
    bool dither = false;
    /// The most seconds of output one input may make; past them the run fails.
    std::uint64_t maxSeconds = kDefaultMaxSeconds;
};

/// The rate at which the old VOC layout holds sound of `rate` and `channels`: for mono the rate
/// of the nearest time constant; for stereo `rate` itself where the nearest Extended constant
/// gives it within 0.1 %, else that constant's rate. A rate outside what the layout holds
/// stays as it is, for the writer to refuse.
std::uint32_t oldLayoutRate(std::uint32_t rate, std::uint16_t channels);

/// The output format for sound of `input`: its rate and channels unless the request gives
/// them (for the old layout, the rate it holds); A-law, mu-law or 32-bit float when asked for; for
/// a VOC output A-law and mu-law kept unless PCM or a width is asked for; else PCM of the width
/// asked for, or of 8 bits for 8-bit input (16 for signed PCM), of 16 bits for the rest (8 for
/// unsigned PCM); 16-bit PCM for the 8-bit ADPCMs, which the writer encodes.
StreamFormat outputFormatFor(const StreamFormat& input, const OutputRequest& request);

class Pipeline {
  public:
    /// A failure is recorded in `error` (and every later call returns false); warnings go to
    /// `warnings`.
    Pipeline(const OutputRequest& request, FrameWriter& writer, RunError& error,
             WarningSink& warnings);

    /// Sound of `format` (whole frames); `where` names its place in the input for messages
    /// ("the block at offset 1234"). Sound at another rate than the output's goes through the
    /// rate stage, as does sound whose width --dither reduces; other channel counts are mapped
    /// to the output's. False on an error, which the run's error then holds.
    bool sound(const StreamFormat& format, std::span<const std::uint8_t> frames,
               const std::string& where);
    /// Fixes the output format for sound of `format` before any frames arrive (a WAVE input).
    bool start(const StreamFormat& format);
    /// `periods` sample periods of silence at `rate`: round(periods x output rate / rate)
    /// frames of silence.
    bool silence(std::uint64_t periods, std::uint32_t rate);
    /// An event at the current output position.
    bool event(StreamEvent event);
    /// Ends the output. An input that gave no sample at all (silence counts as sound) is a
    /// failure: nothing has been handed to the writer then, not even its header.
    bool finish();

    /// Output frames so far.
    std::uint64_t frames() const { return frames_; }
    /// A count that grows with everything that will be written: the frames written, those the
    /// rate stage holds, and the periods of silence waiting for the first sound.
    std::uint64_t outputMark() const {
        return frames_ + (stage_ ? stage_->pendingFrames() : 0) + waitingPeriods_;
    }
    /// Whether a marker event would still change the output: the writer has room for it, or
    /// for the one it leaves out with a warning, after those the rate stage holds.
    bool takesMarkers() const {
        return request_.metadata && writer_.takesMarkers() && heldMarkers_ <= writer_.markerRoom();
    }
    /// Whether a text event would still change the output: the writer keeps it, or a rate
    /// stage may hold it, where enough held events end the stretch of sound being converted.
    bool takesText() const {
        return request_.metadata && (writer_.takesText() || stage_.has_value());
    }
    /// The output's format, once fixed.
    const std::optional<StreamFormat>& outputFormat() const { return output_; }

  private:
    bool fixFormat(const StreamFormat& format);
    /// A sound of another format than the first is made into the output's: a loss under
    /// --strict, said once.
    void noteChangedFormat(const StreamFormat& format, const std::string& where);
    bool writeSilence(std::uint64_t frames);
    /// Converts `frames` (whole frames of `frameSize` bytes) and hands them to the writer.
    bool writeConverted(std::span<const std::uint8_t> frames, std::size_t frameSize);
    /// The same, into the room the writer lends at the end of its buffer.
    bool convertIntoWriter(std::span<const std::uint8_t> frames, std::size_t frameSize);
    /// Hands frames of the rate stage to the writer, with the events held for positions
    /// within them placed where they belong.
    bool writeStaged(std::span<const std::uint8_t> frames);
    /// Ends the sound in the rate stage (leading into `next`, the first frame of `nextFormat`,
    /// or into silence, or held) and writes what was held for it.
    bool endStage(const StreamFormat* nextFormat, std::span<const std::uint8_t> next,
                  bool intoSilence);
    bool writerFailed();
    /// Records why the rate stage refused a sound of the input, at `where`.
    bool failRate(const std::string& where, const RateFault& fault);
    /// Begins the writer before the first thing it is handed (the first sample, or an event
    /// once a sample follows it), so that an input without sound writes nothing at all.
    bool beginWriter();
    /// Hands `event` to the writer, or holds it until the first sample.
    bool writeEvent(const StreamEvent& event);
    /// Warns once about a sound that the output's format, fixed by the first sound, reduces.
    void noteReduced(const StreamFormat& format, const std::string& where);
    /// Whether `count` more output frames stay within --max-duration; a failure if not.
    bool allow(std::uint64_t count);

    OutputRequest request_;
    FrameWriter& writer_;
    RunError& error_;
    WarningSink& warnings_;
    std::optional<StreamFormat> first_;
    bool formatChangeNoted_ = false;
    bool begun_ = false;
    bool reducedNoted_ = false;
    bool keptSilence_ = false;
    // Events at frame 0, held until the first sample begins the writer.
    std::vector<StreamEvent> beforeFirstSample_;
    std::optional<StreamFormat> output_;
    std::optional<StreamFormat> converterInput_;
    std::unique_ptr<SampleConverter> converter_;
    std::vector<std::uint8_t> converted_;
    std::uint64_t frames_ = 0;
    std::optional<RateStage> stage_;
    ByteSink stageSink_;
    // Events at output positions that the rate stage has not reached yet, in order.
    std::vector<StreamEvent> held_;
    // The markers among them.
    std::uint64_t heldMarkers_ = 0;

    // Silences and events before the first sound, in order.
    struct Waiting {
        bool isSilence = false;
        std::uint64_t periods = 0;
        std::uint32_t rate = 0;
        StreamEvent event;
    };
    std::vector<Waiting> waiting_;
    std::size_t waitingTextBytes_ = 0;
    std::uint64_t waitingPeriods_ = 0;
    bool waitingDropped_ = false;
};

}  // namespace sonconv
