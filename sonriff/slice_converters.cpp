#include "sonriff/slice_converters.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <type_traits>

#include "base/not_reached.h"

namespace sonriff {

namespace {

// One sample of one channel: loaded as an int, stored back from one. Sums of samples are
// formed in int, and halving and quartering use an arithmetic shift, which rounds toward minus
// infinity for the signed 16-bit samples as for the unsigned bytes.
struct Pcm8 {
    static constexpr std::size_t kBytes = 1;
    static constexpr int kLowest = 0;
    static constexpr int kHighest = 255;
    static int load(const std::uint8_t* at) { return at[0]; }
    static std::uint8_t* store(std::uint8_t* at, int value) {
        at[0] = static_cast<std::uint8_t>(value);
        return at + 1;
    }
};

struct Pcm16 {
    static constexpr std::size_t kBytes = 2;
    static constexpr int kLowest = -32768;
    static constexpr int kHighest = 32767;
    static int load(const std::uint8_t* at) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | (at[1] << 8)));
    }
    static std::uint8_t* store(std::uint8_t* at, int value) {
        const auto bits = static_cast<std::uint16_t>(value);
        at[0] = static_cast<std::uint8_t>(bits);
        at[1] = static_cast<std::uint8_t>(bits >> 8);
        return at + 2;
    }
};

// One unit of the source: a mono sample (in `left`) or a stereo frame.
struct Unit {
    int left = 0;
    int right = 0;
};

template <class Pcm, int SourceChannels>
Unit loadUnit(const std::uint8_t* at) {
    if constexpr (SourceChannels == 2) {
        return {Pcm::load(at), Pcm::load(at + Pcm::kBytes)};
    } else {
        return {Pcm::load(at), 0};
    }
}

constexpr int half(int sum) {
    return sum >> 1;
}
constexpr int quarter(int sum) {
    return sum >> 2;
}

// Writes the output form of `u`: itself, doubled for a stereo target from a mono source, or
// its two channels mixed for a mono target from a stereo source.
template <class Pcm, int SourceChannels, int TargetChannels>
std::uint8_t* emitUnit(std::uint8_t* out, Unit u) {
    if constexpr (SourceChannels == 1 && TargetChannels == 1) {
        return Pcm::store(out, u.left);
    } else if constexpr (SourceChannels == 1) {
        out = Pcm::store(out, u.left);
        return Pcm::store(out, u.left);
    } else if constexpr (TargetChannels == 1) {
        return Pcm::store(out, half(u.left + u.right));
    } else {
        out = Pcm::store(out, u.left);
        return Pcm::store(out, u.right);
    }
}

// Writes one sample value to every target channel.
template <class Pcm, int TargetChannels>
std::uint8_t* emitValue(std::uint8_t* out, int value) {
    out = Pcm::store(out, value);
    if constexpr (TargetChannels == 2) {
        out = Pcm::store(out, value);
    }
    return out;
}

// Writes the unit that the insert family places between `p` and `u`: their mean, per channel
// for a stereo target, or the mean of all four samples for a mono target from stereo.
template <class Pcm, int SourceChannels, int TargetChannels>
std::uint8_t* emitBetween(std::uint8_t* out, Unit p, Unit u) {
    if constexpr (SourceChannels == 1) {
        return emitValue<Pcm, TargetChannels>(out, half(p.left + u.left));
    } else if constexpr (TargetChannels == 1) {
        return Pcm::store(out, quarter(p.left + p.right + u.left + u.right));
    } else {
        out = Pcm::store(out, half(p.left + u.left));
        return Pcm::store(out, half(p.right + u.right));
    }
}

template <class Pcm, int SourceChannels>
constexpr std::size_t kInputUnitBytes = Pcm::kBytes* SourceChannels;
template <class Pcm, int TargetChannels>
constexpr std::size_t kOutputUnitBytes = Pcm::kBytes* TargetChannels;

// The whole units of a slice that a routine processes: all of them, or all but the last.
std::size_t unitsToProcess(std::size_t inputBytes, std::size_t unitBytes, bool skipLast) {
    const std::size_t units = inputBytes / unitBytes;
    if (!skipLast) {
        return units;
    }
    return units == 0 ? 0 : units - 1;
}

