#include "codecs/adpcm8.h"

#include <algorithm>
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

constexpr ByteCodes codesOf(PackedAdpcmKind kind, unsigned byte) {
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

// What one byte of codes does to a mono stream from one step. A run of clamped additions is
// one clamped addition: sample k of the byte is clamp(v + offset[k], low[k], high[k]) of the
// value v before the byte, so every sample of a byte follows from v at once, and the chain
// from byte to byte is one addition and one clamp. Places past the byte's codes repeat its
// last sample.
struct ByteMove {
    std::array<std::int16_t, 4> offset{};
    std::array<std::int16_t, 4> low{};
    std::array<std::int16_t, 4> high{};
};

// The moves of every byte from every step, and per byte the step after it from each step s,
// as 8 times that step in bits 8s to 8s + 7: the byte's map shifted right by 8 times the
// step gives, in its low byte, 8 times the next one, so that the step chain is a shift.
struct ByteTables {
    std::array<std::array<ByteMove, 256>, kMostSteps> moves{};
    std::array<std::uint64_t, 256> nextStep{};
};

// Built from the moves of the codes, one code after another.
constexpr ByteTables makeByteTables(PackedAdpcmKind kind) {
    const MoveTable& codeMoves = kMoves[static_cast<std::size_t>(kind) - 1];
    ByteTables tables{};
    for (unsigned start = 0; start < packedAdpcmRule(kind).steps; ++start) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            const ByteCodes codes = codesOf(kind, byte);
            ByteMove& move = tables.moves[start][byte];
            int offset = 0;
            int low = kLowest;
            int high = kHighest;
            unsigned step = start;
            for (unsigned k = 0; k < 4; ++k) {
                if (k < codes.count) {
                    const Move code = codeMoves[step][codes.codes[k]];
                    offset += code.change;
                    low = clampValue(low + code.change, kLowest, kHighest);
                    high = clampValue(high + code.change, kLowest, kHighest);
                    step = code.nextStep;
                }
                move.offset[k] = static_cast<std::int16_t>(offset);
                move.low[k] = static_cast<std::int16_t>(low);
                move.high[k] = static_cast<std::int16_t>(high);
            }
            tables.nextStep[byte] |= std::uint64_t{8U * step} << (8U * start);
        }
    }
    return tables;
}

constexpr ByteTables kBits4Bytes = makeByteTables(PackedAdpcmKind::Bits4);
constexpr ByteTables kBits2_6Bytes = makeByteTables(PackedAdpcmKind::Bits2_6);
constexpr ByteTables kBits2Bytes = makeByteTables(PackedAdpcmKind::Bits2);

const ByteTables& byteTablesOf(PackedAdpcmKind kind) {
    switch (kind) {
        case PackedAdpcmKind::Bits4:
            return kBits4Bytes;
        case PackedAdpcmKind::Bits2_6:
            return kBits2_6Bytes;
        case PackedAdpcmKind::Bits2:
            break;
    }
    return kBits2Bytes;
}

// Decodes the bytes of a mono stream of `kind` a byte at a time and gives the number of bytes
// decoded. Three or four samples a byte are worked out as the four places of its move side by
// side in one vector (in a function of its own, which both compilers then vectorise) and
// stored as four bytes, a place past the byte's codes overwritten by the samples of the next
// byte; so such a byte is decoded here only where four bytes of `out` are left from its first
// sample on and a byte follows it, which the caller decodes. Two samples a byte are faster
// as two scalar places.
template <PackedAdpcmKind kind>
[[gnu::noinline]] std::size_t decodeMonoBytes(std::span<const std::uint8_t> bytes,
                                              PackedAdpcmChannel& channel,
                                              std::span<std::uint8_t> out) {
    constexpr std::size_t perByte = packedAdpcmSamplesPerByte(kind);
    constexpr std::size_t places = perByte == 2 ? 2 : 4;
    constexpr std::size_t following = places > perByte ? 1 : 0;
    const ByteTables& tables = byteTablesOf(kind);
    const std::size_t count =
        out.size() < places || bytes.size() < following
            ? 0
            : std::min(bytes.size() - following, (out.size() - places) / perByte + 1);
    const Lane lane = load(kind, channel);
    auto value = static_cast<std::int16_t>(lane.value);
    unsigned shift = 8 * lane.step;
    std::uint8_t* at = out.data();
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned byte = bytes[i];
        const ByteMove& move = tables.moves[shift >> 3][byte];
        shift = static_cast<unsigned>(tables.nextStep[byte] >> shift) & 0xFFU;
        // Every sample worked out before the stores, which may alias anything.
        std::array<std::int16_t, places> samples{};
        for (std::size_t k = 0; k < places; ++k) {
            samples[k] =
                std::min(std::max(static_cast<std::int16_t>(value + move.offset[k]), move.low[k]),
                         move.high[k]);
        }
        for (std::size_t k = 0; k < places; ++k) {
            at[k] = static_cast<std::uint8_t>(samples[k]);
        }
        value = samples[perByte - 1];
        at += perByte;
    }
    channel = {value, shift >> 3};
    return count;
}

std::size_t decodeMono(PackedAdpcmKind kind, std::span<const std::uint8_t> bytes,
                       PackedAdpcmChannel& channel, std::span<std::uint8_t> out) {
    switch (kind) {
        case PackedAdpcmKind::Bits4:
            return decodeMonoBytes<PackedAdpcmKind::Bits4>(bytes, channel, out);
        case PackedAdpcmKind::Bits2_6:
            return decodeMonoBytes<PackedAdpcmKind::Bits2_6>(bytes, channel, out);
        case PackedAdpcmKind::Bits2:
            break;
    }
    return decodeMonoBytes<PackedAdpcmKind::Bits2>(bytes, channel, out);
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

std::size_t decodePackedAdpcm8Into(PackedAdpcmKind kind, std::span<const std::uint8_t> bytes,
                                   unsigned channels, PackedAdpcmState& state,
                                   std::span<std::uint8_t> out) {
    const std::size_t perByte = packedAdpcmSamplesPerByte(kind);
    bytes = bytes.first(std::min(bytes.size(), out.size() / perByte));
    const unsigned referenceCount = channels == 2 ? 2 : 1;
    std::size_t written = 0;
    while (state.referenceBytes < referenceCount && !bytes.empty()) {
        out[written++] = bytes.front();
        state.channels[state.referenceBytes] = {bytes.front(), 0};
        bytes = bytes.subspan(1);
        ++state.referenceBytes;
    }
    if (channels != 2) {
        const std::size_t done = decodeMono(kind, bytes, state.channels[0], out.subspan(written));
        written += done * perByte;
        bytes = bytes.subspan(done);
    }
    decodeCodes(kind, bytes, channels, state, out.data() + written);
    return written + bytes.size() * perByte;
}

void decodePackedAdpcm8(PackedAdpcmKind kind, std::span<const std::uint8_t> bytes,
                        unsigned channels, PackedAdpcmState& state,
                        std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + bytes.size() * packedAdpcmSamplesPerByte(kind));
    const std::size_t written =
        decodePackedAdpcm8Into(kind, bytes, channels, state, std::span(out).subspan(start));
    out.resize(start + written);
}

}  // namespace codecs
