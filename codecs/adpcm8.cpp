#include "codecs/adpcm8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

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

// The fast form decodes a stream in blocks of 16 samples and goes two ways over each group of
// 16 bytes. First a scalar loop follows the step chain, which the values never touch, and writes
// the signed change of every code (a table lookup from the step and the code). Then each block
// of changes becomes its samples side by side in one vector of bytes: a run of clamped
// additions x -> clamp(x + c, 0, 255) is one clamped addition clamp(x + O, lo, hi), with O the
// sum of the changes and lo and hi what 0 and 255 become, so the maps from the block's start
// to each of its samples follow from the maps of single codes by composing neighbours in
// four rounds (each lane with the lane 1, 2, 4 and then 8 below it; in stereo, where a
// channel has every other lane, three rounds from 2), and the block's samples are these maps
// applied to the value before the block, the only link from block to block.

// The changes of the codes of one byte from each step, first code first (places past the
// byte's codes 0), and per byte the step after it from each step s as 8 times that step in
// bits 8s to 8s + 7. Shifting a byte's word right by 8 times the step leaves 8 times the next
// step in its low six bits; the shift's count is the chain's word masked to six bits, which
// the processor's 64-bit shift does by itself, so the step chain is one shift a byte.
struct ByteChanges {
    std::array<std::array<std::array<std::int8_t, 4>, 256>, kMostSteps> changes{};
    std::array<std::uint64_t, 256> nextStep{};
};

// The same for single codes, for stereo streams, whose codes alternate between two chains.
struct CodeChanges {
    std::array<std::array<std::int8_t, kMostCodes>, kMostSteps> changes{};
    std::array<std::uint64_t, kMostCodes> nextStep{};
};

// Built from the moves of the codes, one code after another.
constexpr ByteChanges makeByteChanges(PackedAdpcmKind kind) {
    const MoveTable& codeMoves = kMoves[static_cast<std::size_t>(kind) - 1];
    ByteChanges tables{};
    for (unsigned start = 0; start < packedAdpcmRule(kind).steps; ++start) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            const ByteCodes codes = codesOf(kind, byte);
            unsigned step = start;
            for (unsigned k = 0; k < codes.count; ++k) {
                const Move code = codeMoves[step][codes.codes[k]];
                tables.changes[start][byte][k] = static_cast<std::int8_t>(code.change);
                step = code.nextStep;
            }
            tables.nextStep[byte] |= std::uint64_t{8U * step} << (8U * start);
        }
    }
    return tables;
}

constexpr CodeChanges makeCodeChanges(PackedAdpcmKind kind) {
    const MoveTable& codeMoves = kMoves[static_cast<std::size_t>(kind) - 1];
    CodeChanges tables{};
    for (unsigned step = 0; step < packedAdpcmRule(kind).steps; ++step) {
        for (unsigned code = 0; code < kMostCodes; ++code) {
            const Move move = codeMoves[step][code];
            tables.changes[step][code] = static_cast<std::int8_t>(move.change);
            tables.nextStep[code] |= std::uint64_t{8U * move.nextStep} << (8U * step);
        }
    }
    return tables;
}

template <PackedAdpcmKind kind>
constexpr ByteChanges kByteChanges = makeByteChanges(kind);

template <PackedAdpcmKind kind>
constexpr CodeChanges kCodeChanges = makeCodeChanges(kind);

// The step a step chain's word stands for, and the word of a step.
constexpr unsigned stepOf(std::uint64_t chain) {
    return static_cast<unsigned>((chain & 63U) >> 3);
}

constexpr std::uint64_t chainOf(unsigned step) {
    return std::uint64_t{8U} * step;
}

constexpr std::size_t kLanes = 16;
using SampleLanes = std::uint8_t __attribute__((vector_size(kLanes)));
using ChangeLanes = std::int8_t __attribute__((vector_size(kLanes)));
using FrameLanes = std::uint16_t __attribute__((vector_size(kLanes)));

// Lane j of the result is lane j - distance of `lanes`, 0 below `distance`.
template <std::size_t distance, std::size_t... lane>
SampleLanes movedUp(SampleLanes lanes, std::index_sequence<lane...> /*every lane*/) {
    return __builtin_shufflevector(lanes, SampleLanes{},
                                   static_cast<int>(lane < distance ? kLanes : lane - distance)...);
}

template <std::size_t distance>
SampleLanes movedUp(SampleLanes lanes) {
    return movedUp<distance>(lanes, std::make_index_sequence<kLanes>{});
}

// Every lane of the result is the last lane of `lanes`.
template <typename Lanes, std::size_t... lane>
Lanes lastLaneEverywhere(Lanes lanes, std::index_sequence<lane...> /*every lane*/) {
    return __builtin_shufflevector(lanes, lanes,
                                   static_cast<int>(sizeof...(lane) - 1 + 0 * lane)...);
}

