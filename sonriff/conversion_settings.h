#pragma once
// What one run of the converter works with: the request made from the command line once, the
// state of the file in conversion (made fresh for every file, so that a file after a 16-bit
// or stereo one never inherits its rate, width or halved target rate), and the two work
// buffers that every file of the run uses in turn.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/wave.h"

namespace sonriff {

/// The size of each of the two work buffers; every slice's output fits `targetBuffer`.
inline constexpr std::size_t kWorkBufferSize = 27648;

inline constexpr std::uint32_t kDefaultRate = 11025;

/// What the command line asks for, with the size limit of the files the platform can hold;
/// made once before any file is converted and never changed after.
struct Request {
    /// Channels of the WAVE file: 1 mono, 2 stereo (/C).
    std::uint16_t targetChannels = 1;
    /// The rate chosen on the command line (/R).
    std::uint16_t requestedRate = kDefaultRate;
    /// Write Silence blocks out as samples (/S).
    bool expandSilence = false;
    /// Play repeat loops out (/L).
    bool expandLoops = false;
    /// The largest RIFF size (the data, the pad byte and the 38 header bytes after the first
    /// 8) a WAVE file may reach: what a header can count, or less when files are smaller.
    std::uint64_t riffSizeLimit = formats::kLargestRiffSize;
};

/// The state of the conversion of one file, made fresh for it.
struct FileState {
    explicit FileState(const Request& request) : targetRate(request.requestedRate) {}

    /// The rate in Hz the data are converted to; reloaded from `requestedRate` at every
    /// NewSoundData block and halved there for a stereo one.
    std::uint32_t targetRate = kDefaultRate;
    /// Rate in Hz of the source samples; 0 while not yet known.
    std::uint32_t sourceRate = 0;
    /// Channels of the source samples.
    std::uint16_t sourceChannels = 1;
    /// Bytes of WAVE data written so far.
    std::uint32_t dataByteCount = 0;
    /// Set once a NewSoundData block with 16 bits per sample was read.
    bool sixteenBit = false;
    /// Set once the samples of a NewSoundData block were converted.
    bool newSoundDataSeen = false;
};

/// The two work buffers of a run.
struct WorkBuffers {
    std::vector<std::uint8_t> sourceBuffer = std::vector<std::uint8_t>(kWorkBufferSize);
    std::vector<std::uint8_t> targetBuffer = std::vector<std::uint8_t>(kWorkBufferSize);
};

/// The rate the WAVE header claims. Once a NewSoundData block was converted the walker may
/// have halved `targetRate` for a stereo block, while the data themselves are at
/// `requestedRate`: that is the rate then.
std::uint32_t headerRate(const Request& request, const FileState& file);

/// Whether `added` more bytes of WAVE data still leave a RIFF size within the limit.
bool dataFits(const Request& request, const FileState& file, std::uint64_t added);

}  // namespace sonriff
