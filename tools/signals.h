#pragma once
// Test signals: tones, sweeps, noise and silence, generated piece by piece and coded as PCM,
// G.711 or ADPCM. Used by the containers of `tools/containers.h`, the `songen` generator, the
// tests, the demo and the benchmarks.

#include <cstdint>
#include <vector>

namespace tools {

using Bytes = std::vector<std::uint8_t>;

enum class SignalKind { Tone, Sweep, Noise, Silence };

struct SignalShape {
    SignalKind kind = SignalKind::Tone;
    double frequency = 440.0;   // Hz; the start frequency of a sweep
    double endFrequency = 0.0;  // Hz; a sweep's last frequency (logarithmic sweep)
    double amplitude = 0.8;     // of full scale
    std::uint32_t seed = 1;     // noise
};

/// A signal generated piece by piece, in any coding: every piece continues the one before,
/// and the bytes are the same whatever the sizes of the pieces, so large files can be written
/// in pieces and still equal the same file made in memory. Samples are formed as 16-bit linear
/// values first (`amplitude` x 32767 x the signal, rounded) and then coded:
/// - `formatTag` 1 (PCM): `bits` up to 8 give unsigned bytes (the 16-bit value's high byte plus
///   128); more bits give ceil(bits / 8) signed little-endian bytes, the 16-bit value in the top
///   two of them;
/// - 6 and 7: one G.711 A-law or mu-law byte per sample;
/// - 0x0200: 4-bit adaptive ADPCM nibbles, two samples per byte, the first in the high nibble;
/// - any other tag: bytes as for PCM of `bits`.
/// Silence is 0 throughout, so it codes as 0x80 (8-bit PCM), 0x00 (16-bit PCM, and the
/// ADPCM nibble 0), 0xD5 (A-law) and 0xFF (mu-law).
struct SignalStream {
    SignalShape signal;
    std::uint32_t rate = 22050;
    std::uint16_t channels = 1;
    std::uint16_t formatTag = 1;
    std::uint16_t bits = 8;
    std::uint64_t totalFrames = 0;  // a sweep's length: it reaches endFrequency there
    std::uint64_t nextFrame = 0;    // the frame the next generated piece starts with
    std::uint32_t noiseState = 1;
    std::vector<std::int32_t> adpcmPredicted;  // per channel
    std::vector<std::int32_t> adpcmStep;       // per channel
    std::vector<std::int16_t> linear;          // the batch being coded
    Bytes pending;                             // coded bytes not yet handed out
    std::size_t pendingStart = 0;
};

/// A stream at its first frame.
SignalStream startSignal(const SignalShape& signal, std::uint32_t rate, std::uint16_t channels,
                         std::uint16_t formatTag, std::uint16_t bits, std::uint64_t totalFrames);

/// Appends the next `byteCount` coded bytes of `stream` to `out`.
void appendSignalBytes(SignalStream& stream, std::size_t byteCount, Bytes& out);

/// The number of coded bytes that `frames` frames take (ADPCM: rounded up to whole bytes).
std::uint64_t codedBytesFor(std::uint16_t formatTag, std::uint16_t bits, std::uint16_t channels,
                            std::uint64_t frames);

/// `frames` frames of `signal` coded by `formatTag` and `bits`, as `SignalStream` describes.
Bytes codedSamples(const SignalShape& signal, std::uint32_t rate, std::uint16_t channels,
                   std::uint16_t formatTag, std::uint16_t bits, std::uint32_t frames);

/// G.711 coding of one 16-bit linear sample.
std::uint8_t linearToAlaw(std::int16_t sample);
std::uint8_t linearToMulaw(std::int16_t sample);

/// `frames` frames of PCM (8-bit unsigned or 16-bit signed little-endian), channels
/// interleaved; every channel carries the same signal except that channel 2 of a tone is at
/// 1.5 times the frequency, so channel swaps show.
Bytes pcmSamples(const SignalShape& signal, std::uint32_t rate, std::uint16_t channels,
                 std::uint16_t bits, std::uint32_t frames);

}  // namespace tools
