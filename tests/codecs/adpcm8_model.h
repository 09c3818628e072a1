#pragma once
// A model of the 8-bit ADPCM decoding as the sound hardware plays it, written from the tables of
// the rule and apart from the production code: the tests compare the codec, the VOC player and
// the encoder with it.

#include <cstdint>
#include <span>
#include <vector>

namespace adpcm8_model {

/// The three codings by their pack method and codec.
enum class Coding : unsigned { Four = 1, TwoSix = 2, Two = 3 };

struct Table {
    unsigned steps;
    unsigned magnitudes;
    int delta[6][8];  // Δ(step, magnitude)
    unsigned upFrom;  // magnitudes from this one step up; 0 steps down
};

// Δ as the rule lists it, row by row: m, 2m+1, 4m+2, 8m+4, then 10m+5 (2.6 bits) or 16m+8
// and 32m+16 (2 bits).
inline const Table kFour{4,
                         8,
                         {{0, 1, 2, 3, 4, 5, 6, 7},
                          {1, 3, 5, 7, 9, 11, 13, 15},
                          {2, 6, 10, 14, 18, 22, 26, 30},
                          {4, 12, 20, 28, 36, 44, 52, 60}},
                         5};
inline const Table kTwoSix{
    5, 4, {{0, 1, 2, 3}, {1, 3, 5, 7}, {2, 6, 10, 14}, {4, 12, 20, 28}, {5, 15, 25, 35}}, 3};
inline const Table kTwo{6, 2, {{0, 1}, {1, 3}, {2, 6}, {4, 12}, {8, 24}, {16, 48}}, 1};

inline const Table& tableOf(Coding coding) {
    return coding == Coding::Four ? kFour : coding == Coding::TwoSix ? kTwoSix : kTwo;
}

inline unsigned codesPerByte(Coding coding) {
    return coding == Coding::Four ? 2 : coding == Coding::TwoSix ? 3 : 4;
}

struct Code {
    bool negative;
    unsigned magnitude;
};

/// The codes of a byte in order.
inline std::vector<Code> codesOf(Coding coding, std::uint8_t byte) {
    switch (coding) {
        case Coding::Four:
            return {{(byte & 0x80) != 0, (byte >> 4) & 7U}, {(byte & 0x08) != 0, byte & 7U}};
        case Coding::TwoSix:
            // bits 7-5, 4-2, then bits 1-0 shifted left by one as a 3-bit code.
            return {{(byte & 0x80) != 0, (byte >> 5) & 3U},
                    {(byte & 0x10) != 0, (byte >> 2) & 3U},
                    {(byte & 0x02) != 0, (byte & 1U) << 1}};
        case Coding::Two:
            break;
    }
    return {{(byte & 0x80) != 0, (byte >> 6) & 1U},
            {(byte & 0x20) != 0, (byte >> 4) & 1U},
            {(byte & 0x08) != 0, (byte >> 2) & 1U},
            {(byte & 0x02) != 0, byte & 1U}};
}

struct Channel {
    int value = 128;
    unsigned step = 0;
};

/// One code: the next sample.
inline std::uint8_t play(const Table& table, Channel& channel, Code code) {
    const int delta = table.delta[channel.step][code.magnitude];
    int value = code.negative ? channel.value - delta : channel.value + delta;
    value = value < 0 ? 0 : value > 255 ? 255 : value;
    channel.value = value;
    if (code.magnitude >= table.upFrom && channel.step + 1 < table.steps) {
        ++channel.step;
    } else if (code.magnitude == 0 && channel.step > 0) {
        --channel.step;
    }
    return static_cast<std::uint8_t>(value);
}

/// A stream as a player plays it: `continues` tells, for each piece, whether it goes on with
/// the state before (a SoundContinue block) or starts anew with its reference bytes.
struct Player {
    Coding coding = Coding::Four;
    unsigned channels = 1;
    Channel state[2]{};
    unsigned references = 0;
    unsigned next = 0;

    void start() {
        state[0] = state[1] = Channel{};
        references = 0;
        next = 0;
    }

    void play(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
        for (const std::uint8_t byte : bytes) {
            if (references < channels) {
                state[references++] = Channel{byte, 0};
                out.push_back(byte);
                continue;
            }
            for (const Code code : codesOf(coding, byte)) {
                out.push_back(adpcm8_model::play(tableOf(coding), state[next], code));
                next = channels == 2 ? 1 - next : 0;
            }
        }
    }
};

/// A player of `coding` and `channels` (1 or 2), before its first stream.
inline Player playerFor(Coding coding, unsigned channels) {
    Player player;
    player.coding = coding;
    player.channels = channels == 2 ? 2U : 1U;
    player.start();
    return player;
}

/// One stream from its first byte.
inline std::vector<std::uint8_t> decode(Coding coding, std::span<const std::uint8_t> bytes,
                                        unsigned channels) {
    Player player = playerFor(coding, channels);
    std::vector<std::uint8_t> out;
    player.play(bytes, out);
    return out;
}

}  // namespace adpcm8_model
