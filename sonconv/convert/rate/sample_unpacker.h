#pragma once
// The one reading of sample bytes for every coding, shared by the rate stage and the sample
// converter: integer codings as signed values of their own width (in 16 or 32 bits), floats as
// doubles, or one float where it lies. Each buffer call handles a whole buffer of one coding,
// so the coding is looked at once per buffer.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "sonconv/stream.h"

namespace sonconv {

/// Whether `coding` is IEEE float (32 or 64 bits).
constexpr bool isFloatCoding(SampleCoding coding) {
    return coding == SampleCoding::Float32 || coding == SampleCoding::Float64;
}

/// The width of the values unpackIntegers gives for `coding`: 8, 16, 24 or 32; A-law and
/// mu-law give their 16-bit values; 16 for the float codings, which it does not read.
int unpackedBits(SampleCoding coding);

/// The bits of a value unpackIntegers gives for `format` that belong to the sample: all of
/// them, unless `format.validBits` is less than unpackedBits() (never for A-law, mu-law and
/// float), where the bits below the valid ones are cleared.
std::uint32_t validBitsMask(const StreamFormat& format);

/// Reads `out.size()` samples of `format.coding` (an integer coding) from `bytes` as signed
/// values of unpackedBits(): 8-bit PCM less 128, the others sign-extended, A-law and mu-law
/// decoded. Where `format.validBits` is less than the width, the bits below the valid ones
/// are cleared (they are not part of the sample). `bytes` holds at least that many samples.
void unpackIntegers(const StreamFormat& format, std::span<const std::uint8_t> bytes,
                    std::span<std::int32_t> out);
/// The same as 16-bit values, for the codings whose unpackedBits() is at most 16 (8-bit and
/// 16-bit PCM, A-law, mu-law); the values are those the 32-bit form gives.
void unpackIntegers(const StreamFormat& format, std::span<const std::uint8_t> bytes,
                    std::span<std::int16_t> out);

/// Reads `out.size()` samples of a float coding from `bytes`; NaN reads as 0, every other
/// value as it is (infinities included).
void unpackReals(SampleCoding coding, std::span<const std::uint8_t> bytes, std::span<double> out);
/// The IEEE float of the width of `Stored` (float or double) whose bytes start at `from`,
/// NaN as 0: the reading unpackReals makes of each sample, for a loop that reads its samples
/// where they lie. The bytes are the value as they are on a little-endian machine; elsewhere
/// they are put together first.
template <typename Stored>
Stored realAt(const std::uint8_t* from) {
    using Bits = std::conditional_t<sizeof(Stored) == 4, std::uint32_t, std::uint64_t>;
    Bits raw = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&raw, from, sizeof raw);
    } else {
        for (std::size_t b = 0; b < sizeof raw; ++b) {
            raw |= static_cast<Bits>(Bits{from[b]} << (8 * b));
        }
    }
    const auto value = std::bit_cast<Stored>(raw);
    return value == value ? value : Stored{0};
}

}  // namespace sonconv
