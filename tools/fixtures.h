#pragma once
// Test signals and files: PCM signals, WAVE files of every kind the converters take or refuse,
// and VOC files with any sequence of blocks. Used by the `songen` generator, the tests, the
// demo and the benchmarks.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

using Bytes = std::vector<std::uint8_t>;

enum class SignalKind { Tone, Sweep, Noise, Silence };

struct SignalSpec {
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
    SignalSpec signal;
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
SignalStream startSignal(const SignalSpec& signal, std::uint32_t rate, std::uint16_t channels,
                         std::uint16_t formatTag, std::uint16_t bits, std::uint64_t totalFrames);

/// Appends the next `byteCount` coded bytes of `stream` to `out`.
void appendSignalBytes(SignalStream& stream, std::size_t byteCount, Bytes& out);

/// The number of coded bytes that `frames` frames take (ADPCM: rounded up to whole bytes).
std::uint64_t codedBytesFor(std::uint16_t formatTag, std::uint16_t bits, std::uint16_t channels,
                            std::uint64_t frames);

/// `frames` frames of `signal` coded by `formatTag` and `bits`, as `SignalStream` describes.
Bytes codedSamples(const SignalSpec& signal, std::uint32_t rate, std::uint16_t channels,
                   std::uint16_t formatTag, std::uint16_t bits, std::uint32_t frames);

/// G.711 coding of one 16-bit linear sample.
std::uint8_t linearToAlaw(std::int16_t sample);
std::uint8_t linearToMulaw(std::int16_t sample);

/// `frames` frames of PCM (8-bit unsigned or 16-bit signed little-endian), channels
/// interleaved; every channel carries the same signal except that channel 2 of a tone is at
/// 1.5 times the frequency, so channel swaps show.
Bytes pcmSamples(const SignalSpec& signal, std::uint32_t rate, std::uint16_t channels,
                 std::uint16_t bits, std::uint32_t frames);

/// An extra RIFF chunk, written with its pad byte when its size is odd.
struct ExtraChunk {
    std::array<std::uint8_t, 4> tag{};
    Bytes contents;
};

struct WaveSpec {
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 22050;
    std::uint16_t bitsPerSample = 8;
    std::uint16_t blockAlign = 0;                  // 0: channels * ceil(bits / 8)
    bool extraSizeField = false;                   // an 18-byte format chunk (extraSize 0) for PCM
    Bytes extraFormatBytes;                        // non-PCM: extraSize and these bytes follow
    std::vector<ExtraChunk> chunksBeforeData;      // e.g. LIST, fact, JUNK
    std::optional<std::uint32_t> claimedDataSize;  // a data size other than the bytes given
};

/// A RIFF WAVE file holding `data` as its sample bytes. The format chunk has 16 bytes for PCM
/// (18 with `extraSizeField`), 18 plus `extraFormatBytes` for every other tag;
/// `avgBytesPerSec` is rate x channels x bits / 8. The chunks of `chunksBeforeData` follow in
/// order, then the data chunk; odd chunks get their pad byte, the data included. `riffSize`
/// counts the bytes really present.
Bytes makeWave(const WaveSpec& layout, const Bytes& data);

/// Everything of the file `makeWave` makes up to the first sample byte, for `dataBytes` sample
/// bytes: a writer streams the samples after it, then a zero pad byte when `dataBytes` is odd.
/// A `riffSize` beyond 32 bits is written as 0xFFFFFFFF.
Bytes waveFileHead(const WaveSpec& layout, std::uint64_t dataBytes);

/// A "fact" chunk giving the number of sample frames.
ExtraChunk factChunk(std::uint32_t frames);
/// A "LIST" chunk with an INFO software entry of odd length (so its pad byte is exercised).
ExtraChunk listChunk();

/// One VOC block: its type and body; the length field is the body's size unless overridden.
struct VocBlock {
    std::uint8_t type = 0;
    Bytes body;
    std::optional<std::uint32_t> lengthOverride;
};

struct VocSpec {
    std::uint16_t version = 0x0114;
    std::optional<std::uint16_t> versionCheck;  // default: the correct check for `version`
    bool terminator = true;                     // end with a Terminator byte
};

/// A VOC file: the 26-byte header, the blocks, and a Terminator unless `layout` says otherwise.
/// A block of type 0 is written as the single byte 0 followed by its body (bytes after a
/// Terminator); every other block as type, u24 length (its low 24 bits) and body.
Bytes makeVoc(const std::vector<VocBlock>& blocks, const VocSpec& layout = {});

/// The 26-byte header of `makeVoc`.
Bytes vocFileHead(const VocSpec& layout);
/// A block's type and u24 length, for a writer that streams the body after it.
Bytes vocBlockHead(std::uint8_t type, std::uint32_t length);
/// The bytes of one block as `makeVoc` writes it.
Bytes encodeVocBlock(const VocBlock& block);

VocBlock soundDataBlock(std::uint8_t timeConstant, const Bytes& samples,
                        std::uint8_t packMethod = 0);
VocBlock soundContinueBlock(const Bytes& samples);
VocBlock silenceBlock(std::uint16_t silenceLength, std::uint8_t timeConstant);
VocBlock markerBlock(std::uint16_t value);
VocBlock textBlock(const std::string& text);
VocBlock repeatStartBlock(std::uint16_t repeatCount);
VocBlock repeatEndBlock();
VocBlock extendedBlock(std::uint16_t timeConstant, std::uint8_t mode, std::uint8_t packMethod = 0);
VocBlock newSoundDataBlock(std::uint32_t sampleRate, std::uint8_t sampleBits,
                           std::uint8_t channelCount, std::uint16_t codec, const Bytes& samples);
VocBlock rawBlock(std::uint8_t type, const Bytes& body);

}  // namespace tools
