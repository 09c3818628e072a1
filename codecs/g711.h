#pragma once
// A-law and mu-law samples (VOC codecs 6 and 7, WAVE format tags 6 and 7) to and from 16-bit
// linear samples, by the ITU G.711 tables.

#include <cstdint>
#include <span>
#include <vector>

namespace codecs {

/// The 16-bit value of an A-law code: the middle of the code's interval, ±8 to ±32256.
std::int16_t decodeAlaw(std::uint8_t code);
/// The 16-bit value of a mu-law code: the middle of the code's interval, 0 to ±32124.
std::int16_t decodeMulaw(std::uint8_t code);

/// Appends the decoded value of every code of `codes` to `out`.
void decodeAlaw(std::span<const std::uint8_t> codes, std::vector<std::int16_t>& out);
void decodeMulaw(std::span<const std::uint8_t> codes, std::vector<std::int16_t>& out);

/// The A-law code of the interval that holds `sample` (G.711's 13-bit magnitude, the low
/// three bits dropped). decodeAlaw(encodeAlaw(x)) is within half an interval of x.
std::uint8_t encodeAlaw(std::int16_t sample);
/// The mu-law code of the interval that holds `sample` (G.711's 14-bit magnitude, the low
/// two bits dropped, clipped at 8158). Zero is 0xFF, never the negative zero 0x7F.
std::uint8_t encodeMulaw(std::int16_t sample);

/// The loops that code a buffer: the x86-64 baseline's (four samples at a time), and one for
/// processors with AVX2 (eight), taken where the processor has it. Both give the same codes.
enum class G711Loop : std::uint8_t { Baseline, Avx2 };

/// Whether this processor runs the AVX2 loop.
bool g711Avx2Available();

/// Writes the code of every sample of `samples` to `codes` (as many as both hold), by the AVX2
/// loop unless `loop` asks for the baseline or the processor has no AVX2.
void encodeAlaw(std::span<const std::int16_t> samples, std::span<std::uint8_t> codes,
                G711Loop loop = G711Loop::Avx2);
void encodeMulaw(std::span<const std::int16_t> samples, std::span<std::uint8_t> codes,
                 G711Loop loop = G711Loop::Avx2);
/// Appends the code of every sample of `samples` to `out`.
void encodeAlaw(std::span<const std::int16_t> samples, std::vector<std::uint8_t>& out);
void encodeMulaw(std::span<const std::int16_t> samples, std::vector<std::uint8_t>& out);

}  // namespace codecs
