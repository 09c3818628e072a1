/*
 * Per-source state is reset here, then read back to choose the header's rate and to test growing
 * data against the RIFF limit.
 */
#include "sonriff/conversion_settings.h"

namespace sonriff {

void resetSourceFields(ConversionSettings& settings) {
    settings.sourceRate = 0;
    settings.sourceChannels = 1;
    // Until something changes `targetRate`, `headerRate` therefore returns the requested rate
    // either way.
    settings.targetRate = settings.requestedRate;
    settings.sixteenBit = false;
    settings.newSoundDataSeen = false;
}

std::uint32_t headerRate(const ConversionSettings& settings) {
    return settings.newSoundDataSeen ? settings.requestedRate : settings.targetRate;
}

bool dataFits(const ConversionSettings& settings, std::uint64_t added) {
    // Summed in 64 bits: a 32-bit sum could wrap to a small size and pass the limit.
    const std::uint64_t data = std::uint64_t{settings.dataByteCount} + added;
    return formats::pcmWaveRiffSize(data) <= settings.riffSizeLimit;
}

}  // namespace sonriff
