#pragma once
// The IMA ADPCM of WAVE format tag 0x0011 to 16-bit samples. A block starts with a 4-byte
// header per channel (the first sample, little-endian, and the step index, 0 to 88, then a
// byte that is 0); then come words of 4 bytes, one channel's after the other's, each holding 8
// codes of one channel, the low 4 bits of a byte first. Every block starts afresh.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace codecs {

/// The largest step index of the IMA step table.
inline constexpr int kImaLargestStepIndex = 88;

/// The state of one channel: the last sample and the index into the step table.
struct ImaChannel {
    int predictor = 0;
    int stepIndex = 0;
};

/// Decodes one 4-bit code (bit 3 the sign, bits 0-2 the magnitude) and updates `channel`,
/// whose step index must be 0 to 88.
std::int16_t decodeImaCode(ImaChannel& channel, unsigned code);

/// Frames that a block of `blockBytes` bytes holds: the header's sample and 8 for each whole
/// word of every channel; 0 when the bytes do not hold the headers.
std::size_t imaBlockFrames(std::size_t blockBytes, unsigned channels);

/// Decodes one block and appends its frames, interleaved and at most `maxFrames` of them, to
/// `out`. False, with nothing appended, for a block that does not hold its headers or whose
/// header holds a step index past 88: such a block cannot be decoded.
bool decodeImaBlock(std::span<const std::uint8_t> block, unsigned channels, std::size_t maxFrames,
                    std::vector<std::int16_t>& out);

}  // namespace codecs
