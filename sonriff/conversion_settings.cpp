/*
 * Derives the rate the WAVE header claims and the room left for data from the request and the
 * file's state.
 */
#include "sonriff/conversion_settings.h"

namespace sonriff {

std::uint32_t headerRate(const Request& request, const FileState& file) {
    return file.newSoundDataSeen ? request.requestedRate : file.targetRate;
}

bool dataFits(const Request& request, const FileState& file, std::uint64_t added) {
    // Widened to 64 bits first, so the sum does not wrap at 2^32.
    const std::uint64_t data = std::uint64_t{file.dataByteCount} + added;
    return formats::pcmWaveRiffSize(data) <= request.riffSizeLimit;
}

}  // namespace sonriff
