#include "sonriff/chunk_converters.h"

#include <algorithm>
#include <cstring>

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

// The whole units of a chunk that a routine processes: all of them, or all but the last.
std::size_t unitsToProcess(std::size_t inputBytes, std::size_t unitBytes, bool skipLast) {
    const std::size_t units = inputBytes / unitBytes;
    if (!skipLast) {
        return units;
    }
    return units == 0 ? 0 : units - 1;
}

// The most units of a chunk that the insert and interpolate families can process into
// `outputUnits`: u processed units emit u + floor(u * (T - S) / S) units at most, since each
// inserted unit takes S from an accumulator that grows by T - S per unit and never goes below
// 0, so u * T / S, which floor(outputUnits * S / T) units keep within the output.
std::size_t unitsFittingRise(std::size_t units, std::size_t outputUnits, RatePair rates) {
    const std::uint64_t fitting =
        std::uint64_t{outputUnits} * rates.source / std::uint64_t{rates.target};
    return static_cast<std::size_t>(std::min<std::uint64_t>(units, fitting));
}

template <class Pcm, int SourceChannels, int TargetChannels>
std::size_t copyChunk(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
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
// unit of a chunk never has a unit inserted before it, as T - S <= S.
template <class Pcm, int SourceChannels, int TargetChannels>
std::size_t insertChunk(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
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

// Division by a divisor fixed for a whole chunk, as a multiplication: floor(d / divisor) for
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

// For each unit u with its follower x: the accumulator grows by T - S and u is written; then,
// while the accumulator is above S, S is taken from it and one unit is inserted. A mono
// source's inserted values step from u toward x by (x - u) / (T / S - 1), truncated toward 0,
// limited to the sample range; a stereo source's inserted units are x itself. The last unit of
// a chunk is only the follower of the one before it.
template <class Pcm, int SourceChannels, int TargetChannels>
std::size_t interpolateChunk(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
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
template <class Pcm, int SourceChannels, int TargetChannels>
std::size_t dropChunk(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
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
std::size_t thinChunk(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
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
ChunkConverter memberOf(Family family) {
    switch (family) {
        case Family::Copy:
            return copyChunk<Pcm, SourceChannels, TargetChannels>;
        case Family::Insert:
            return insertChunk<Pcm, SourceChannels, TargetChannels>;
        case Family::Interpolate:
            return interpolateChunk<Pcm, SourceChannels, TargetChannels>;
        case Family::Drop:
            return dropChunk<Pcm, SourceChannels, TargetChannels>;
        case Family::Thin:
            return thinChunk<Pcm, SourceChannels, TargetChannels>;
    }
    return copyChunk<Pcm, SourceChannels, TargetChannels>;
}

template <class Pcm>
ChunkConverter memberFor(Family family, bool stereoSource, bool stereoTarget) {
    if (stereoSource) {
        return stereoTarget ? memberOf<Pcm, 2, 2>(family) : memberOf<Pcm, 2, 1>(family);
    }
    return stereoTarget ? memberOf<Pcm, 1, 2>(family) : memberOf<Pcm, 1, 1>(family);
}

}  // namespace

ChunkConverter chunkConverter(Family family, SampleWidth width, int sourceChannels,
                              int targetChannels) {
    const bool stereoSource = sourceChannels == 2;
    const bool stereoTarget = targetChannels == 2;
    if (width == SampleWidth::Bits16) {
        return memberFor<Pcm16>(family, stereoSource, stereoTarget);
    }
    return memberFor<Pcm8>(family, stereoSource, stereoTarget);
}

bool skipsLastUnit(Family family, int sourceChannels, int targetChannels) {
    switch (family) {
        case Family::Interpolate:
        case Family::Thin:
            return true;
        case Family::Insert:
            return sourceChannels == 2 && targetChannels == 2;
        case Family::Copy:
        case Family::Drop:
            return false;
    }
    return false;
}

}  // namespace sonriff
