#pragma once
// What an input gives as played, found before the conversion: the seconds of sound and
// silence with loops played out as the options say, and the format of the first sound. A VOC
// file is walked block by block, its sample bytes passed over; a WAVE file's data size says
// it at once. The run uses it to refuse an output that could not be written whole, and the
// progress bar to measure the output against it.

#include <cstdint>
#include <functional>
#include <optional>

#include "sonconv/io/byte_source.h"
#include "sonconv/read/voc_reader.h"
#include "sonconv/read/wave_reader.h"
#include "sonconv/stream.h"

namespace sonconv {

struct PlayScan {
    /// Seconds of sound and silence as played.
    double seconds = 0;
    /// The format of the first sound that is played, when there is one.
    std::optional<StreamFormat> firstSound;
};

/// The sample format a VOC sound decodes to: 8-bit PCM for PCM8 and the 8-bit ADPCMs, A-law
/// and mu-law as they are, 16-bit PCM for the rest.
StreamFormat vocStreamFormat(const VocSound& sound);

/// The output's rate for sound whose first sound is of the format given.
using OutputRateOf = std::function<std::uint32_t(const StreamFormat& first)>;

/// Walks the VOC file of `source` (at its start) to its end. Loop bodies count repeatCount +
/// 1 times when `playLoops` (an endless one once), silence only when `playSilence`, in whole
/// frames of the output once `outputRateOf` gives its rate; sounds at a rate outside what the
/// converter takes count for nothing, as they are not played.
PlayScan scanVoc(ByteSource& source, bool playLoops, bool playSilence,
                 const OutputRateOf& outputRateOf = {});

/// The WAVE file of `layout` whose input is `inputSize` bytes long (when known): its samples
/// up to the data size, or to the end of the input where they run to it.
PlayScan scanWave(const WaveLayout& layout, std::optional<std::uint64_t> inputSize);

}  // namespace sonconv
