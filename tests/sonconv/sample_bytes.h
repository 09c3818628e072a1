#pragma once
// Bytes for the reader and writer tests: integers and floating-point values laid out
// little-endian as a WAVE data chunk holds them, and pieces of a file joined.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace sonconv::testing {

/// Each value in its `width` low bytes, least significant first (two's complement for
/// negative values).
inline std::vector<std::uint8_t> le(std::initializer_list<std::int64_t> values, int width) {
    std::vector<std::uint8_t> out;
    for (const std::int64_t v : values) {
        for (int i = 0; i < width; ++i) {
            out.push_back(
                static_cast<std::uint8_t>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF));
        }
    }
    return out;
}

/// Each value as the 4 bytes of an IEEE single.
inline std::vector<std::uint8_t> floats(std::initializer_list<float> values) {
    std::vector<std::uint8_t> out;
    for (const float v : values) {
        std::uint32_t raw = 0;
        std::memcpy(&raw, &v, sizeof raw);
        const std::vector<std::uint8_t> bytes = le({raw}, 4);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

/// Each value as the 8 bytes of an IEEE double.
inline std::vector<std::uint8_t> doubles(std::initializer_list<double> values) {
    std::vector<std::uint8_t> out;
    for (const double v : values) {
        std::uint64_t raw = 0;
        std::memcpy(&raw, &v, sizeof raw);
        const std::vector<std::uint8_t> bytes = le({static_cast<std::int64_t>(raw)}, 8);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

/// The parts one after another.
inline std::vector<std::uint8_t> join(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const std::vector<std::uint8_t>& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

}  // namespace sonconv::testing
