#include "sonconv/convert/rate/sample_unpacker.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "codecs/g711.h"
#include "formats/bytes.h"

namespace sonconv {

namespace {

// 24-bit samples, each moved to the top of 32 bits, where the top bit gives the sign. On a
// little-endian machine every sample but the last is one 32-bit load whose top byte (the next
// sample's first) is shifted out, rather than three loads of a byte; the last one could be
// the last byte of the buffer.
void unpack24(const std::uint8_t* from, std::int32_t* to, std::size_t count) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four samples a step, so that the loop's own count costs little beside them.
        constexpr std::size_t kStep = 4;
        for (; i + kStep < count; i += kStep) {
            for (std::size_t j = i; j < i + kStep; ++j) {
                std::uint32_t raw = 0;
                std::memcpy(&raw, from + 3 * j, sizeof raw);
                to[j] = static_cast<std::int32_t>(raw << 8) >> 8;
            }
        }
    }
    for (; i < count; ++i) {
        const auto raw = static_cast<std::uint32_t>(from[3 * i] | (from[3 * i + 1] << 8) |
                                                    (from[3 * i + 2] << 16));
        to[i] = static_cast<std::int32_t>(raw << 8) >> 8;
    }
}

// Each loop reads through plain pointers and a count, so that the compiler sees no aliasing
// and runs the simple ones on whole vectors. `Value` is std::int32_t, or std::int16_t for the
// codings of at most 16 bits, whose narrower values fill twice as many lanes of a vector.
template <typename Value>
void unpackWidth(SampleCoding coding, const std::uint8_t* from, Value* to, std::size_t count) {
    switch (coding) {
        case SampleCoding::Unsigned8:
            for (std::size_t i = 0; i < count; ++i) {
                to[i] = static_cast<Value>(from[i] - 128);
            }
            break;
        case SampleCoding::Signed16:
            // On a little-endian machine the values are the bytes as they are.
            if constexpr (sizeof(Value) == 2 && std::endian::native == std::endian::little) {
                std::memcpy(to, from, 2 * count);
                break;
            }
            for (std::size_t i = 0; i < count; ++i) {
                to[i] = static_cast<std::int16_t>(from[2 * i] | (from[2 * i + 1] << 8));
            }
            break;
        case SampleCoding::Signed24:
            if constexpr (sizeof(Value) == 4) {
                unpack24(from, to, count);
            }
            break;
        case SampleCoding::Signed32:
            if constexpr (sizeof(Value) == 4) {
                for (std::size_t i = 0; i < count; ++i) {
                    to[i] =
                        static_cast<std::int32_t>(formats::loadLe32(std::span(from + 4 * i, 4), 0));
                }
            }
            break;
        case SampleCoding::Alaw:
            for (std::size_t i = 0; i < count; ++i) {
                to[i] = codecs::decodeAlaw(from[i]);
            }
            break;
        case SampleCoding::Mulaw:
            for (std::size_t i = 0; i < count; ++i) {
                to[i] = codecs::decodeMulaw(from[i]);
            }
            break;
        case SampleCoding::Float32:
        case SampleCoding::Float64:
            break;
    }
}

template <typename Value>
void unpackWith(const StreamFormat& format, std::span<const std::uint8_t> bytes,
                std::span<Value> out) {
    unpackWidth(format.coding, bytes.data(), out.data(), out.size());
    if (const std::uint32_t mask = validBitsMask(format); mask != ~std::uint32_t{0}) {
        for (auto& value : out) {
            value = static_cast<Value>(static_cast<std::uint32_t>(value) & mask);
        }
    }
}

// `count` IEEE floats of the width of `Stored`, as doubles.
template <typename Stored>
void readReals(const std::uint8_t* from, double* to, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        to[i] = realAt<Stored>(from + sizeof(Stored) * i);
    }
}

}  // namespace

int unpackedBits(SampleCoding coding) {
    switch (coding) {
        case SampleCoding::Unsigned8:
            return 8;
        case SampleCoding::Signed24:
            return 24;
        case SampleCoding::Signed32:
            return 32;
        default:
            return 16;  // 16-bit PCM, and A-law and mu-law by their 16-bit values
    }
}

std::uint32_t validBitsMask(const StreamFormat& format) {
    const int bits = unpackedBits(format.coding);
    const bool g711 = format.coding == SampleCoding::Alaw || format.coding == SampleCoding::Mulaw;
    if (format.validBits == 0 || format.validBits >= bits || g711 || isFloatCoding(format.coding)) {
        return ~std::uint32_t{0};
    }
    return ~((std::uint32_t{1} << (bits - format.validBits)) - 1);
}

void unpackIntegers(const StreamFormat& format, std::span<const std::uint8_t> bytes,
                    std::span<std::int32_t> out) {
    unpackWith(format, bytes, out);
}

void unpackIntegers(const StreamFormat& format, std::span<const std::uint8_t> bytes,
                    std::span<std::int16_t> out) {
    unpackWith(format, bytes, out);
}

void unpackReals(SampleCoding coding, std::span<const std::uint8_t> bytes, std::span<double> out) {
    if (coding == SampleCoding::Float32) {
        readReals<float>(bytes.data(), out.data(), out.size());
    } else {
        readReals<double>(bytes.data(), out.data(), out.size());
    }
}

}  // namespace sonconv
