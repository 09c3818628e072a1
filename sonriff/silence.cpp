#include "sonriff/silence.h"

#include <array>

#include "formats/voc.h"

namespace sonriff {

std::uint32_t silenceFrameCount(std::uint32_t targetRate, std::uint16_t silenceLength,
                                std::uint8_t timeConstant) {
    const std::uint32_t silenceRate = formats::decodeTimeConstant8(timeConstant);
    const auto ratio = static_cast<float>(static_cast<double>(targetRate) / silenceRate);
    const double periods = silenceLength;
    return static_cast<std::uint32_t>(static_cast<float>(periods * ratio));
}

Outcome expandSilenceBlock(Conversion& conversion, std::uint16_t silenceLength,
                           std::uint8_t timeConstant) {
    const Request& request = conversion.request;
    FileState& file = conversion.file;
    // The silence lasts its time at the rate the header claims: a stereo NewSoundData block
    // halves targetRate, but not the rate the data are played at.
    const std::uint32_t frames =
        silenceFrameCount(headerRate(request, file), silenceLength, timeConstant);
    const bool sixteenBit = file.sixteenBit;
    const std::uint64_t sampleBytes = sixteenBit ? 2 : 1;
    const std::uint64_t bytes = std::uint64_t{frames} * request.targetChannels * sampleBytes;
    if (!dataFits(request, file, bytes)) {
        return Outcome::TooLarge;
    }
    // 8-bit silence is the zero line 128; 16-bit silence is 0, both of its bytes.
    const std::array<std::uint8_t, 1> silent{static_cast<std::uint8_t>(sixteenBit ? 0 : 128)};
    for (std::uint64_t i = 0; i < bytes; ++i) {
        // One byte per request, so straight to the platform rather than through writeAll.
        if (conversion.platform.write(conversion.target.handle(), silent) != 1) {
            return Outcome::WriteFailed;
        }
        ++file.dataByteCount;
    }
    return Outcome::Done;
}

}  // namespace sonriff
