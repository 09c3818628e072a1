#pragma once
// Quantising float samples (full scale ±1.0) to 16-bit or 8-bit PCM: rounded to nearest, or
// with TPDF dither (the sum of two independent uniform values of ±½ LSB each, added before the
// rounding) that turns the rounding error into a steady noise unrelated to the signal. The
// dither comes from a fixed seed, so the same input gives the same bytes on every run.

#include <cstddef>
#include <cstdint>
#include <span>

namespace sonconv {

/// Whether a conversion from `sourceBits` (8, 16, 24 or 32; `sourceFloat` for IEEE float) to
/// `outputBits` (8 or 16) reduces the width, the one case where --dither adds dither.
bool widthReduced(int sourceBits, bool sourceFloat, int outputBits);

/// The ways TpdfDither::fill can make its values, all giving the same ones: `baseline` runs on
/// any x86-64 (or other) processor; `wide` works eight values at a time with 64-bit vector
/// multiplies, where the processor has them (AVX-512DQ). `best` is the fastest this processor
/// runs.
enum class DitherPath : std::uint8_t { best, baseline, wide };

/// Whether this processor runs DitherPath::wide.
bool widePathAvailable();

/// A reproducible source of TPDF dither, in LSB of the output.
class TpdfDither {
  public:
    /// The seed every run starts from.
    static constexpr std::uint64_t kSeed = 0x50C0DE5EEDull;

    TpdfDither() = default;
    /// A generator from `seed` whose fill() takes `path` (other than `best` for tests; `wide`
    /// where the processor lacks it is taken as `baseline`).
    explicit TpdfDither(std::uint64_t seed, DitherPath path = DitherPath::best)
        : state_(seed), path_(path) {}

    /// The next dither value, in (-1, 1) LSB, triangular about 0.
    float next() { return valueOf(mix(state_ += kStep)); }

    /// Writes the next out.size() dither values to `out`, the values that as many calls of
    /// next() give, and goes on after them.
    void fill(std::span<float> out);

    /// Passes over the next `count` values for a caller that makes them itself, and returns
    /// the state they start from: the i-th of them (from 0) is
    /// valueOf(mix(state + (i + 1) x kStep)), as next() would give it.
    std::uint64_t take(std::size_t count) {
        const std::uint64_t start = state_;
        state_ += kStep * count;
        return start;
    }
    /// Whether values are made on DitherPath::wide.
    bool wide() const;

    /// SplitMix64: a full-period generator whose every output passes the usual tests. Its state
    /// advances by a constant add, so the k-th value depends only on the seed and k, and a run
    /// of values can be made side by side.
    static constexpr std::uint64_t kStep = 0x9E3779B97F4A7C15ull;
    static constexpr std::uint64_t mix(std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /// A dither value from 64 random bits: each half is uniform over [0, 1) in steps of 2^-32,
    /// and their difference is triangular.
    static float valueOf(std::uint64_t bits) {
        constexpr float kScale = 1.0f / 4294967296.0f;
        const auto low = static_cast<std::uint32_t>(bits);
        const auto high = static_cast<std::uint32_t>(bits >> 32);
        return (static_cast<float>(low) - static_cast<float>(high)) * kScale;
    }

  private:
    std::uint64_t state_ = kSeed;
    DitherPath path_ = DitherPath::best;
};

/// Writes `in` as 16-bit samples: ×32768, plus the next dither value when `dither` is given,
/// rounded to nearest and clipped to -32768..32767 (NaN gives 0). `out` holds in.size().
void quantise16(std::span<const float> in, std::span<std::int16_t> out, TpdfDither* dither);

/// Writes `in` as unsigned 8-bit samples: ×128, plus dither when given, rounded to nearest,
/// clipped to -128..127 and offset by 128. `out` holds in.size().
void quantise8(std::span<const float> in, std::span<std::uint8_t> out, TpdfDither* dither);
/// The same for whole numbers of `bits` bits (8 to 16), each taken as the float of its value
/// over 2^(bits - 1): the bytes that quantise8 makes of those floats.
void quantise8(std::span<const std::int16_t> in, int bits, std::span<std::uint8_t> out,
               TpdfDither* dither);

}  // namespace sonconv