// Every frame of the result is the last frame of `lanes`; a stereo frame is spread as one
// 16-bit lane, which the compilers do with two word shuffles where a byte shuffle would go
// through memory.
template <std::size_t channels>
SampleLanes lastFrameEverywhere(SampleLanes lanes) {
    if constexpr (channels == 1) {
        return lastLaneEverywhere(lanes, std::make_index_sequence<kLanes>{});
    } else {
        return std::bit_cast<SampleLanes>(lastLaneEverywhere(
            std::bit_cast<FrameLanes>(lanes), std::make_index_sequence<kLanes / 2>{}));
    }
}

SampleLanes clampLanes(SampleLanes lanes, SampleLanes low, SampleLanes high) {
    const SampleLanes raised = lanes > low ? lanes : low;
    return raised < high ? raised : high;
}

// A clamped addition per lane, x -> clamp(x + O, lo, hi) on 0..255, held as the clamp of x to
// floor = lo - O and ceiling = hi - O, then O added, all modulo 256. Where lo < hi, O lies in
// hi - 255 .. lo, so the bounds are in 0..255 and exact; where lo = hi the map is constant and
// so are bounds with floor = ceiling. The map of no code is floor 0, ceiling 255, offset 0.
struct LaneMaps {
    SampleLanes floor;
    SampleLanes ceiling;
    SampleLanes offset;
};

// Each lane's map taken after the map of the lane `distance` below it (the map of no code
// below the first `distance` lanes): what that one makes of 0 and of 255 is clamped by this
// one, and the offsets add.
template <std::size_t distance>
[[gnu::always_inline]] inline void followLanesBelow(LaneMaps& maps) {
    const SampleLanes top = ~movedUp<distance>(~SampleLanes{});
    const SampleLanes offsetBelow = movedUp<distance>(maps.offset);
    const SampleLanes zeroBelow = movedUp<distance>(maps.floor + maps.offset);
    const SampleLanes topBelow = movedUp<distance>(maps.ceiling + maps.offset) | top;
    const SampleLanes floor = clampLanes(zeroBelow, maps.floor, maps.ceiling) - offsetBelow;
    maps.ceiling = clampLanes(topBelow, maps.floor, maps.ceiling) - offsetBelow;
    maps.floor = floor;
    maps.offset += offsetBelow;
}

// Decodes the 16 signed changes `change` (for stereo, the channels alternating from lane 0)
// from the values in `before` (every frame the last frame before them), stores the 16 samples
// at `out` and gives their last frame in every frame.
template <std::size_t channels>
[[gnu::always_inline]] inline SampleLanes decodeBlock(SampleLanes change, SampleLanes before,
                                                      std::uint8_t* out) {
    const SampleLanes rise =
        std::bit_cast<SampleLanes>(std::bit_cast<ChangeLanes>(change) > ChangeLanes{}) & change;
    LaneMaps maps{rise - change, ~rise, change};
    if constexpr (channels == 1) {
        followLanesBelow<1>(maps);
    }
    followLanesBelow<2>(maps);
    followLanesBelow<4>(maps);
    followLanesBelow<8>(maps);
    const SampleLanes samples = clampLanes(before, maps.floor, maps.ceiling) + maps.offset;
    std::memcpy(out, &samples, sizeof samples);
    return lastFrameEverywhere<channels>(samples);
}

// Writes the changes of the codes of `bytes` of a mono stream to `changes` (padded by three)
// and gives the step chain after them.
template <PackedAdpcmKind kind>
std::uint64_t writeMonoChanges(std::span<const std::uint8_t> bytes, std::uint64_t chain,
                               std::int8_t* changes) {
    constexpr std::size_t perByte = packedAdpcmSamplesPerByte(kind);
    const ByteChanges& tables = kByteChanges<kind>;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned byte = bytes[i];
        const std::array<std::int8_t, 4>& byteChanges = tables.changes[stepOf(chain)][byte];
        chain = tables.nextStep[byte] >> (chain & 63U);
        std::memcpy(changes + i * perByte, byteChanges.data(), byteChanges.size());
    }
    return chain;
}

