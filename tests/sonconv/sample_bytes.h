#pragma once
// Bytes for the reader and writer tests: integers and floating-point values laid out
// little-endian as a WAVE data chunk holds them, and pieces of a file joined.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "tests/support/byte_lists.h"

namespace sonconv::testing {

using support::join;
using support::le;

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

}  // namespace sonconv::testing
