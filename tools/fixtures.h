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
    double frequency = 440.0;     // Hz; the start frequency of a sweep
    double endFrequency = 0.0;    // Hz; a sweep's last frequency (logarithmic sweep)
    double amplitude = 0.8;       // of full scale
    std::uint32_t seed = 1;       // noise
};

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
    std::uint16_t blockAlign = 0;      // 0: channels * ceil(bits / 8)
    bool extraSizeField = false;       // an 18-byte format chunk (extraSize 0) for PCM
    Bytes extraFormatBytes;            // non-PCM: extraSize and these bytes follow
    std::vector<ExtraChunk> chunksBeforeData;  // e.g. LIST, fact, JUNK
    std::optional<std::uint32_t> claimedDataSize;  // a data size other than the bytes given
};

/// A RIFF WAVE file holding `data` as its sample bytes.
Bytes makeWave(const WaveSpec& spec, const Bytes& data);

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

/// A VOC file: the 26-byte header, the blocks, and a Terminator unless `spec` says otherwise.
Bytes makeVoc(const std::vector<VocBlock>& blocks, const VocSpec& spec = {});

VocBlock soundDataBlock(std::uint8_t timeConstant, const Bytes& samples, std::uint8_t packMethod = 0);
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