// The most units of a slice that the insert and interpolate families can process into
// `outputUnits`: u processed units emit u + floor(u * (T - S) / S) units at most, since each
// inserted unit takes S from an accumulator that grows by T - S per unit and never goes below
// 0, so u * T / S, which floor(outputUnits * S / T) units keep within the output.
std::size_t unitsFittingRise(std::size_t units, std::size_t outputUnits, RatePair rates) {
    const std::uint64_t fitting =
        std::uint64_t{outputUnits} * rates.source / std::uint64_t{rates.target};
    return static_cast<std::size_t>(std::min<std::uint64_t>(units, fitting));
}

template <class Pcm, int SourceChannels, int TargetChannels>
std::size_t copySlice(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                      RatePair) {
    constexpr std::size_t inBytes = kInputUnitBytes<Pcm, SourceChannels>;
    constexpr std::size_t outBytes = kOutputUnitBytes<Pcm, TargetChannels>;
    const std::size_t units =
        std::min(unitsToProcess(input.size(), inBytes, false), output.size() / outBytes);
    if constexpr (SourceChannels == TargetChannels) {
        std::memcpy(output.data(), input.data(), units * inBytes);
        return units * inBytes;
    } else {
        const std::uint8_t* in = input.data();
        std::uint8_t* out = output.data();
        for (std::size_t i = 0; i < units; ++i, in += inBytes) {
            out = emitUnit<Pcm, SourceChannels, TargetChannels>(out,
                                                                loadUnit<Pcm, SourceChannels>(in));
        }
        return static_cast<std::size_t>(out - output.data());
    }
}

// For each unit u: the accumulator grows by T - S; when it passes S, S is taken from it and
// a unit made from the previous unit and u is written first. Then u is written. The first
// unit of a slice never has a unit inserted before it, as T - S <= S.
template <class Pcm, int SourceChannels, int TargetChannels>
std::size_t insertSlice(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                        RatePair rates) {
    constexpr std::size_t inBytes = kInputUnitBytes<Pcm, SourceChannels>;
    constexpr std::size_t outBytes = kOutputUnitBytes<Pcm, TargetChannels>;
    constexpr bool skipLast = SourceChannels == 2 && TargetChannels == 2;
    const std::uint64_t s = rates.source;
    const std::uint64_t t = rates.target;
    if (s == 0 || t <= s || t - s > s) {
        return 0;
    }
    const std::size_t units = unitsFittingRise(unitsToProcess(input.size(), inBytes, skipLast),
                                               output.size() / outBytes, rates);
    const std::uint64_t rise = t - s;
    std::uint64_t acc = 0;
    const std::uint8_t* in = input.data();
    std::uint8_t* out = output.data();
    Unit previous;
    for (std::size_t i = 0; i < units; ++i, in += inBytes) {
        const Unit u = loadUnit<Pcm, SourceChannels>(in);
        acc += rise;
        if (acc > s) {
            acc -= s;
            out = emitBetween<Pcm, SourceChannels, TargetChannels>(out, previous, u);
        }
        out = emitUnit<Pcm, SourceChannels, TargetChannels>(out, u);
        previous = u;
    }
    return static_cast<std::size_t>(out - output.data());
}

// Division by a divisor fixed for a whole slice, as a multiplication: floor(d / divisor) for
// every d below 2^16 (the difference of two samples), exactly. The multiplier is
// floor(2^32 / divisor) + 1; its error, below d / 2^32 < 2^-16, never reaches the next whole
// quotient while the divisor is below 2^16, and from 2^16 up every quotient is 0.
class Reciprocal {
  public:
    explicit Reciprocal(std::uint64_t divisor)
        : multiplier_((std::uint64_t{1} << 32) / divisor + 1) {}
    int quotient(std::uint32_t dividend) const {
        return static_cast<int>((dividend * multiplier_) >> 32);
    }

  private:
    std::uint64_t multiplier_;
};

