#include "sonconv/convert/rate/sample_unpacker.h"

#include <cmath>
#include <cstring>

#include "codecs/g711.h"
#include "formats/bytes.h"

namespace sonconv {

namespace {

// Each loop reads through plain pointers and a count, so that the compiler sees no aliasing
// and runs the simple ones on whole vectors.
void unpackWidth(SampleCoding coding, const std::uint8_t* from, std::int32_t* to,
                 std::size_t count) {
    switch (coding) {
        case SampleCoding::Unsigned8:
            for (std::size_t i = 0; i < count; ++i) {
                to[i] = static_cast<std::int32_t>(from[i]) - 128;
            }
            break;
        case SampleCoding::Signed16:
            for (std::size_t i = 0; i < count; ++i) {
                to[i] = static_cast<std::int16_t>(from[2 * i] | (from[2 * i + 1] << 8));
            }
            break;
        case SampleCoding::Signed24:
            for (std::size_t i = 0; i < count; ++i) {
                // The 24 bits moved to the top of 32 give the sign.
                const auto raw = static_cast<std::uint32_t>(from[3 * i] | (from[3 * i + 1] << 8) |
                                                            (from[3 * i + 2] << 16));
                to[i] = static_cast<std::int32_t>(raw << 8) >> 8;
            }
            break;
        case SampleCoding::Signed32:
            for (std::size_t i = 0; i < count; ++i) {
                to[i] = static_cast<std::int32_t>(formats::loadLe32(std::span(from + 4 * i, 4), 0));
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

void unpackIntegers(const StreamFormat& format, std::span<const std::uint8_t> bytes,
                    std::span<std::int32_t> out) {
    unpackWidth(format.coding, bytes.data(), out.data(), out.size());
    const int bits = unpackedBits(format.coding);
    const bool g711 = format.coding == SampleCoding::Alaw || format.coding == SampleCoding::Mulaw;
    if (format.validBits > 0 && format.validBits < bits && !g711) {
        const std::uint32_t mask = ~((std::uint32_t{1} << (bits - format.validBits)) - 1);
        for (auto& value : out) {
            value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) & mask);
        }
    }
}

void unpackReals(SampleCoding coding, std::span<const std::uint8_t> bytes, std::span<double> out) {
    const std::uint8_t* from = bytes.data();
    double* to = out.data();
    const std::size_t count = out.size();
    if (coding == SampleCoding::Float32) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t raw = formats::loadLe32(std::span(from + 4 * i, 4), 0);
            float value = 0;
            std::memcpy(&value, &raw, sizeof value);
            to[i] = value == value ? value : 0.0;
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t raw =
                formats::loadLe32(std::span(from + 8 * i, 4), 0) |
                (std::uint64_t{formats::loadLe32(std::span(from + 8 * i + 4, 4), 0)} << 32);
            double value = 0;
            std::memcpy(&value, &raw, sizeof value);
            to[i] = value == value ? value : 0.0;
        }
    }
}

}  // namespace sonconv
