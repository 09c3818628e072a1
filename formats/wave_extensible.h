#pragma once
// WAVE_FORMAT_EXTENSIBLE: the format tag, the layout of its 22 extra bytes, and the sub-format
// GUIDs built on the base GUID {XXXXXXXX-0000-0010-8000-00AA00389B71}, whose first field is
// the plain format tag the sub-format stands for.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace formats {

inline constexpr std::uint16_t kWaveFormatIeeeFloat = 3;
inline constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;

/// Bytes of the extension after `extraSize`: valid bits, channel mask, sub-format GUID.
inline constexpr std::size_t kExtensibleExtraSize = 22;
/// Offsets within a format chunk's contents.
inline constexpr std::size_t kExtensibleValidBitsOffset = 18;
inline constexpr std::size_t kExtensibleChannelMaskOffset = 20;
inline constexpr std::size_t kExtensibleSubFormatOffset = 24;
inline constexpr std::size_t kExtensibleFormatSize = 40;

/// The last 14 bytes of every sub-format GUID built on the base GUID, as stored in the file.
inline constexpr std::array<std::uint8_t, 14> kSubFormatBaseTail{
    0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

/// The format tag that the 16-byte sub-format GUID `guid` stands for, when it is built on the
/// base GUID; empty for any other GUID.
std::optional<std::uint16_t> subFormatTag(std::span<const std::uint8_t, 16> guid);

/// The 16 GUID bytes of the sub-format for `tag`.
std::array<std::uint8_t, 16> subFormatGuid(std::uint16_t tag);

}  // namespace formats
