#pragma once
// Silence blocks written out as samples.

#include <cstdint>

#include "sonriff/conversion.h"

namespace sonriff {

/// The number of target frames that `silenceLength` sample periods at the rate of the 8-bit
/// `timeConstant` last at `targetRate`, in the single precision the count has always been
/// computed in: ratio = (float)(targetRate / silence rate); count = (uint32)(float)(length x
/// ratio). 1000 periods at 8000 Hz are 1378 frames at 11025 Hz.
std::uint32_t silenceFrameCount(std::uint32_t targetRate, std::uint16_t silenceLength,
                                std::uint8_t timeConstant);

/// Appends the silence of one Silence block to the WAVE data, lasting its time at the rate
/// the WAVE header claims (`headerRate`): whole frames of the target,
/// each `targetChannels` samples of silence (a byte of 128, or a 16-bit 0 once the data are
/// 16-bit), one byte per write, every byte counted in `dataByteCount`.
Outcome expandSilenceBlock(Conversion& conversion, std::uint16_t silenceLength,
                           std::uint8_t timeConstant);

}  // namespace sonriff
