#pragma once
// Shared helpers of the converter's tests: whole runs in-process, the expected texts, VOC
// records written out byte by byte (independently of the code under test), and a plain
// reference of the reduction that filters a whole signal at once.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "sonblok/sonblok.h"
#include "tests/support/harness.h"
#include "tools/fixtures.h"

namespace sonblok_test {

using Bytes = std::vector<std::uint8_t>;

inline const std::string kBanner =
    "Quavrine WAVE to VOC Conversion Utility Version 2.12\n"
    "Copyright (c) Quavrine. All rights reserved.\n"
    "Converts RIFF WAVE files into Quavrine voice files.\n\n";
inline const std::string kUsage = "Usage : SONBLOK <inFile.WAV> [outFile.VOC] [/8 ] [/O] [/?]\n\n";

inline harness::RunResult run(const harness::Sandbox& sandbox,
                              const std::vector<std::string>& arguments,
                              const harness::RunOptions& options = {}) {
    return harness::runInProcess(sonblok::sonblokMain, sandbox, arguments, options);
}

inline storage::Fault fault(storage::Operation operation, std::uint64_t nth,
                            storage::FaultKind kind = storage::FaultKind::Fail,
                            std::size_t keep = 0) {
    return storage::Fault{operation, nth, kind, keep};
}

inline harness::RunOptions withFault(const storage::Fault& injected) {
    harness::RunOptions options;
    options.faults.faults.push_back(injected);
    return options;
}

inline void appendLe(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

/// The 26-byte file header of the new or the old layout.
inline Bytes vocHeader(bool old) {
    const std::string signature = "Quavrine Voice File\x1A";
    Bytes out(signature.begin(), signature.end());
    appendLe(out, 26, 2);
    appendLe(out, old ? 0x010A : 0x0114, 2);
    appendLe(out, old ? 0x1129 : 0x111F, 2);
    return out;
}

inline Bytes newSoundDataHead(std::uint32_t sampleBytes, std::uint32_t rate, std::uint8_t bits,
                              std::uint8_t channels, std::uint16_t codec) {
    Bytes out{9};
    appendLe(out, sampleBytes + 12, 3);
    appendLe(out, rate, 4);
    out.push_back(bits);
    out.push_back(channels);
    appendLe(out, codec, 2);
    appendLe(out, 0, 4);
    return out;
}

inline Bytes soundDataHead(std::uint32_t sampleBytes, std::uint8_t timeConstant) {
    Bytes out{1};
    appendLe(out, sampleBytes + 2, 3);
    out.push_back(timeConstant);
    out.push_back(0);
    return out;
}

inline Bytes extendedBlock(std::uint16_t timeConstant) {
    Bytes out{8, 4, 0, 0};
    appendLe(out, timeConstant, 2);
    out.push_back(0);
    out.push_back(1);
    return out;
}

inline const Bytes kTerminator{0};

inline Bytes pcm(std::uint16_t channels, std::uint16_t bits, std::uint32_t frames,
                 std::uint32_t rate = 22050, tools::SignalKind kind = tools::SignalKind::Tone) {
    tools::SignalShape signal;
    signal.kind = kind;
    return tools::pcmSamples(signal, rate, channels, bits, frames);
}

/// `count` bytes of a fast pseudo-random sequence (xorshift): no run of it repeats, so a
/// shifted or lost byte anywhere shows.
inline Bytes noiseBytes(std::size_t count, std::uint32_t seed = 0x9E3779B9u) {
    Bytes out(count);
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

inline Bytes wave(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate,
                  const Bytes& data) {
    tools::WaveFileLayout layout;
    layout.channels = channels;
    layout.bitsPerSample = bits;
    layout.rate = rate;
    return tools::makeWave(layout, data);
}

/// The whole of a large file, read in one request.
inline Bytes readLarge(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary | std::ios::ate);
    Bytes bytes(static_cast<std::size_t>(stream.tellg()));
    stream.seekg(0);
    stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

inline std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

/// The reduction of `source` (16-bit PCM) computed directly from its definition over the
/// whole signal: samples before the start are silence; output frame i is the filter centred
/// on input frame 2i - 15; the first size / 4 bytes are the result.
inline Bytes referenceReduction(const Bytes& source, unsigned channels) {
    static constexpr int kWeights[16] = {-9,   0, 19,  0, -39,  0, 71,   0,
                                         -122, 0, 211, 0, -403, 0, 1293, 2048};
    const std::size_t samples = source.size() / 2;
    std::vector<int> value(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        const int s = static_cast<std::int16_t>(source[2 * i] | (source[2 * i + 1] << 8));
        value[i] = ((s + 32768) >> 8) - 128;
    }
    const std::size_t frames = samples / channels;
    auto at = [&](long frame, unsigned channel) -> long {
        return frame < 0 ? 0 : value[static_cast<std::size_t>(frame) * channels + channel];
    };
    Bytes out;
    for (std::size_t frame = 0; frame < frames; frame += 2) {
        for (unsigned channel = 0; channel < channels; ++channel) {
            const long centre = static_cast<long>(frame) - 15;
            long acc = 2048 * at(centre, channel);
            for (long m = 1; m <= 15; ++m) {
                acc += kWeights[15 - m] * (at(centre + m, channel) + at(centre - m, channel));
            }
            long result = ((acc + 2048) >> 12) + 128;
            result = result < 0 ? 0 : (result > 255 ? 255 : result);
            out.push_back(static_cast<std::uint8_t>(result));
        }
    }
    out.resize(source.size() / 4);
    return out;
}

}  // namespace sonblok_test
