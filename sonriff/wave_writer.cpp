#include "sonriff/wave_writer.h"

#include <array>

#include "common/transfers.h"
#include "formats/wave.h"

namespace sonriff {

namespace {

bool completeWaveFile(Conversion& conversion) {
    platform::Platform& platform = conversion.platform;
    const ConversionSettings& settings = conversion.settings;
    if ((settings.dataByteCount & 1u) != 0) {
        const std::array<std::uint8_t, 1> pad{0};
        if (common::writeAll(platform, conversion.target, pad) != common::WriteResult::Written) {
            return false;
        }
    }
    if (platform.seek(conversion.target, 0) != 0) {
        return false;
    }
    return writeWaveHeader(platform, conversion.target, settings);
}

}  // namespace

formats::PcmWaveHeader waveHeaderFor(const ConversionSettings& settings) {
    formats::PcmWaveHeader header;
    header.channels = settings.targetChannels;
    header.sampleRate = headerRate(settings);
    header.bitsPerSample = settings.sixteenBit ? 16 : 8;
    header.dataSize = settings.dataByteCount;
    return header;
}

bool writeWaveHeader(platform::Platform& platform, storage::Handle target,
                     const ConversionSettings& settings) {
    const auto header = formats::encodeWaveHeader(waveHeaderFor(settings));
    return common::writeAll(platform, target, header) == common::WriteResult::Written;
}

bool finishWaveFile(Conversion& conversion) {
    const bool complete = completeWaveFile(conversion);
    const bool closed = common::closeHandle(conversion.platform, conversion.target) == 0;
    return complete && closed;
}

}  // namespace sonriff
