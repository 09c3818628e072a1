#include "sonriff/conversion_settings.h"

namespace sonriff {

void resetSourceFields(ConversionSettings& settings) {
    settings.sourceRate = 0;
    settings.sourceChannels = 1;
    settings.targetRate = settings.requestedRate;
    settings.sixteenBit = 0;
    settings.newSoundDataSeen = 0;
}

bool dataFits(const ConversionSettings& settings, std::uint64_t added) {
    constexpr std::uint64_t headerBytesAfterSize = 38;
    const std::uint64_t data = std::uint64_t{settings.dataByteCount} + added;
    const std::uint64_t riffSize = data + (data & 1u) + headerBytesAfterSize;
    return riffSize <= settings.riffSizeLimit;
}

}  // namespace sonriff
