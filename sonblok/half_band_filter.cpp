#include "sonblok/half_band_filter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace sonblok {

namespace {

// The filter is evaluated on a linear copy of the samples split by parity: with h the samples
// of one channel (byte value - 128), 30 of history first, the output for the pair of frames
// that starts at h[2k + 30] is centred on h[2k + 15]. Its taps at odd distances m from the
// centre are the even entries h[2k + 15 +- m]: with E[i] = h[2i] and O[i] = h[2i + 1] it is
// 2048 O[k + 7] + the sum over j = 0..7 of kHalfBandTable[2j] (E[k + j] + E[k + 15 - j]).
// Contiguous runs of E and O let the loop run on many outputs at once.
constexpr std::size_t kHistory = 15;      // entries of E (and of O) before the first pair
constexpr std::size_t kBlockPairs = 512;  // pairs of frames filtered per block

struct Lanes {
    std::int16_t even[kHistory + kBlockPairs + 1];
    std::int16_t odd[kHistory + kBlockPairs + 1];
};

// The weights of the eight tap pairs, kHalfBandTable[2j], split as 32 high + low with the low
// part in -16..16. With pair sums in -256..254 both weighted sums then fit 16 bits, and so does
// the centre's 2048 O = 32 (64 O) added to the high sum, so the filter runs on 16-bit lanes.
struct SplitWeights {
    std::array<std::int16_t, 8> high{};
    std::array<std::int16_t, 8> low{};
};

constexpr SplitWeights splitWeights() {
    SplitWeights split;
    for (std::size_t j = 0; j < 8; ++j) {
        const int weight = kHalfBandTable[2 * j];
        const int high = (weight + (weight < 0 ? -16 : 16)) / 32;
        split.high[j] = static_cast<std::int16_t>(high);
        split.low[j] = static_cast<std::int16_t>(weight - 32 * high);
    }
    return split;
}

constexpr SplitWeights kSplit = splitWeights();

constexpr bool splitFitsSixteenBits() {
    int high = 0;
    int low = 0;
    for (std::size_t j = 0; j < 8; ++j) {
        if (32 * kSplit.high[j] + kSplit.low[j] != kHalfBandTable[2 * j] || kSplit.low[j] < -16 ||
            kSplit.low[j] > 16) {
            return false;
        }
        high += kSplit.high[j] < 0 ? -kSplit.high[j] : kSplit.high[j];
        low += kSplit.low[j] < 0 ? -kSplit.low[j] : kSplit.low[j];
    }
    // |high sum| <= 256 * sum |high| + 64 * 128; |low sum| <= 256 * sum |low|, and the last
    // step adds at most 32 * 127 + 2048 to it.
    return 256 * high + 64 * 128 <= 32767 && 256 * low + 32 * 127 + 2048 <= 32767 &&
           kHalfBandTable[15] == 2048;
}
static_assert(splitFitsSixteenBits());

// Filters `pairs` outputs of one channel from its lanes into `out`: with A the high sum (the
// centre included) and B the low sum, the accumulator 32 A + B is split as 4096 (A >> 7) +
// 32 (A & 127) + B, so ((acc + 2048) >> 12) is (A >> 7) + ((32 (A & 127) + B + 2048) >> 12),
// every part in 16 bits.
void filterLanes(const Lanes& lanes, std::size_t pairs, std::uint8_t* out) {
    const std::int16_t* e = lanes.even;
    const std::int16_t* o = lanes.odd;
    for (std::size_t k = 0; k < pairs; ++k) {
        auto high = static_cast<std::int16_t>(64 * o[k + 7]);
        std::int16_t low = 0;
        for (std::size_t j = 0; j < 8; ++j) {
            const auto pair = static_cast<std::int16_t>(e[k + j] + e[k + 15 - j]);
            high = static_cast<std::int16_t>(high + kSplit.high[j] * pair);
            low = static_cast<std::int16_t>(low + kSplit.low[j] * pair);
        }
        const auto rest = static_cast<std::int16_t>(((high & 127) << 5) + low + 2048);
        // Arithmetic shifts: an exact half goes up. Steps overshoot and are limited to 0..255.
        const int value = (high >> 7) + (rest >> 12) + 128;
        out[k] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
    }
}

// Moves the last kHistory entries of each lane (after `pairs` pairs) to the front.
void keepHistory(Lanes& lanes, std::size_t pairs) {
    std::memmove(lanes.even, lanes.even + pairs, kHistory * sizeof(std::int16_t));
    std::memmove(lanes.odd, lanes.odd + pairs, kHistory * sizeof(std::int16_t));
}

// Splits the samples of one channel, starting at `in` and `width` bytes apart, into the lanes
// behind their history: `frames` frames.
void fillLanes(const std::uint8_t* in, std::size_t frames, std::size_t width, Lanes& lanes) {
    std::int16_t* e = lanes.even + kHistory;
    std::int16_t* o = lanes.odd + kHistory;
    const std::size_t whole = frames / 2;
    if (width == 1) {
        for (std::size_t p = 0; p < whole; ++p) {
            e[p] = static_cast<std::int16_t>(in[2 * p] - 128);
            o[p] = static_cast<std::int16_t>(in[2 * p + 1] - 128);
        }
    } else {
        for (std::size_t p = 0; p < whole; ++p) {
            e[p] = static_cast<std::int16_t>(in[4 * p] - 128);
            o[p] = static_cast<std::int16_t>(in[4 * p + 2] - 128);
        }
    }
    if (frames % 2 != 0) {
        e[whole] = static_cast<std::int16_t>(in[2 * whole * width] - 128);
    }
}

// Stores frames `from` to `frames` - 1 of a block into the ring of its channel, as storing
// every frame in turn would leave it; `before` is the ring position of the frame before the
// block's first.
void storeInRing(const Lanes& lanes, std::size_t from, std::size_t frames,
                 std::array<std::int16_t, 256>& ring, std::uint8_t before) {
    for (std::size_t f = from; f < frames; ++f) {
        const std::int16_t value =
            f % 2 == 0 ? lanes.even[kHistory + f / 2] : lanes.odd[kHistory + f / 2];
        ring[static_cast<std::uint8_t>(before + 1 + f)] = value;
    }
}

// The 30 newest ring entries of a channel as the history of its lanes.
void historyFromRing(const std::array<std::int16_t, 256>& ring, std::uint8_t newest, Lanes& lanes) {
    for (std::size_t i = 0; i < 2 * kHistory; ++i) {
        const std::int16_t value = ring[static_cast<std::uint8_t>(newest - 29 + i)];
        if (i % 2 == 0) {
            lanes.even[i / 2] = value;
        } else {
            lanes.odd[i / 2] = value;
        }
    }
}

}  // namespace

