#pragma once
// What the conversion hands to a file writer: the output's format once, then whole frames in
// the output coding, events at frame positions (markers, text, loops that were played once),
// and the end.

#include <cstdint>
#include <span>
#include <string>

#include "sonconv/sample_coding.h"

namespace sonconv {

/// Something a VOC file says about its sound besides the samples, placed at the output frame
/// where it stood; or the same read from a WAVE file's metadata.
struct StreamEvent {
    enum class Kind : std::uint8_t { Marker, Text, LoopStart, LoopEnd };
    Kind kind = Kind::Marker;
    /// Output frames written before the event.
    std::uint64_t frame = 0;
    /// Marker: its number.
    std::uint16_t markerValue = 0;
    /// Text: the bytes as they are.
    std::string text;
    /// LoopStart: the repeat count of a loop whose body was written once (0xFFFF endless).
    std::uint16_t repeatCount = 0;
};

class FrameWriter {
  public:
    virtual ~FrameWriter() = default;
    /// Writes what comes before the samples; `format` is the output's, fixed from here on.
    virtual bool begin(const StreamFormat& format) = 0;
    /// Appends whole frames in the output coding.
    virtual bool write(std::span<const std::uint8_t> frames) = 0;
    /// Records an event at the current position; writers that keep none pass it over.
    virtual bool event(const StreamEvent& event) = 0;
    /// Completes the file. The output itself is committed by the caller.
    virtual bool finish() = 0;
    /// Why the last call failed.
    const std::string& error() const { return error_; }

  protected:
    std::string error_;
};

}  // namespace sonconv
