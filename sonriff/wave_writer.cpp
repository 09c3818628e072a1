/*
 * The header is built from the request and the running file state, so one routine serves both the
 * early header and the final one. Finishing relies on order: the pad goes out while the target
 * still stands at the end of the data, then comes the rewind, the header and the close.
 */
#include "sonriff/wave_writer.h"

#include <array>

#include "common/transfers.h"
#include "formats/wave.h"

namespace sonriff {

namespace {

bool completeWaveFile(Conversion& conversion) {
    platform::Platform& platform = conversion.platform;
    // RIFF data are word-aligned: 5 data bytes get one pad byte, while the header still says 5.
    if ((conversion.file.dataByteCount & 1u) != 0) {
        const std::array<std::uint8_t, 1> pad{0};
        if (common::writeAll(platform, conversion.target.handle(), pad) !=
            common::WriteResult::Written) {
            return false;
        }
    }
    if (platform.seek(conversion.target.handle(), 0) != 0) {
        return false;
    }
    return writeWaveHeader(platform, conversion.target.handle(), conversion.request,
                           conversion.file);
}

}  // namespace

formats::PcmWaveHeader waveHeaderFor(const Request& request, const FileState& file) {
    formats::PcmWaveHeader header;
    header.channels = request.targetChannels;
    header.sampleRate = headerRate(request, file);
    header.bitsPerSample = file.sixteenBit ? 16 : 8;
    header.dataSize = file.dataByteCount;
    return header;
}

bool writeWaveHeader(platform::Platform& platform, storage::Handle target, const Request& request,
                     const FileState& file) {
    const auto header = formats::encodeWaveHeader(waveHeaderFor(request, file));
    return common::writeAll(platform, target, header) == common::WriteResult::Written;
}

bool finishWaveFile(Conversion& conversion) {
    // Kept in a variable so that a failure here cannot short-circuit past the close below.
    const bool complete = completeWaveFile(conversion);
    const bool closed = conversion.target.close() == 0;
    return complete && closed;
}

}  // namespace sonriff
