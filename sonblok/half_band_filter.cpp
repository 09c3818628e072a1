#include "sonblok/half_band_filter.h"

namespace sonblok {

namespace {

// One output sample of channel ring `x` whose newest entry is at `newest`: the filter centred
// on the entry 15 before it. The symmetric taps are added before they are weighted; the taps
// at even distances from the centre are 0 and are left out.
std::uint8_t filterAt(const std::array<std::int16_t, 256>& x, std::uint8_t newest) {
    const std::uint8_t z = static_cast<std::uint8_t>(newest - 15);
    std::int32_t acc = 2048 * std::int32_t{x[z]};
    for (unsigned m = 1; m <= 15; m += 2) {
        const std::int32_t pair = std::int32_t{x[static_cast<std::uint8_t>(z + m)]} +
                                  std::int32_t{x[static_cast<std::uint8_t>(z - m)]};
        acc += kHalfBandTable[15 - m] * pair;
    }
    // Arithmetic shift: an exact half goes up. Steps overshoot and are limited to 0..255.
    const std::int32_t value = ((acc + 2048) >> 12) + 128;
    if (value < 0) {
        return 0;
    }
    if (value > 255) {
        return 255;
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace

std::size_t toEightBit(std::span<std::uint8_t> block) {
    const std::size_t count = block.size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
        block[i] = static_cast<std::uint8_t>(block[2 * i + 1] ^ 0x80);
    }
    return count;
}

std::size_t halfBandDecimate(std::span<std::uint8_t> samples, unsigned channels,
                             FilterRings& rings) {
    auto& left = rings.ring[0];
    auto& right = rings.ring[1];
    std::size_t out = 0;
    if (channels == 2) {
        const std::size_t frames = samples.size() / 2;
        for (std::size_t frame = 0; frame < frames; frame += 2) {
            std::uint8_t position = ++rings.position;
            left[position] = static_cast<std::int16_t>(samples[2 * frame] - 128);
            right[position] = static_cast<std::int16_t>(samples[2 * frame + 1] - 128);
            samples[out++] = filterAt(left, position);
            samples[out++] = filterAt(right, position);
            if (frame + 1 < frames) {
                position = ++rings.position;
                left[position] = static_cast<std::int16_t>(samples[2 * frame + 2] - 128);
                right[position] = static_cast<std::int16_t>(samples[2 * frame + 3] - 128);
            }
        }
        return out;
    }
    const std::size_t frames = samples.size();
    for (std::size_t frame = 0; frame < frames; frame += 2) {
        std::uint8_t position = ++rings.position;
        left[position] = static_cast<std::int16_t>(samples[frame] - 128);
        samples[out++] = filterAt(left, position);
        if (frame + 1 < frames) {
            position = ++rings.position;
            left[position] = static_cast<std::int16_t>(samples[frame + 1] - 128);
        }
    }
    return out;
}

}  // namespace sonblok
