/*
 * Turns blocks of 4-bit codes into interleaved 16-bit samples, each code moving a running
 * prediction by an amount that its channel's current step scales. The block decoder sizes its
 * output from the byte count, loads one state per channel from the headers, and then feeds the
 * codes through the single-code decoder, which updates that state. Codes therefore have to be
 * decoded in stream order within a channel. All headers are checked before the output grows, so a
 * rejected block leaves it as it was.
 */
#include "codecs/ima_adpcm.h"

#include <algorithm>
#include <array>

namespace codecs {

namespace {

// Indexed by stepIndex, 0 to 88; kImaLargestStepIndex must stay the last index of this table.
constexpr std::array<int, 89> kStepTable{
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// How each magnitude moves the step index.
constexpr std::array<int, 8> kIndexStep{-1, -1, -1, -1, 2, 4, 6, 8};

constexpr std::size_t kHeaderBytes = 4;
constexpr std::size_t kWordBytes = 4;
constexpr std::size_t kFramesPerWord = 8;

std::int16_t sampleAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8));
}

}  // namespace

// From predictor 0 and step index 0 (step 7), code 7 gives (15 × 7) >> 3 = 13 and raises the index
// to 8, so the next code uses step 16. Code 15 gives -13 with the same index.
std::int16_t decodeImaCode(ImaChannel& channel, unsigned code) {
    const int step = kStepTable[static_cast<std::size_t>(channel.stepIndex)];
    const unsigned magnitude = code & 7;
    // The difference is formed by one multiplication, rounded down once, rather than by the
    // sum of shifted steps: it is the arithmetic the widespread decoders use.
    const int difference = ((2 * static_cast<int>(magnitude) + 1) * step) >> 3;
    const int predicted =
        (code & 8) != 0 ? channel.predictor - difference : channel.predictor + difference;
    channel.predictor = std::clamp(predicted, -32768, 32767);
    // The clamp keeps the index inside kStepTable for the next call, which looks it up unchecked.
    channel.stepIndex =
        std::clamp(channel.stepIndex + kIndexStep[magnitude], 0, kImaLargestStepIndex);
    return static_cast<std::int16_t>(channel.predictor);
}

std::size_t imaBlockFrames(std::size_t blockBytes, unsigned channels) {
    const std::size_t headers = kHeaderBytes * channels;
    if (channels == 0 || blockBytes < headers) {
        return 0;
    }
    // Dividing first drops a partial last word: 256 mono bytes give 1 + 252 / 4 × 8 = 505 frames.
    return 1 + (blockBytes - headers) / (kWordBytes * channels) * kFramesPerWord;
}

bool decodeImaBlock(std::span<const std::uint8_t> block, unsigned channels, std::size_t maxFrames,
                    std::vector<std::int16_t>& out) {
    const std::size_t frames = std::min(imaBlockFrames(block.size(), channels), maxFrames);
    if (frames == 0) {
        return false;
    }
    std::vector<ImaChannel> states(channels);
    for (unsigned c = 0; c < channels; ++c) {
        // The step index is a 16-bit field: a byte after it that is not 0 makes it too large.
        const unsigned index =
            unsigned{block[kHeaderBytes * c + 2]} | unsigned{block[kHeaderBytes * c + 3]} << 8u;
        if (index > kImaLargestStepIndex) {
            return false;
        }
        states[c] = {sampleAt(block, kHeaderBytes * c), static_cast<int>(index)};
    }
    const std::size_t start = out.size();
    out.resize(start + frames * channels);
    const std::span<std::int16_t> samples(out.data() + start, frames * channels);
    for (unsigned c = 0; c < channels; ++c) {
        samples[c] = static_cast<std::int16_t>(states[c].predictor);
    }
    // Rounded up, so a limit inside a word still decodes that word: 10 frames need (9 + 7) / 8 = 2
    // words. One frame needs none, as it comes from the header.
    const std::size_t words = (frames - 1 + kFramesPerWord - 1) / kFramesPerWord;
    const std::span<const std::uint8_t> codes = block.subspan(kHeaderBytes * channels);
    for (std::size_t word = 0; word < words; ++word) {
        for (unsigned c = 0; c < channels; ++c) {
            // With two channels, word 1 of channel 1 starts at (1 × 2 + 1) × 4 = byte 12 of the
            // codes.
            const std::size_t at = (word * channels + c) * kWordBytes;
            for (std::size_t k = 0; k < kFramesPerWord; ++k) {
                const std::size_t frame = 1 + word * kFramesPerWord + k;
                const unsigned byte = codes[at + k / 2];
                const std::int16_t value =
                    decodeImaCode(states[c], k % 2 == 0 ? byte & 0x0F : byte >> 4);
                // Codes past the frame limit have no place in the output.
                if (frame < frames) {
                    samples[frame * channels + c] = value;
                }
            }
        }
    }
    return true;
}

}  // namespace codecs
