#include "codecs/adpcm8.h"

#include <array>
#include <cstddef>

namespace codecs {

namespace {

// A clamp on values, which both compilers turn into conditional moves: std::clamp works on
// references, and clang then branches, which random codes mispredict half the time.
constexpr int clampValue(int value, int low, int high) {
    value = value < low ? low : value;
    return value > high ? high : value;
}

constexpr int kZeroLine = 128;
constexpr int kLowest = -kZeroLine;
constexpr int kHighest = kZeroLine - 1;
constexpr int kMaxStep = 3;

// One code of `bits` bits, its magnitude scaled by 2^(step + shift): the new value (the
// sample less 128) and the new step. The one definition of the coding's arithmetic; the
// tables below are made from it.
struct Decoded {
    int value;
    int step;
};

constexpr Decoded decodeOne(int value, int step, unsigned code, unsigned bits, unsigned shift) {
    const unsigned signBit = 1U << (bits - 1);
    // The largest magnitudes widen the step, a zero magnitude narrows it: 5 and up of the
    // 3-bit magnitudes, 3 of the 2-bit ones, 1 of the 1-bit ones.
    const int widening = 2 * static_cast<int>(bits) - 3;
    const int magnitude = static_cast<int>(code & (signBit - 1));
    const int difference = magnitude << (step + static_cast<int>(shift));
    const int next = (code & signBit) != 0 ? value - difference : value + difference;
    const int nextStep = magnitude >= widening ? step + 1 : magnitude == 0 ? step - 1 : step;
    return {clampValue(next, kLowest, kHighest), clampValue(nextStep, 0, kMaxStep)};
}

// The codes of a byte that run on one state (a "lane"): all of them for mono, every other one
// for the two channels of a stereo stream. The step after each code does not depend on the
// value, only on the codes; and the value after each code is a clamped sum, which composes:
// clamp(clamp(x + a, lo, hi) + b, -128, 127) = clamp(x + a + b, clamp(lo + b), clamp(hi + b)).
// So for every step and every combination of a lane's codes a table holds, for each code, the
// function clamp(x + offset, low, high) that gives its sample from the value x before the
// lane; and for every combination of codes the step after the lane from each of the four
// steps before it, as four 2-bit fields of a byte. Decoding a lane is then a shift of that
// byte for the step and clamps that depend only on the value before the lane, rather than a
// chain of dependent operations per code.
struct Clamp {
    std::int16_t offset = 0;
    std::int8_t low = 0;
    std::int8_t high = 0;
};

template <std::size_t codes, unsigned laneBits>
struct LaneTable {
    static constexpr unsigned kBits = laneBits;
    std::array<std::array<Clamp, codes>, (kMaxStep + 1) << laneBits> samples{};
    std::array<std::uint8_t, 1U << laneBits> nextSteps{};
};

struct CodeWidth {
    unsigned bits;
    unsigned shift;
};

template <std::size_t codes, unsigned laneBits>
constexpr LaneTable<codes, laneBits> makeLaneTable(std::array<CodeWidth, codes> widths) {
    LaneTable<codes, laneBits> table{};
    for (int step = 0; step <= kMaxStep; ++step) {
        for (unsigned lane = 0; lane < (1U << laneBits); ++lane) {
            auto& entry = table.samples[(static_cast<unsigned>(step) << laneBits) | lane];
            int offset = 0;
            int low = kLowest;
            int high = kHighest;
            int running = step;
            unsigned left = laneBits;
            for (std::size_t k = 0; k < codes; ++k) {
                left -= widths[k].bits;
                const unsigned code = (lane >> left) & ((1U << widths[k].bits) - 1);
                // The value's change for this code depends only on the step, which is known:
                // decode it from 0, away from either limit.
                const Decoded change = decodeOne(0, running, code, widths[k].bits, widths[k].shift);
                running = change.step;
                offset += change.value;
                low = clampValue(low + change.value, kLowest, kHighest);
                high = clampValue(high + change.value, kLowest, kHighest);
                entry[k] = {static_cast<std::int16_t>(offset), static_cast<std::int8_t>(low),
                            static_cast<std::int8_t>(high)};
            }
            table.nextSteps[lane] =
                static_cast<std::uint8_t>(table.nextSteps[lane] | (running << (2 * step)));
        }
    }
    return table;
}

constexpr CodeWidth kFour{4, 0};
constexpr CodeWidth kThree{3, 0};
constexpr CodeWidth kTwoLast{2, 0};
constexpr CodeWidth kTwo{2, 2};

constexpr auto kBits4Mono = makeLaneTable<2, 8>({kFour, kFour});
constexpr auto kBits4Channel = makeLaneTable<1, 4>({kFour});
constexpr auto kBits2_6 = makeLaneTable<3, 8>({kThree, kThree, kTwoLast});
constexpr auto kBits2Mono = makeLaneTable<4, 8>({kTwo, kTwo, kTwo, kTwo});
constexpr auto kBits2Channel = makeLaneTable<2, 4>({kTwo, kTwo});

struct Lane {
    int value;
    unsigned step;
};

// A record that no decoder made (a step past 3, a value past the limits) is brought into range,
// so that it can never index past a table.
Lane load(const PackedAdpcmChannel& channel) {
    constexpr auto maxStep = static_cast<unsigned>(kMaxStep);
    return {clampValue(channel.value, kLowest, kHighest),
            channel.step > maxStep ? maxStep : channel.step};
}

void store(const Lane& lane, PackedAdpcmChannel& to) {
    to.value = lane.value;
    to.step = lane.step;
}

// Decodes the codes of one lane (`code` its bits) into samples[0], samples[stride], ...
template <typename Table>
inline void decodeLane(const Table& table, Lane& lane, unsigned code, std::uint8_t* samples,
                       std::size_t stride) {
    const auto& entry = table.samples[(lane.step << Table::kBits) | code];
    int value = lane.value;
    for (std::size_t k = 0; k < entry.size(); ++k) {
        value = clampValue(lane.value + entry[k].offset, static_cast<int>(entry[k].low),
                           static_cast<int>(entry[k].high));
        samples[k * stride] = static_cast<std::uint8_t>(value + kZeroLine);
    }
    lane.value = value;
    lane.step = (table.nextSteps[code] >> (2 * lane.step)) & 3U;
}

// The loops run on local copies of the channel states, stored back at the end: the output
// bytes may alias anything, so state kept in the caller's record would be stored and reloaded
// at every code.
void decodeMono(PackedAdpcmKind kind, std::span<const std::uint8_t> bytes,
                PackedAdpcmChannel& channel, std::uint8_t* samples) {
    Lane lane = load(channel);
    switch (kind) {
        case PackedAdpcmKind::Bits4:
            for (const std::uint8_t byte : bytes) {
                decodeLane(kBits4Mono, lane, byte, samples, 1);
                samples += 2;
            }
            break;
        case PackedAdpcmKind::Bits2_6:
            for (const std::uint8_t byte : bytes) {
                decodeLane(kBits2_6, lane, byte, samples, 1);
                samples += 3;
            }
            break;
        case PackedAdpcmKind::Bits2:
            for (const std::uint8_t byte : bytes) {
                decodeLane(kBits2Mono, lane, byte, samples, 1);
                samples += 4;
            }
            break;
    }
    store(lane, channel);
}

void decodeStereo(PackedAdpcmKind kind, std::span<const std::uint8_t> bytes,
                  PackedAdpcmState& state, std::uint8_t* samples) {
    Lane left = load(state.channels[0]);
    Lane right = load(state.channels[1]);
    if (kind == PackedAdpcmKind::Bits4) {
        for (const std::uint8_t byte : bytes) {
            decodeLane(kBits4Channel, left, byte >> 4, samples, 1);
            decodeLane(kBits4Channel, right, byte & 0x0F, samples + 1, 1);
            samples += 2;
        }
    } else {
        // Codes 1 and 3 of a byte are the left channel's, codes 2 and 4 the right one's.
        for (const std::uint8_t byte : bytes) {
            const unsigned leftCodes = ((byte >> 4) & 0x0C) | ((byte >> 2) & 0x03);
            const unsigned rightCodes = ((byte >> 2) & 0x0C) | (byte & 0x03);
            decodeLane(kBits2Channel, left, leftCodes, samples, 2);
            decodeLane(kBits2Channel, right, rightCodes, samples + 1, 2);
            samples += 4;
        }
    }
    store(left, state.channels[0]);
    store(right, state.channels[1]);
}

}  // namespace

std::optional<PackedAdpcmKind> packedAdpcmKindFor(unsigned packMethodOrCodec) {
    if (packMethodOrCodec < 1 || packMethodOrCodec > 3) {
        return std::nullopt;
    }
    return static_cast<PackedAdpcmKind>(packMethodOrCodec);
}

std::uint8_t decodePackedAdpcmCode(PackedAdpcmChannel& channel, unsigned code, unsigned bits,
                                   unsigned shift) {
    const Decoded next =
        decodeOne(channel.value, static_cast<int>(channel.step), code, bits, shift);
    channel.value = next.value;
    channel.step = static_cast<unsigned>(next.step);
    return static_cast<std::uint8_t>(next.value + kZeroLine);
}

void decodePackedAdpcm8(PackedAdpcmKind kind, std::span<const std::uint8_t> bytes,
                        unsigned channels, PackedAdpcmState& state,
                        std::vector<std::uint8_t>& out) {
    const unsigned referenceCount = channels == 2 ? 2 : 1;
    while (state.referenceBytes < referenceCount && !bytes.empty()) {
        out.push_back(bytes.front());
        bytes = bytes.subspan(1);
        ++state.referenceBytes;
    }
    const std::size_t start = out.size();
    out.resize(start + bytes.size() * packedAdpcmSamplesPerByte(kind));
    std::uint8_t* samples = out.data() + start;
    // The 2.6-bit coding runs every code on the first channel's state, stereo or not.
    if (channels == 2 && kind != PackedAdpcmKind::Bits2_6) {
        decodeStereo(kind, bytes, state, samples);
    } else {
        decodeMono(kind, bytes, state.channels[0], samples);
    }
}

}  // namespace codecs