// The inserted units of the interpolate family for one unit, counted at once rather than by
// repeated subtraction: with T - S = K S + R (0 <= R < S) and the accumulator in 0..S, the
// loop takes S from it K + 1 times when it plus R passes S, K - 1 times when that sum is 0
// (only possible at a slice's start), else K times; the accumulator ends in 1..S.
struct RiseSteps {
    std::uint64_t source;
    std::uint64_t whole;  // K
    std::uint64_t rest;   // R
    std::uint64_t next(std::uint64_t& acc) const {
        acc += rest;
        if (acc > source) {
            acc -= source;
            return whole + 1;
        }
        if (acc == 0) {
            acc = source;
            return whole - 1;
        }
        return whole;
    }
};

// interpolateSlice for 8-bit mono data to a mono target where T / S is below 8: the values
// of a unit, u and u + step, u + 2 step, ... are packed into one 64-bit word and stored at
// once. The first K inserted values lie between u and x (K steps of (x - u) / K truncated
// toward 0 do not pass x), so each fits its byte and the word is their exact packing; only a
// (K + 1)th value can leave 0..255, and it is limited and stored on its own. Bytes of the word
// beyond the unit's values are written over by the next unit. Near the end of the output the
// values are stored one by one.
std::size_t interpolateMonoBytes(std::span<const std::uint8_t> input,
                                 std::span<std::uint8_t> output, RatePair rates,
                                 std::size_t units) {
    const std::uint64_t s = rates.source;
    const std::uint64_t t = rates.target;
    const RiseSteps steps{s, (t - s) / s, (t - s) % s};
    const auto k = static_cast<int>(steps.whole);
    constexpr std::uint64_t kEveryByte = 0x0101010101010101;
    constexpr std::uint64_t kByteIndex = 0x0706050403020100;
    // For every difference x - u, from -255 to 255: the step, and the steps 0, 1, ... 7
    // times over packed as a word (a negative step borrows from the bytes above it, which the
    // sum with u's bytes gives back wherever the values fit their bytes).
    const Reciprocal divideByK(steps.whole);
    std::int16_t stepFor[511];
    std::uint64_t rampFor[511];
    for (int d = -255; d <= 255; ++d) {
        const int size = divideByK.quotient(static_cast<std::uint32_t>(d < 0 ? -d : d));
        const int step = d < 0 ? -size : size;
        stepFor[d + 255] = static_cast<std::int16_t>(step);
        rampFor[d + 255] = static_cast<std::uint64_t>(static_cast<std::int64_t>(step)) * kByteIndex;
    }
    std::uint64_t acc = 0;
    const std::uint8_t* in = input.data();
    const std::uint8_t* const inEnd = in + units;
    std::uint8_t* out = output.data();
    std::uint8_t* const end = output.data() + output.size();
    for (; in < inEnd; ++in) {
        const int u = in[0];
        const int difference = in[1] - u + 255;
        const std::uint64_t inserted = steps.next(acc);
        if (end - out >= static_cast<std::ptrdiff_t>(sizeof(std::uint64_t))) {
            const std::uint64_t packed =
                static_cast<std::uint64_t>(u) * kEveryByte + rampFor[difference];
            std::memcpy(out, &packed, sizeof packed);
        } else {
            out[0] = static_cast<std::uint8_t>(u);
            for (std::uint64_t j = 1; j <= std::min<std::uint64_t>(inserted, steps.whole); ++j) {
                out[j] = static_cast<std::uint8_t>(u + static_cast<int>(j) * stepFor[difference]);
            }
        }
        if (inserted > steps.whole) {
            out[k + 1] =
                static_cast<std::uint8_t>(std::clamp(u + (k + 1) * stepFor[difference], 0, 255));
        }
        out += inserted + 1;
    }
    return static_cast<std::size_t>(out - output.data());
}

