#pragma once
// Little-endian load and store helpers over byte buffers. Every multi-byte number in a
// RIFF WAVE or VOC file goes through these, on the read side and the write side alike.

#include <cstddef>
#include <cstdint>
#include <span>

namespace formats {

/// Reads the u16 at `offset`, least significant byte first.
constexpr std::uint16_t loadLe16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

/// Reads the u24 at `offset` (three bytes, least significant first).
constexpr std::uint32_t loadLe24(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) |
           (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 16);
}

/// Reads the u32 at `offset`, least significant byte first.
constexpr std::uint32_t loadLe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return loadLe24(bytes, offset) | (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

/// Stores `value` as a u16 at `offset`.
constexpr void storeLe16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

/// Stores the low 24 bits of `value` as a u24 at `offset`.
constexpr void storeLe24(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    bytes[offset + 2] = static_cast<std::uint8_t>(value >> 16);
}

/// Stores `value` as a u32 at `offset`.
constexpr void storeLe32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    storeLe24(bytes, offset, value);
    bytes[offset + 3] = static_cast<std::uint8_t>(value >> 24);
}

}  // namespace formats
