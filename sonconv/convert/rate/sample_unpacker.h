#pragma once
// The one reading of sample bytes for every coding, shared by the rate stage and the sample
// converter: integer codings as signed values of their own width, floats as doubles. Each
// call handles a whole buffer of one coding, so the coding is looked at once per buffer.

#include <cstdint>
#include <span>

#include "sonconv/stream.h"

namespace sonconv {

/// Whether `coding` is IEEE float (32 or 64 bits).
constexpr bool isFloatCoding(SampleCoding coding) {
    return coding == SampleCoding::Float32 || coding == SampleCoding::Float64;
}

/// The width of the values unpackIntegers gives for `coding`: 8, 16, 24 or 32; A-law and
/// mu-law give their 16-bit values; 16 for the float codings, which it does not read.
int unpackedBits(SampleCoding coding);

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
/// The same for 32-bit float samples as floats: the values the double form gives.
void unpackReals(std::span<const std::uint8_t> bytes, std::span<float> out);

}  // namespace sonconv
