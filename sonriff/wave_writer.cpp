#include "sonriff/wave_writer.h"

#include <array>

#include "formats/wave.h"

namespace sonriff {

namespace {

bool completeWaveFile(Conversion& conversion) {
    platform::Platform& platform = conversion.platform;
    const ConversionSettings& settings = conversion.settings;
    if ((settings.dataByteCount & 1u) != 0) {
        const std::array<std::uint8_t, 1> pad{0};
        if (platform.write(conversion.target, pad) != 1) {
            return false;
        }
    }
    if (platform.seek(conversion.target, 0) != 0) {
        return false;
    }
    return writeWaveHeader(platform, conversion.target, settings);
}

}  // namespace

bool writeWaveHeader(platform::Platform& platform, platform::Handle target,
                     const ConversionSettings& settings) {
    formats::WaveHeaderFields fields;
    fields.targetChannels = settings.targetChannels;
    fields.targetRate = settings.targetRate;
    fields.dataByteCount = settings.dataByteCount;
    fields.sixteenBit = settings.sixteenBit == 1;
    fields.newSoundDataSeen = settings.newSoundDataSeen == 1;
    fields.requestedRate = settings.requestedRate;
    const auto header = formats::encodeWaveHeader(fields);
    return platform.write(target, header) == static_cast<long>(header.size());
}

bool finishWaveFile(Conversion& conversion) {
    const bool complete = completeWaveFile(conversion);
    const bool closed = conversion.platform.close(conversion.target) == 0;
    conversion.target = platform::kNoHandle;
    return complete && closed;
}

}  // namespace sonriff
