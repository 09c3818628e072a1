#pragma once
// The codings of sample bytes that pass between the readers, the sample converter and the
// writers: interleaved frames, little-endian, one value per channel.

#include <cstddef>
#include <cstdint>

namespace sonconv {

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

}  // namespace sonconv
