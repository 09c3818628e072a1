#pragma once
// The stream vocabulary of the converter: the codings of sample bytes that pass between the
// readers, the conversion and the writers (interleaved frames, little-endian, one value per
// channel), and what the conversion hands to a file writer: the output's format once, then
// whole frames in the output coding, events at frame positions, and the end.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace sonconv {

/// Exit statuses.
inline constexpr int kStatusConverted = 0;
inline constexpr int kStatusFailed = 1;
inline constexpr int kStatusUsage = 2;

enum class SampleCoding : std::uint8_t {
    Unsigned8,  // 8-bit unsigned PCM, 128 is the zero line
    Signed16,
    Signed24,
    Signed32,
    Float32,  // IEEE float, full scale at +-1.0
    Float64,
    Alaw,  // G.711, one byte per sample
    Mulaw,
};

/// Bytes of one sample of `coding`.
constexpr std::size_t bytesPerSample(SampleCoding coding) {
    switch (coding) {
        case SampleCoding::Unsigned8:
        case SampleCoding::Alaw:
        case SampleCoding::Mulaw:
            return 1;
        case SampleCoding::Signed16:
            return 2;
        case SampleCoding::Signed24:
            return 3;
        case SampleCoding::Signed32:
        case SampleCoding::Float32:
            return 4;
        case SampleCoding::Float64:
            return 8;
    }
    return 1;
}

/// A short name for messages: "8-bit PCM", "16-bit PCM", ..., "A-law", "mu-law".
const char* sampleCodingName(SampleCoding coding);

/// The layout of a stream of frames.
struct StreamFormat {
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    SampleCoding coding = SampleCoding::Signed16;
    /// Bits of each integer PCM sample that carry the signal, counted from the top; the
    /// others are not part of the sample. Equal to the sample's width unless a WAVE file's
    /// valid bits say fewer.
    std::uint16_t validBits = 16;

    std::size_t frameSize() const { return bytesPerSample(coding) * channels; }
};

/// Something a VOC file says about its sound besides the samples, placed at the output frame
/// where it stood; or the same read from a WAVE file's metadata.
struct StreamEvent {
    enum class Kind : std::uint8_t { Marker, Text, LoopStart, LoopEnd, Silence };
    Kind kind = Kind::Marker;
    /// Output frames written before the event.
    std::uint64_t frame = 0;
    /// Marker: its number.
    std::uint16_t markerValue = 0;
    /// Text: the bytes as they are.
    std::string text;
    /// LoopStart: the repeat count of a loop whose body was written once (0xFFFF endless).
    std::uint16_t repeatCount = 0;
    /// Silence kept as a block (--silence=keep, VOC output only): its length field and time
    /// constant as the input's block gave them.
    std::uint16_t silenceLength = 0;
    std::uint8_t silenceTimeConstant = 0;
};

/// Why an output could not be written: the step that failed with its system error number, or
/// a limit of the output's format. The run forms the line, with the output's name, from it.
enum class WriteFaultKind : std::uint8_t {
    None,
    CannotWrite,
    CannotSetMode,
    CannotRename,
    RateNotInOldLayout,  // `value` is the rate
    WavePast4GiB,
};

struct WriteFault {
    WriteFaultKind kind = WriteFaultKind::None;
    int error = 0;
    std::uint64_t value = 0;
};

class FrameWriter {
  public:
    virtual ~FrameWriter() = default;
    /// Writes what comes before the samples; `format` is the output's, fixed from here on.
    virtual bool begin(const StreamFormat& format) = 0;
    /// Appends whole frames in the output coding.
    virtual bool write(std::span<const std::uint8_t> frames) = 0;
    /// Whether the writer lends the room at the end of the buffer its bytes leave from, so
    /// that frames can be made there rather than handed to `write`.
    virtual bool lendsRoom() const { return false; }
    /// The free room of that buffer, at least one frame of `frameBytes` and whole frames where
    /// the writer cuts its output at frames; empty after a failure (a full buffer is written
    /// out first). Only where `lendsRoom()`.
    virtual std::span<std::uint8_t> room(std::size_t frameBytes) {
        static_cast<void>(frameBytes);
        return {};
    }
    /// Takes the first `bytes` of the room as whole frames appended, as `write` would take
    /// them.
    virtual bool commitRoom(std::size_t bytes) {
        static_cast<void>(bytes);
        return false;
    }
    /// Records an event at the current position; writers that keep none pass it over.
    virtual bool event(const StreamEvent& event) = 0;
    /// Completes the file. The output itself is committed by the caller.
    virtual bool finish() = 0;
    /// Whether a marker event would still be kept; false once the writer keeps no more.
    virtual bool takesMarkers() const { return true; }
    /// How many more marker events are kept; the one after them is left out with a warning,
    /// and those after it change nothing.
    virtual std::uint64_t markerRoom() const { return UINT64_MAX; }
    /// Whether a text event would still be kept; false once the writer keeps no more.
    virtual bool takesText() const { return true; }
    /// Why the last call failed.
    const WriteFault& fault() const { return fault_; }

  protected:
    WriteFault fault_;
};

}  // namespace sonconv
