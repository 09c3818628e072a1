#pragma once
// The conversion of one VOC file: the files of the conversion in progress, how a conversion
// or a part of it ends, and the conversion engine, which reads the sample bytes of one sound
// block slice by slice into the source buffer, converts them to the target's rate and
// channels in the target buffer, and appends them to the WAVE data.

#include <cstdint>
#include <string>
#include <utility>

#include "common/open_file.h"
#include "platform/platform.h"
#include "sonriff/conversion_settings.h"
#include "sonriff/slice_converters.h"

namespace sonriff {

/// How a conversion, or a part of it, ended.
enum class Outcome {
    Done,
    WriteFailed,    // a write stored fewer bytes than asked, or failed
    TooLarge,       // the data would pass what the RIFF header can count
    CorruptSource,  // the source cannot be read on: its data end inside a block, or a read
                    // or a move failed (error 3002)
};

/// The conversion of one file, made fresh for it: the run's request and buffers, the two
/// files (which close themselves when the conversion goes out of scope, also while the program
/// ends) and the state of the file.
struct Conversion {
    Conversion(platform::Platform& onPlatform, const Request& fromArguments, WorkBuffers& work,
               std::string targetName)
        : platform(onPlatform),
          request(fromArguments),
          buffers(work),
          source(onPlatform),
          target(onPlatform),
          targetPath(std::move(targetName)),
          file(fromArguments) {}

    platform::Platform& platform;
    const Request& request;
    WorkBuffers& buffers;
    common::OpenFile source;
    common::OpenFile target;
    std::string targetPath;
    FileState file;
};

/// The rates, channels and sample width of the samples of one sound block and of the target.
struct SoundFormat {
    RatePair rates;
    int sourceChannels = 1;
    int targetChannels = 1;
    SampleWidth width = SampleWidth::Bits8;
};

/// How the samples of one block are converted.
struct ConversionPlan {
    Family family = Family::Copy;
    SliceConverter converter = nullptr;
    RatePair rates;
    /// Input bytes of every full slice; 0 when no conversion is defined for the format.
    std::uint32_t sliceSize = 0;
    /// Bytes of one source unit: the routine converts whole units, and the bytes at the end of
    /// a block that make no whole unit are read and discarded. For 8-bit data the members
    /// that work on pairs of bytes have 2 here, the others 1, so that 8-bit mono data keep
    /// their odd byte where the routine takes it.
    std::uint32_t countUnit = 1;
};

/// The family for the rates: a copy when they are within a tenth of the source rate of each
/// other, else insert or interpolate upward and drop or thin downward, split at a ratio of 2.
Family chooseFamily(RatePair rates);

/// Input bytes of a full slice of the family's member for the format: sized so that its
/// output fits the target buffer; for 16-bit samples rounded down to whole units. 0 when the
/// member cannot advance (no source rate, or a rate pair so far apart that not one unit fits).
std::uint32_t sliceSizeFor(Family family, const SoundFormat& format);

/// The routine, slice size and counting for the format.
ConversionPlan planConversion(const SoundFormat& format);

/// Whether the plan converts anything at all; blocks without one are passed over.
inline bool conversionDefined(const ConversionPlan& plan) {
    return plan.sliceSize != 0;
}

/// Reads `count` bytes in slices of `slice` bytes (the last one smaller), converts each with
/// `converter` and appends the result to the target, counting it in `dataByteCount`. A source
/// that delivers less than a slice ends it with CorruptSource, after the bytes it did deliver
/// were converted and appended as a slice of that many bytes (its whole units). Stops as well
/// at the first write that stores less than asked, and before a write that would make the
/// WAVE file too large.
Outcome convertInSlices(Conversion& conversion, std::uint32_t count, std::uint32_t slice,
                        SliceConverter converter, RatePair rates);

/// Converts the `n` sample bytes of one block at the source's position by `plan` (which must
/// be defined) and reads and discards the bytes at the end that make no whole unit. On
/// `Done` exactly `n` bytes were read; a source that ends or fails first gives CorruptSource.
Outcome convertSamples(Conversion& conversion, const ConversionPlan& plan, std::uint32_t n);

}  // namespace sonriff