// For each unit u with its follower x: the accumulator grows by T - S and u is written; then,
// while the accumulator is above S, S is taken from it and one unit is inserted. A mono
// source's inserted values step from u toward x by (x - u) / (T / S - 1), truncated toward 0,
// limited to the sample range; a stereo source's inserted units are x itself. The last unit of
// a slice is only the follower of the one before it.
template <class Pcm, int SourceChannels, int TargetChannels>
std::size_t interpolateSlice(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                             RatePair rates) {
    constexpr std::size_t inBytes = kInputUnitBytes<Pcm, SourceChannels>;
    constexpr std::size_t outBytes = kOutputUnitBytes<Pcm, TargetChannels>;
    const std::uint64_t s = rates.source;
    const std::uint64_t t = rates.target;
    if (s == 0 || t <= 2 * s) {
        return 0;
    }
    const std::size_t units = unitsFittingRise(unitsToProcess(input.size(), inBytes, true),
                                               output.size() / outBytes, rates);
    if constexpr (std::is_same_v<Pcm, Pcm8> && SourceChannels == 1 && TargetChannels == 1 &&
                  std::endian::native == std::endian::little) {
        if (t / s < 8) {
            return interpolateMonoBytes(input, output, rates, units);
        }
    }
    const std::uint64_t rise = t - s;
    // At least 1, as T > 2S; below 2^32, as T is.
    const Reciprocal divideByK(t / s - 1);
    std::uint64_t acc = 0;
    const std::uint8_t* in = input.data();
    std::uint8_t* out = output.data();
    for (std::size_t i = 0; i < units; ++i, in += inBytes) {
        const Unit u = loadUnit<Pcm, SourceChannels>(in);
        acc += rise;
        out = emitUnit<Pcm, SourceChannels, TargetChannels>(out, u);
        if (acc <= s) {
            continue;
        }
        const Unit x = loadUnit<Pcm, SourceChannels>(in + inBytes);
        if constexpr (SourceChannels == 1) {
            const int direction = x.left >= u.left ? 1 : -1;
            const int step =
                direction *
                divideByK.quotient(static_cast<std::uint32_t>(direction * (x.left - u.left)));
            // Limiting after every step equals limiting the unlimited ramp: the steps all go
            // one way, so a value once held at a limit stays there.
            int ramp = u.left;
            do {
                acc -= s;
                ramp += step;
                out = emitValue<Pcm, TargetChannels>(out,
                                                     std::clamp(ramp, Pcm::kLowest, Pcm::kHighest));
            } while (acc > s);
        } else {
            do {
                acc -= s;
                out = emitUnit<Pcm, SourceChannels, TargetChannels>(out, x);
            } while (acc > s);
        }
    }
    return static_cast<std::size_t>(out - output.data());
}

// For each unit u: the accumulator grows by S - T; when it passes S, S is taken from it and u
// is dropped; otherwise u is written.
//
// After the first unit (always written) the accumulator holds S - T, and after unit i it is
// the one value in 1..S that equals (i + 1)(S - T) modulo S, so it holds S - T again after
// unit P, P = S / gcd(S, S - T): from unit 1 on the units written repeat with period P (with
// S = T the accumulator stays 0 and every unit is written, a period of 1). Where P is short,
// the units written in one period (or a few periods together) are found once, and every
// period then writes those units without touching the accumulator.
template <class Pcm, int SourceChannels, int TargetChannels>
std::size_t dropSlice(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                      RatePair rates) {
    constexpr std::size_t inBytes = kInputUnitBytes<Pcm, SourceChannels>;
    constexpr std::size_t outBytes = kOutputUnitBytes<Pcm, TargetChannels>;
    const std::uint64_t s = rates.source;
    const std::uint64_t t = rates.target;
    if (t > s) {
        return 0;
    }
    const std::size_t units =
        std::min(unitsToProcess(input.size(), inBytes, false), output.size() / outBytes);
    const std::uint64_t rise = s - t;
    constexpr std::uint64_t kLongestPeriod = 1024;
    // A short period is taken several times over, so that each pass writes a good run.
    const std::uint64_t shortest = rise == 0 ? 1 : s / std::gcd(s, rise);
    const std::uint64_t period = shortest <= kLongestPeriod
                                     ? shortest * std::max<std::uint64_t>(1, 64 / shortest)
                                     : shortest;
    if (period <= kLongestPeriod && units > period) {
        const std::uint8_t* in = input.data();
        std::uint8_t* out = emitUnit<Pcm, SourceChannels, TargetChannels>(
            output.data(), loadUnit<Pcm, SourceChannels>(in));
        // The units of a period that are written, as offsets from the period's first unit.
        std::uint16_t written[kLongestPeriod];
        std::size_t count = 0;
        std::uint64_t acc = rise;
        for (std::uint64_t offset = 0; offset < period; ++offset) {
            acc += rise;
            if (acc > s) {
                acc -= s;
            } else {
                written[count++] = static_cast<std::uint16_t>(offset);
            }
        }
        std::size_t first = 1;
        for (; first + period <= units; first += period) {
            const std::uint8_t* base = in + first * inBytes;
            for (std::size_t k = 0; k < count; ++k) {
                out = emitUnit<Pcm, SourceChannels, TargetChannels>(
                    out, loadUnit<Pcm, SourceChannels>(base + written[k] * inBytes));
            }
        }
        const std::uint8_t* base = in + first * inBytes;
        for (std::size_t k = 0; k < count && first + written[k] < units; ++k) {
            out = emitUnit<Pcm, SourceChannels, TargetChannels>(
                out, loadUnit<Pcm, SourceChannels>(base + written[k] * inBytes));
        }
        return static_cast<std::size_t>(out - output.data());
    }
    std::uint64_t acc = 0;
    const std::uint8_t* in = input.data();
    std::uint8_t* out = output.data();
    for (std::size_t i = 0; i < units; ++i, in += inBytes) {
        acc += rise;
        if (acc > s) {
            acc -= s;
        } else {
            out = emitUnit<Pcm, SourceChannels, TargetChannels>(out,
                                                                loadUnit<Pcm, SourceChannels>(in));
        }
    }
    return static_cast<std::size_t>(out - output.data());
}

