#include "codecs/adpcm8.h"

#include <array>
#include <cstddef>

namespace codecs {

namespace {

constexpr int kLowest = 0;
constexpr int kHighest = 255;
constexpr unsigned kMostSteps = 6;
constexpr unsigned kMostCodes = 16;

// A clamp on values, which both compilers turn into conditional moves: std::clamp works on
// references, and clang then branches, which random codes mispredict half the time.
constexpr int clampValue(int value, int low, int high) {
    value = value < low ? low : value;
    return value > high ? high : value;
}

// What one code does at one step: the signed change of the value and the next step. The loops
// look these up instead of working out Δ and the step rule at every code.
struct Move {
    std::int16_t change = 0;
    std::uint8_t nextStep = 0;
};

using MoveTable = std::array<std::array<Move, kMostCodes>, kMostSteps>;

constexpr MoveTable makeMoves(PackedAdpcmKind kind) {
    const PackedAdpcmRule rule = packedAdpcmRule(kind);
    const unsigned signBit = 1U << (rule.codeBits - 1);
    MoveTable table{};
    for (unsigned step = 0; step < rule.steps; ++step) {
        for (unsigned code = 0; code < (1U << rule.codeBits); ++code) {
            const unsigned magnitude = code & (signBit - 1);
            const int delta = packedAdpcmDelta(rule, step, magnitude);
            table[step][code] = {
                static_cast<std::int16_t>((code & signBit) != 0 ? -delta : delta),
                static_cast<std::uint8_t>(packedAdpcmNextStep(rule, step, magnitude))};
        }
    }
    return table;
}

constexpr std::array<MoveTable, 3> kMoves{makeMoves(PackedAdpcmKind::Bits4),
                                          makeMoves(PackedAdpcmKind::Bits2_6),
                                          makeMoves(PackedAdpcmKind::Bits2)};

const MoveTable& movesOf(PackedAdpcmKind kind) {
    return kMoves[static_cast<std::size_t>(kind) - 1];
}

// The codes of one byte in order, each of the coding's full width.
struct ByteCodes {
    std::array<unsigned, 4> codes{};
    unsigned count = 0;
};

ByteCodes codesOf(PackedAdpcmKind kind, unsigned byte) {
    switch (kind) {
        case PackedAdpcmKind::Bits4:
            return {{byte >> 4, byte & 0x0FU, 0, 0}, 2};
        case PackedAdpcmKind::Bits2_6:
            // The third code's two bits are its sign and the high bit of a 2-bit magnitude.
            return {{byte >> 5, (byte >> 2) & 0x07U, (byte & 0x03U) << 1, 0}, 3};
        case PackedAdpcmKind::Bits2:
            break;
    }
    return {{byte >> 6, (byte >> 4) & 0x03U, (byte >> 2) & 0x03U, byte & 0x03U}, 4};
}

struct Lane {
    int value;
    unsigned step;
};

// A record that no decoder made (a step past the last, a value past the limits) is brought into
// range, so that it can never index past a table.
Lane load(PackedAdpcmKind kind, const PackedAdpcmChannel& channel) {
    const unsigned last = packedAdpcmRule(kind).steps - 1;
    return {clampValue(channel.value, kLowest, kHighest),
            channel.step > last ? last : channel.step};
}

inline std::uint8_t advance(const MoveTable& moves, Lane& lane, unsigned code) {
    const Move move = moves[lane.step][code];
    lane.value = clampValue(lane.value + move.change, kLowest, kHighest);
    lane.step = move.nextStep;
    return static_cast<std::uint8_t>(lane.value);
}

// The loops run on local copies of the channel states, stored back at the end: the output
// bytes may alias anything, so state kept in the caller's record would be stored and reloaded
// at every code.
void decodeCodes(PackedAdpcmKind kind, std::span<const std::uint8_t> bytes, unsigned channels,
                 PackedAdpcmState& state, std::uint8_t* samples) {
    const MoveTable& moves = movesOf(kind);
    std::array<Lane, 2> lanes{load(kind, state.channels[0]), load(kind, state.channels[1])};
    unsigned channel = channels == 2 ? state.nextChannel & 1U : 0;
    const unsigned flip = channels == 2 ? 1 : 0;
    for (const std::uint8_t byte : bytes) {
        const ByteCodes codes = codesOf(kind, byte);
        for (unsigned k = 0; k < codes.count; ++k) {
            *samples++ = advance(moves, lanes[channel], codes.codes[k]);
            channel ^= flip;
        }
    }
    for (std::size_t c = 0; c < 2; ++c) {
        state.channels[c] = {lanes[c].value, lanes[c].step};
    }
    state.nextChannel = channel;
}

}  // namespace

std::optional<PackedAdpcmKind> packedAdpcmKindFor(unsigned packMethodOrCodec) {
    if (packMethodOrCodec < 1 || packMethodOrCodec > 3) {
        return std::nullopt;
    }
    return static_cast<PackedAdpcmKind>(packMethodOrCodec);
}

std::uint8_t decodePackedAdpcmCode(PackedAdpcmKind kind, PackedAdpcmChannel& channel,
                                   unsigned code) {
    Lane lane = load(kind, channel);
    const unsigned mask = (1U << packedAdpcmRule(kind).codeBits) - 1;
    const std::uint8_t sample = advance(movesOf(kind), lane, code & mask);
    channel = {lane.value, lane.step};
    return sample;
}

void decodePackedAdpcm8(PackedAdpcmKind kind, std::span<const std::uint8_t> bytes,
                        unsigned channels, PackedAdpcmState& state,
                        std::vector<std::uint8_t>& out) {
    const unsigned referenceCount = channels == 2 ? 2 : 1;
    while (state.referenceBytes < referenceCount && !bytes.empty()) {
        out.push_back(bytes.front());
        state.channels[state.referenceBytes] = {bytes.front(), 0};
        bytes = bytes.subspan(1);
        ++state.referenceBytes;
    }
    const std::size_t start = out.size();
    out.resize(start + bytes.size() * packedAdpcmSamplesPerByte(kind));
    decodeCodes(kind, bytes, channels, state, out.data() + start);
}

}  // namespace codecs
