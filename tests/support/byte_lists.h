#pragma once
// Bytes for tests that build files and streams by hand: integers laid out little-endian in a
// given width, pieces joined one after another, and streams of codes for the decoders.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

namespace support {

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

/// Each value as two bytes, least significant first.
inline std::vector<std::uint8_t> le16(std::initializer_list<std::int64_t> values) {
    return le(values, 2);
}

/// The parts one after another.
inline std::vector<std::uint8_t> join(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const std::vector<std::uint8_t>& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

/// `size` random bytes from `seed`, among them runs of one byte: a run starts where one byte
/// in four does and lasts up to `longestRun` bytes. A decoder's state meets its limits in the
/// runs, and every code meets every state in the rest.
inline std::vector<std::uint8_t> bytesWithRuns(std::size_t size, unsigned seed,
                                               unsigned longestRun) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < bytes.size();) {
        const auto value = static_cast<std::uint8_t>(random());
        for (std::size_t run = 1 + (random() % 4 == 0 ? random() % longestRun : 0);
             run > 0 && i < bytes.size(); --run) {
            bytes[i++] = value;
        }
    }
    return bytes;
}

}  // namespace support