// For each unit u but the last: while the accumulator is below T, S - T is added to it and u
// is written; otherwise T is taken from it and u is dropped.
template <class Pcm, int SourceChannels, int TargetChannels>
std::size_t thinSlice(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                      RatePair rates) {
    constexpr std::size_t inBytes = kInputUnitBytes<Pcm, SourceChannels>;
    constexpr std::size_t outBytes = kOutputUnitBytes<Pcm, TargetChannels>;
    const std::uint64_t s = rates.source;
    const std::uint64_t t = rates.target;
    if (t > s) {
        return 0;
    }
    const std::size_t units =
        std::min(unitsToProcess(input.size(), inBytes, true), output.size() / outBytes);
    const std::uint64_t rise = s - t;
    std::uint64_t acc = 0;
    const std::uint8_t* in = input.data();
    std::uint8_t* out = output.data();
    for (std::size_t i = 0; i < units; ++i, in += inBytes) {
        if (acc < t) {
            acc += rise;
            out = emitUnit<Pcm, SourceChannels, TargetChannels>(out,
                                                                loadUnit<Pcm, SourceChannels>(in));
        } else {
            acc -= t;
        }
    }
    return static_cast<std::size_t>(out - output.data());
}

template <class Pcm, int SourceChannels, int TargetChannels>
SliceConverter memberOf(Family family) {
    switch (family) {
        case Family::Copy:
            return copySlice<Pcm, SourceChannels, TargetChannels>;
        case Family::Insert:
            return insertSlice<Pcm, SourceChannels, TargetChannels>;
        case Family::Interpolate:
            return interpolateSlice<Pcm, SourceChannels, TargetChannels>;
        case Family::Drop:
            return dropSlice<Pcm, SourceChannels, TargetChannels>;
        case Family::Thin:
            return thinSlice<Pcm, SourceChannels, TargetChannels>;
    }
    base::notReached();
}

template <class Pcm>
SliceConverter memberFor(Family family, bool stereoSource, bool stereoTarget) {
    if (stereoSource) {
        return stereoTarget ? memberOf<Pcm, 2, 2>(family) : memberOf<Pcm, 2, 1>(family);
    }
    return stereoTarget ? memberOf<Pcm, 1, 2>(family) : memberOf<Pcm, 1, 1>(family);
}

}  // namespace

SliceConverter sliceConverter(Family family, SampleWidth width, int sourceChannels,
                              int targetChannels) {
    const bool stereoSource = sourceChannels == 2;
    const bool stereoTarget = targetChannels == 2;
    if (width == SampleWidth::Bits16) {
        return memberFor<Pcm16>(family, stereoSource, stereoTarget);
    }
    return memberFor<Pcm8>(family, stereoSource, stereoTarget);
}

}  // namespace sonriff
