#include "codecs/adpcm4.h"

#include <algorithm>
#include <cstddef>
#include <experimental/simd>

#include "formats/bytes.h"

namespace codecs {

namespace {

namespace stdx = std::experimental;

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

// The decoder's channels side by side in the places of one vector: the left one in place 0
// and the right one in place 1; one code's arithmetic runs on both at once, and the places
// past them run on zeros.
constexpr std::size_t kPlaces = 4;
using Places = stdx::fixed_size_simd<std::int32_t, kPlaces>;

// What the codes of one step do, per place: the step factor in 256ths, and the multiple of
// the step whose eighth the negated predictor moves by: -(2m + 1) for a positive code, 2m + 1
// for a negative one. A positive code also adds 7 before the shift, so that the shift, which
// rounds down, gives -(((2m + 1) × step) >> 3). A place without a code holds zeros.
struct alignas(16) PlaceRules {
    std::array<std::int32_t, kPlaces> factor{};
    std::array<std::int32_t, kPlaces> spread{};
    std::array<std::int32_t, kPlaces> rounding{};
};

constexpr void setCode(PlaceRules& rules, std::size_t place, unsigned code) {
    const unsigned magnitude = code & 7;
    const bool negative = (code & 8) != 0;
    const auto spread = static_cast<std::int32_t>(2 * magnitude + 1);
    rules.factor[place] = kStepFactor[magnitude];
    rules.spread[place] = negative ? spread : -spread;
    rules.rounding[place] = negative ? 0 : 7;
}

// Per byte, its two codes in places 0 and 1, for a stereo frame.
constexpr std::array<PlaceRules, 256> makeFrameRules() {
    std::array<PlaceRules, 256> rules{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        setCode(rules[byte], 0, byte >> 4);
        setCode(rules[byte], 1, byte & 0x0FU);
    }
    return rules;
}

// Per code, the code in place 0 alone, for one channel.
constexpr std::array<PlaceRules, 16> makeCodeRules() {
    std::array<PlaceRules, 16> rules{};
    for (unsigned code = 0; code < 16; ++code) {
        setCode(rules[code], 0, code);
    }
    return rules;
}

constexpr std::array<PlaceRules, 256> kFrameRules = makeFrameRules();
constexpr std::array<PlaceRules, 16> kCodeRules = makeCodeRules();

// The channels' states in places: the predictors negated, -32767 to 32768, and the steps, 511
// to 32767. With the predictor negated the leak is a shift of the state itself, so that the
// chain from one sample to the next is four operations: a shift, an add, a maximum and a
// minimum.
struct Lanes {
    Places negated;
    Places step;
};

// Decodes one code in each place: the predictor leaks towards zero by 2/256 per sample, so
// that an offset dies out ((p * 254) >> 8 is p + ((-p) >> 7)), and moves by the difference;
// the step scales by the magnitude's factor. Both stay within their limits by minima and
// maxima, with no branch: the codes are as good as random.
[[gnu::always_inline]] inline void advance(Lanes& lanes, const PlaceRules& rules) {
    const Places factor(rules.factor.data(), stdx::vector_aligned);
    const Places spread(rules.spread.data(), stdx::vector_aligned);
    const Places rounding(rules.rounding.data(), stdx::vector_aligned);
    const Places difference = (lanes.step * spread + rounding) >> 3;
    lanes.step =
        stdx::min(stdx::max((lanes.step * factor) >> 8, Places(kMinStep)), Places(kMaxStep));
    const Places next = lanes.negated + difference - (lanes.negated >> 7);
    lanes.negated = stdx::min(stdx::max(next, Places(-32767)), Places(32768));
}

// A record that no decoder made (a step or a sample out of range) is brought into range, so
// that the arithmetic cannot overflow. With `stereo` the second channel goes into place 1.
Lanes lanesOf(const Adpcm4State& state, bool stereo) {
    const std::size_t used = stereo ? 2 : 1;
    Lanes lanes{Places(0), Places(kMinStep)};
    for (std::size_t place = 0; place < used; ++place) {
        lanes.negated[place] = -clampValue(state.channels[place].predictor, -32768, 32767);
        lanes.step[place] = clampValue(state.channels[place].step, kMinStep, kMaxStep);
    }
    return lanes;
}

Adpcm4Channel channelOf(const Lanes& lanes, std::size_t place) {
    return {-lanes.negated[place], lanes.step[place]};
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
        advance(lanes, kFrameRules[bytes[i]]);
        storeSamples(out, kAdpcm4BytesOut * i, -lanes.negated[0], -lanes.negated[1]);
    }
    state.channels = {channelOf(lanes, 0), channelOf(lanes, 1)};
}

// Mono: the two codes of a byte one after the other on the first channel; the second
// channel's record is only brought into range.
[[gnu::always_inline]] inline void decodeMono(std::span<const std::uint8_t> bytes,
                                              Adpcm4State& state, std::span<std::uint8_t> out) {
    Lanes lanes = lanesOf(state, false);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        advance(lanes, kCodeRules[bytes[i] >> 4]);
        const std::int32_t first = -lanes.negated[0];
        advance(lanes, kCodeRules[bytes[i] & 0x0FU]);
        storeSamples(out, kAdpcm4BytesOut * i, first, -lanes.negated[0]);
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

// The same decoder compiled for any processor, and for those with the 32-bit multiply,
// minimum and maximum of whole vectors, which the places need to be fast.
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
    advance(lanes, kCodeRules[code & 0x0FU]);
    channel = channelOf(lanes, 0);
    return static_cast<std::int16_t>(-lanes.negated[0]);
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
