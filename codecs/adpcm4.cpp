#include "codecs/adpcm4.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "formats/bytes.h"

namespace codecs {

namespace {

// A clamp on values, which both compilers turn into conditional moves: std::clamp works on
// references, and clang then branches, which random codes mispredict half the time.
constexpr int clampValue(int value, int low, int high) {
    value = value < low ? low : value;
    return value > high ? high : value;
}

constexpr int kMinStep = 511;
constexpr int kMaxStep = 32767;
// The factor, in 256ths, by which each magnitude scales the step size.
constexpr std::array<int, 8> kStepFactor{230, 230, 230, 230, 307, 409, 512, 614};

// The channels' steps side by side in the places of one vector: the left one in place 0 and
// the right one in place 1; the places past them run on zeros. The step's chain from one
// sample to the next (a multiply, a shift and a choice) is the decoder's longest, and runs
// on both channels at once there. The predictors, whose chain is shorter in scalar
// registers than in vector ones, are decoded apart from it.
constexpr std::size_t kPlaces = 4;
using Places [[gnu::vector_size(16)]] = std::int32_t;
using PlaceValues = std::array<std::int32_t, kPlaces>;

Places placesOf(const PlaceValues& values) {
    Places places;
    std::memcpy(&places, values.data(), sizeof places);
    return places;
}

// What the codes of one step do, per place. The step scales by `factor` in 256ths unless it
// meets a limit, which it does exactly when (step ^ flip) < limit: a magnitude of 0-3 (factor
// 230) only lowers the step, which stops at 511 when the step was below 511 × 256 / 230 rounded
// up (569); a greater one only raises it, which stops at 32767 when the step was at least
// T = 32768 × 256 / factor rounded up, and with the flip of -1 the test reads ~step < -T. Testing
// the old step lets that test run beside the multiply. The predictor moves by (step × spread +
// rounding) >> 3: spread is 2m + 1 for a positive code and -(2m + 1) for a negative one, whose
// rounding of 7 makes the shift, which rounds down, give -(((2m + 1) × step) >> 3). Past the range
// it can only leave on the side of its move, it stops at `predictorBound`.
struct PlaceRules {
    PlaceValues factor{};
    PlaceValues flip{};
    PlaceValues limit{};
    PlaceValues bound{};
    PlaceValues spread{};
    PlaceValues rounding{};
    std::array<std::int32_t, 2> predictorBound{};
};

constexpr void setCode(PlaceRules& rules, std::size_t place, unsigned code) {
    const unsigned magnitude = code & 7;
    const bool negative = (code & 8) != 0;
    const int factor = kStepFactor[magnitude];
    const auto spread = static_cast<std::int32_t>(2 * magnitude + 1);
    const bool lowers = factor < 256;
    rules.factor[place] = factor;
    rules.flip[place] = lowers ? 0 : -1;
    rules.limit[place] = lowers ? (kMinStep * 256 + factor - 1) / factor
                                : -(((kMaxStep + 1) * 256 + factor - 1) / factor);
    rules.bound[place] = lowers ? kMinStep : kMaxStep;
    rules.spread[place] = negative ? -spread : spread;
    rules.rounding[place] = negative ? 7 : 0;
    rules.predictorBound[place] = negative ? -32768 : 32767;
}

// Per byte, its two codes in places 0 and 1: the two channels of a stereo frame. One channel's
// code is in place 0 of the byte that holds it in its high half.
constexpr std::array<PlaceRules, 256> makeFrameRules() {
    std::array<PlaceRules, 256> rules{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        setCode(rules[byte], 0, byte >> 4);
        setCode(rules[byte], 1, byte & 0x0FU);
    }
    return rules;
}

constexpr std::array<PlaceRules, 256> kFrameRules = makeFrameRules();

// The decoder's state: the channels' steps in places, 511 to 32767, and their predictors,
// -32768 to 32767.
struct Lanes {
    Places step;
    std::array<int, 2> predictor;
};

// The steps of every place scale by their factors, and stop at their limits; the result is
// what each place's predictor moves by.
[[gnu::always_inline]] inline Places advanceSteps(Places& step, const PlaceRules& rules) {
    const Places move = (step * placesOf(rules.spread) + placesOf(rules.rounding)) >> 3;
    const Places scaled = (step * placesOf(rules.factor)) >> 8;
    step = (step ^ placesOf(rules.flip)) < placesOf(rules.limit) ? placesOf(rules.bound) : scaled;
    return move;
}

// The predictor leaks towards zero by 2/256 per sample, so that an offset dies out
// ((p * 254) >> 8 is p - ((p + 127) >> 7)), moves, and stops at `bound` when it left the
// 16-bit range, with a conditional move: the codes are as good as random.
[[gnu::always_inline]] inline int advancePredictor(int predictor, int move, int bound) {
    const int next = predictor - ((predictor + 127) >> 7) + move;
    return static_cast<std::uint32_t>(next + 32768) > 65535U ? bound : next;
}

// Decodes one code in the first channel, and with `stereo` one in the second too.
[[gnu::always_inline]] inline void advance(Lanes& lanes, const PlaceRules& rules, bool stereo) {
    const Places move = advanceSteps(lanes.step, rules);
    lanes.predictor[0] = advancePredictor(lanes.predictor[0], move[0], rules.predictorBound[0]);
    if (stereo) {
        lanes.predictor[1] = advancePredictor(lanes.predictor[1], move[1], rules.predictorBound[1]);
    }
}

// A record that no decoder made (a step or a sample out of range) is brought into range, so
// that the arithmetic cannot overflow. With `stereo` the second channel goes into place 1.
Lanes lanesOf(const Adpcm4State& state, bool stereo) {
    const std::size_t used = stereo ? 2 : 1;
    Lanes lanes{Places{}, {}};
    for (std::size_t place = 0; place < used; ++place) {
        lanes.predictor[place] = clampValue(state.channels[place].predictor, -32768, 32767);
        lanes.step[place] = clampValue(state.channels[place].step, kMinStep, kMaxStep);
    }
    return lanes;
}

Adpcm4Channel channelOf(const Lanes& lanes, std::size_t place) {
    return {lanes.predictor[place], lanes.step[place]};
}

// The two samples of a byte go out in one 32-bit store.
void storeSamples(std::span<std::uint8_t> out, std::size_t offset, std::int32_t first,
                  std::int32_t second) {
    formats::storeLe32(out, offset,
                       static_cast<std::uint16_t>(first) |
                           static_cast<std::uint32_t>(static_cast<std::uint16_t>(second)) << 16);
}

// Stereo: the two codes of a byte are the two channels of a frame, decoded side by side.
[[gnu::always_inline]] inline void decodeFrames(std::span<const std::uint8_t> bytes,
                                                Adpcm4State& state, std::span<std::uint8_t> out) {
    Lanes lanes = lanesOf(state, true);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        advance(lanes, kFrameRules[bytes[i]], true);
        storeSamples(out, kAdpcm4BytesOut * i, lanes.predictor[0], lanes.predictor[1]);
    }
    state.channels = {channelOf(lanes, 0), channelOf(lanes, 1)};
}

// Mono: the two codes of a byte one after the other on the first channel; the second
// channel's record is only brought into range.
[[gnu::always_inline]] inline void decodeMono(std::span<const std::uint8_t> bytes,
                                              Adpcm4State& state, std::span<std::uint8_t> out) {
    Lanes lanes = lanesOf(state, false);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        advance(lanes, kFrameRules[bytes[i] & 0xF0U], false);
        const std::int32_t first = lanes.predictor[0];
        advance(lanes, kFrameRules[(bytes[i] & 0x0FU) << 4], false);
        storeSamples(out, kAdpcm4BytesOut * i, first, lanes.predictor[0]);
    }
    const Adpcm4Channel& second = state.channels[1];
    state.channels = {
        channelOf(lanes, 0),
        {clampValue(second.predictor, -32768, 32767), clampValue(second.step, kMinStep, kMaxStep)}};
}

