#pragma once
// The Microsoft ADPCM of WAVE format tag 0x0002 to 16-bit samples, mono or stereo. The format
// chunk lists pairs of predictor coefficients (in 256ths). A block starts with a header: per
// channel the index of its coefficient pair (a byte), then per channel the delta, then the
// second sample and then the first (each a little-endian 16-bit value, the left channel's
// before the right one's); the two samples are the block's first two frames, the older first.
// Then each byte holds two codes, the high 4 bits first: two samples of a mono stream, or the
// left and the right sample of one stereo frame. Every block starts afresh.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace codecs {

/// One pair of predictor coefficients, in 256ths.
struct MsCoefficients {
    int first = 0;
    int second = 0;
};

/// The seven pairs that every encoder writes and most decoders take for granted.
inline constexpr MsCoefficients kMsStandardCoefficients[7] = {
    {256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};

/// The state of one channel: the two last samples, the delta and the coefficients.
struct MsChannel {
    int sample1 = 0;  // the last sample
    int sample2 = 0;  // the one before it
    int delta = 16;
    MsCoefficients coefficients;
};

/// Decodes one 4-bit code (a signed value, -8 to 7) and updates `channel`.
std::int16_t decodeMsCode(MsChannel& channel, unsigned code);

/// Frames that a block of `blockBytes` bytes holds: the header's two and one per code
/// byte of every channel; 0 when the bytes do not hold the header.
std::size_t msBlockFrames(std::size_t blockBytes, unsigned channels);

/// Decodes one block of 1 or 2 channels with the coefficient pairs of the format chunk and
/// appends its frames, interleaved and at most `maxFrames` of them, to `out`. False, with
/// nothing appended, for a block that does not hold its header or names a coefficient pair
/// past the list: such a block cannot be decoded.
bool decodeMsBlock(std::span<const std::uint8_t> block, unsigned channels,
                   std::span<const MsCoefficients> coefficients, std::size_t maxFrames,
                   std::vector<std::int16_t>& out);

}  // namespace codecs