// The same for a stereo stream, whose codes alternate between `chains` 0 and 1, from 0. A
// byte's codes alternate from the first chain, which then passes to the other when the byte
// holds an odd number of codes.
template <PackedAdpcmKind kind>
void writeStereoChanges(std::span<const std::uint8_t> bytes, std::array<std::uint64_t, 2>& chains,
                        std::int8_t* changes) {
    constexpr unsigned perByte = packedAdpcmSamplesPerByte(kind);
    const CodeChanges& tables = kCodeChanges<kind>;
    std::uint64_t first = chains[0];
    std::uint64_t second = chains[1];
    for (const std::uint8_t byte : bytes) {
        const ByteCodes codes = codesOf(kind, byte);
        for (unsigned k = 0; k < perByte; ++k) {
            std::uint64_t& chain = k % 2 == 0 ? first : second;
            *changes++ = tables.changes[stepOf(chain)][codes.codes[k]];
            chain = tables.nextStep[codes.codes[k]] >> (chain & 63U);
        }
        if constexpr (perByte % 2 == 1) {
            std::swap(first, second);
        }
    }
    chains = {first, second};
}

// The bytes of a group are whole blocks of samples in every coding (2, 3 or 4 blocks).
constexpr std::size_t kGroupBytes = 16;

// Decodes the whole groups of bytes of `bytes`, after the reference bytes, to `out` and gives
// the number of bytes decoded. A stereo stream may start on either channel; a group ends on
// the channel it started on. The changes of a group are written while the group before it is
// decoded, into the other of two buffers, and the loops over a group have constant lengths,
// so that the compiler unrolls them whole and the scalar and the vector work run side by side.
template <PackedAdpcmKind kind, std::size_t channels>
[[gnu::noinline]] std::size_t decodeGroups(std::span<const std::uint8_t> bytes,
                                           PackedAdpcmState& state, std::uint8_t* out) {
    constexpr std::size_t perByte = packedAdpcmSamplesPerByte(kind);
    const std::size_t count = bytes.size() / kGroupBytes * kGroupBytes;
    if (count == 0) {
        return 0;
    }
    const unsigned first = channels == 2 ? state.nextChannel & 1U : 0;
    const std::array<Lane, 2> lanes{load(kind, state.channels[first]),
                                    load(kind, state.channels[first ^ 1U])};
    std::array<std::uint64_t, 2> chains{chainOf(lanes[0].step), chainOf(lanes[1].step)};
    SampleLanes before{};
    for (std::size_t j = 0; j < kLanes; ++j) {
        before[j] = static_cast<std::uint8_t>(lanes[j % channels].value);
    }
    // Held as vectors, which the blocks then load as they are (a copy of bytes into a vector
    // makes gcc go through memory for its first shuffle), and written as bytes, which may
    // alias anything; the last vector of each holds the three bytes of padding.
    constexpr std::size_t groupBlocks = kGroupBytes * perByte / kLanes;
    using Group = std::array<SampleLanes, groupBlocks + 1>;
    std::array<Group, 2> groups;
    const auto write = [&bytes, &chains](std::size_t at, Group& group) {
        auto* const changes = reinterpret_cast<std::int8_t*>(group.data());
        if constexpr (channels == 1) {
            chains[0] = writeMonoChanges<kind>(bytes.subspan(at, kGroupBytes), chains[0], changes);
        } else {
            writeStereoChanges<kind>(bytes.subspan(at, kGroupBytes), chains, changes);
        }
    };
    write(0, groups[0]);
    for (std::size_t done = 0; done < count; done += kGroupBytes) {
        const std::size_t now = done / kGroupBytes % 2;
        if (done + kGroupBytes < count) {
            write(done + kGroupBytes, groups[now ^ 1]);
        }
        for (std::size_t block = 0; block < groupBlocks; ++block) {
            before = decodeBlock<channels>(groups[now][block], before,
                                           out + done * perByte + block * kLanes);
        }
    }
    for (std::size_t c = 0; c < channels; ++c) {
        state.channels[first ^ c] = {before[c], stepOf(chains[c])};
    }
    return count;
}

std::size_t decodeGroupsOf(PackedAdpcmKind kind, bool stereo, std::span<const std::uint8_t> bytes,
                           PackedAdpcmState& state, std::uint8_t* out) {
    switch (kind) {
        case PackedAdpcmKind::Bits4:
            return stereo ? decodeGroups<PackedAdpcmKind::Bits4, 2>(bytes, state, out)
                          : decodeGroups<PackedAdpcmKind::Bits4, 1>(bytes, state, out);
        case PackedAdpcmKind::Bits2_6:
            return stereo ? decodeGroups<PackedAdpcmKind::Bits2_6, 2>(bytes, state, out)
                          : decodeGroups<PackedAdpcmKind::Bits2_6, 1>(bytes, state, out);
        case PackedAdpcmKind::Bits2:
            break;
    }
    return stereo ? decodeGroups<PackedAdpcmKind::Bits2, 2>(bytes, state, out)
                  : decodeGroups<PackedAdpcmKind::Bits2, 1>(bytes, state, out);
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
    const std::size_t done =
        decodeGroupsOf(kind, channels == 2, bytes, state, out.data() + written);
    written += done * perByte;
    bytes = bytes.subspan(done);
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