[[gnu::always_inline]] inline void decodeBytes(std::span<const std::uint8_t> bytes, bool stereo,
                                               Adpcm4State& state, std::span<std::uint8_t> out) {
    if (stereo) {
        decodeFrames(bytes, state, out);
    } else {
        decodeMono(bytes, state, out);
    }
}

// The same decoder compiled for any processor, and for those with the 32-bit multiply and
// the blend of whole vectors, which the steps' chain needs to be fast.
void decodeBytesPlain(std::span<const std::uint8_t> bytes, bool stereo, Adpcm4State& state,
                      std::span<std::uint8_t> out) {
    decodeBytes(bytes, stereo, state, out);
}

#if defined(__x86_64__)
[[gnu::target("sse4.1")]] void decodeBytesSse41(std::span<const std::uint8_t> bytes, bool stereo,
                                                Adpcm4State& state, std::span<std::uint8_t> out) {
    decodeBytes(bytes, stereo, state, out);
}
#endif

}  // namespace

Adpcm4Units availableAdpcm4Units() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse4.1")) {
        return Adpcm4Units::Sse41;
    }
#endif
    return Adpcm4Units::Plain;
}

std::int16_t decodeAdpcm4Code(Adpcm4Channel& channel, unsigned code) {
    Adpcm4State state{{channel, {}}};
    Lanes lanes = lanesOf(state, false);
    advance(lanes, kFrameRules[(code & 0x0FU) << 4], false);
    channel = channelOf(lanes, 0);
    return static_cast<std::int16_t>(lanes.predictor[0]);
}

void decodeAdpcm4LeWith(Adpcm4Units units, std::span<const std::uint8_t> bytes, unsigned channels,
                        Adpcm4State& state, std::span<std::uint8_t> out) {
    const std::size_t count = std::min(bytes.size(), out.size() / kAdpcm4BytesOut);
#if defined(__x86_64__)
    if (units == Adpcm4Units::Sse41) {
        decodeBytesSse41(bytes.first(count), channels == 2, state, out);
        return;
    }
#endif
    decodeBytesPlain(bytes.first(count), channels == 2, state, out);
}

void decodeAdpcm4Le(std::span<const std::uint8_t> bytes, unsigned channels, Adpcm4State& state,
                    std::span<std::uint8_t> out) {
    static const Adpcm4Units units = availableAdpcm4Units();
    decodeAdpcm4LeWith(units, bytes, channels, state, out);
}

void decodeAdpcm4(std::span<const std::uint8_t> bytes, unsigned channels, Adpcm4State& state,
                  std::vector<std::int16_t>& out) {
    std::vector<std::uint8_t> encoded(kAdpcm4BytesOut * bytes.size());
    decodeAdpcm4Le(bytes, channels, state, encoded);
    const std::size_t start = out.size();
    out.resize(start + 2 * bytes.size());
    for (std::size_t i = 0; i < 2 * bytes.size(); ++i) {
        out[start + i] = static_cast<std::int16_t>(formats::loadLe16(encoded, 2 * i));
    }
}

}  // namespace codecs
