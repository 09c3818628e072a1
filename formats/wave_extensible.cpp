/*
 * Converts between a 16-bit format tag and the GUID made of its two bytes and a fixed 14-byte
 * tail.
 */
#include "formats/wave_extensible.h"

#include <algorithm>

#include "formats/bytes.h"

namespace formats {

std::optional<std::uint16_t> subFormatTag(std::span<const std::uint8_t, 16> guid) {
    // The tail includes the first field's two upper bytes, which must be zero.
    if (!std::equal(kSubFormatBaseTail.begin(), kSubFormatBaseTail.end(), guid.begin() + 2)) {
        return std::nullopt;
    }
    return loadLe16(guid, 0);
}

std::array<std::uint8_t, 16> subFormatGuid(std::uint16_t tag) {
    std::array<std::uint8_t, 16> guid{};
    storeLe16(guid, 0, tag);
    std::copy(kSubFormatBaseTail.begin(), kSubFormatBaseTail.end(), guid.begin() + 2);
    return guid;
}

}  // namespace formats