std::size_t toEightBit(std::span<std::uint8_t> block) {
    const std::size_t count = block.size() / 2;
    std::uint8_t* bytes = block.data();
    // Groups of 16 samples through a local copy: the writes of a group land before its reads
    // and never on a later group's bytes, and the fixed-size loop is vectorised.
    constexpr std::size_t kGroup = 16;
    std::size_t i = 0;
    for (; i + kGroup <= count; i += kGroup) {
        std::uint8_t eight[kGroup];
        if constexpr (std::endian::native == std::endian::little) {
            // The high byte of each sample is the high byte of the host's 16-bit word.
            std::uint16_t words[kGroup];
            std::memcpy(words, bytes + 2 * i, sizeof words);
            for (std::size_t j = 0; j < kGroup; ++j) {
                eight[j] = static_cast<std::uint8_t>((words[j] >> 8) ^ 0x80);
            }
        } else {
            for (std::size_t j = 0; j < kGroup; ++j) {
                eight[j] = static_cast<std::uint8_t>(bytes[2 * (i + j) + 1] ^ 0x80);
            }
        }
        std::memcpy(bytes + i, eight, sizeof eight);
    }
    for (; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(bytes[2 * i + 1] ^ 0x80);
    }
    return count;
}

std::size_t halfBandDecimate(std::span<std::uint8_t> samples, unsigned channels,
                             FilterRings& rings) {
    const std::size_t width = channels == 2 ? 2 : 1;
    const std::size_t frames = samples.size() / width;
    std::uint8_t* bytes = samples.data();
    Lanes lanes[2];
    for (std::size_t c = 0; c < width; ++c) {
        historyFromRing(rings.ring[c], rings.position, lanes[c]);
    }
    std::uint8_t filtered[2][kBlockPairs];
    // Only the last 256 frames of the call remain in the rings.
    const std::size_t ringFrom = frames > 256 ? frames - 256 : 0;
    std::size_t out = 0;
    for (std::size_t first = 0; first < frames; first += 2 * kBlockPairs) {
        const std::size_t blockFrames = std::min(frames - first, 2 * kBlockPairs);
        const std::size_t pairs = (blockFrames + 1) / 2;
        const std::size_t storeFrom = ringFrom > first ? ringFrom - first : 0;
        for (std::size_t c = 0; c < width; ++c) {
            fillLanes(bytes + first * width + c, blockFrames, width, lanes[c]);
            storeInRing(lanes[c], storeFrom, blockFrames, rings.ring[c], rings.position);
            filterLanes(lanes[c], pairs, filtered[c]);
            keepHistory(lanes[c], pairs);
        }
        rings.position = static_cast<std::uint8_t>(rings.position + blockFrames);
        // The outputs go to the front of the buffer, behind the frames already read.
        if (width == 1) {
            std::memcpy(bytes + out, filtered[0], pairs);
        } else {
            for (std::size_t k = 0; k < pairs; ++k) {
                bytes[out + 2 * k] = filtered[0][k];
                bytes[out + 2 * k + 1] = filtered[1][k];
            }
        }
        out += pairs * width;
    }
    return out;
}

}  // namespace sonblok
