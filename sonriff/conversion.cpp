#include "sonriff/conversion.h"

#include <algorithm>
#include <span>

#include "base/not_reached.h"
#include "common/transfers.h"

namespace sonriff {

namespace {

// Input bytes of a full slice of the three copies.
constexpr std::uint64_t kCopySlice = 27648;
constexpr std::uint64_t kCopyDoublingSlice = 13824;
// Scale factors of the rate-dependent slice sizes, and the fixed slices of `Drop`.
constexpr std::uint64_t kRisingScale = 27648;
constexpr std::uint64_t kRisingDoublingScale = 13820;
constexpr std::uint64_t kSteppedScale = 27644;
constexpr std::uint64_t kDropSlice = 27644;
constexpr std::uint64_t kDropDoublingSlice = 13822;

constexpr std::uint64_t even(std::uint64_t bytes) {
    return bytes & ~std::uint64_t{1};
}

std::uint64_t byteSliceSize(Family family, bool stereoSource, bool stereoTarget, std::uint64_t s,
                            std::uint64_t t) {
    switch (family) {
        case Family::Copy:
            return !stereoSource && stereoTarget ? kCopyDoublingSlice : kCopySlice;
        case Family::Insert: {
            const std::uint64_t base = s * kRisingScale / t;
            if (!stereoSource) {
                return stereoTarget ? s * kRisingDoublingScale / t : base;
            }
            if (!stereoTarget) {
                return even(base);
            }
            // One frame less, so the frame the routine leaves unprocessed is not an output frame
            // the buffer would have to hold.
            return base < 4 ? 0 : even(base - 4);
        }
        case Family::Interpolate: {
            const std::uint64_t base = s * kSteppedScale / t;
            if (stereoSource == stereoTarget) {
                return stereoSource ? even(base) : base;
            }
            return even(base / 2);
        }
        case Family::Drop:
            return !stereoSource && stereoTarget ? kDropDoublingSlice : kDropSlice;
        case Family::Thin: {
            const std::uint64_t base = t * kSteppedScale / s;
            if (!stereoSource) {
                return stereoTarget ? base / 2 : base;
            }
            return even(base);
        }
    }
    base::notReached();
}

// Reads up to `bytes` bytes into the source buffer in one request: the number delivered, or
// -1 when the read failed.
long readSourceUpTo(Conversion& conversion, std::size_t bytes) {
    std::span<std::uint8_t> into(conversion.buffers.sourceBuffer.data(), bytes);
    return conversion.platform.read(conversion.source.handle(), into);
}

// Reads exactly `bytes` bytes into the source buffer in one request: false when the source
// ended or failed first.
bool readSource(Conversion& conversion, std::size_t bytes) {
    const long got = readSourceUpTo(conversion, bytes);
    return got >= 0 && static_cast<std::size_t>(got) == bytes;
}

// Converts the `size` bytes at the start of the source buffer and appends the result to the
// target, counting it in `dataByteCount`.
Outcome appendConverted(Conversion& conversion, std::size_t size, SliceConverter converter,
                        RatePair rates) {
    WorkBuffers& buffers = conversion.buffers;
    const std::size_t produced =
        converter(std::span<const std::uint8_t>(buffers.sourceBuffer.data(), size),
                  buffers.targetBuffer, rates);
    if (produced == 0) {
        return Outcome::Done;
    }
    if (!dataFits(conversion.request, conversion.file, produced)) {
        return Outcome::TooLarge;
    }
    const std::span<const std::uint8_t> output(buffers.targetBuffer.data(), produced);
    if (common::writeAll(conversion.platform, conversion.target.handle(), output) !=
        common::WriteResult::Written) {
        return Outcome::WriteFailed;
    }
    conversion.file.dataByteCount += static_cast<std::uint32_t>(produced);
    return Outcome::Done;
}

}  // namespace

Family chooseFamily(RatePair rates) {
    const std::uint32_t s = rates.source;
    const std::uint32_t t = rates.target;
    const std::uint32_t difference = s > t ? s - t : t - s;
    const std::uint32_t tolerance = s / 10;
    if (tolerance > difference) {
        return Family::Copy;
    }
    if (s < t) {
        return t - s <= s ? Family::Insert : Family::Interpolate;
    }
    return s - t <= t ? Family::Drop : Family::Thin;
}

std::uint32_t sliceSizeFor(Family family, const SoundFormat& format) {
    const std::uint64_t s = format.rates.source;
    const std::uint64_t t = format.rates.target;
    if (s == 0 || t == 0) {
        return 0;
    }
    const bool stereoSource = format.sourceChannels == 2;
    const bool stereoTarget = format.targetChannels == 2;
    std::uint64_t bytes = byteSliceSize(family, stereoSource, stereoTarget, s, t);
    if (format.width == SampleWidth::Bits16) {
        const std::uint64_t unit = sampleBytes(format.width) * (stereoSource ? 2 : 1);
        bytes -= bytes % unit;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, kWorkBufferSize));
}

ConversionPlan planConversion(const SoundFormat& format) {
    ConversionPlan plan;
    plan.rates = format.rates;
    plan.family = chooseFamily(format.rates);
    plan.converter =
        sliceConverter(plan.family, format.width, format.sourceChannels, format.targetChannels);
    plan.sliceSize = sliceSizeFor(plan.family, format);
    const bool stereoSource = format.sourceChannels == 2;
    if (format.width == SampleWidth::Bits16) {
        plan.countUnit =
            static_cast<std::uint32_t>(sampleBytes(format.width)) * (stereoSource ? 2u : 1u);
    } else {
        // The copies, and the insert and drop members that take a stereo source, work on the
        // block's length with its lowest bit cleared and discard the odd byte after it.
        const bool pairs =
            plan.family == Family::Copy ||
            (stereoSource && (plan.family == Family::Insert || plan.family == Family::Drop));
        plan.countUnit = pairs ? 2 : 1;
    }
    return plan;
}

Outcome convertInSlices(Conversion& conversion, std::uint32_t count, std::uint32_t slice,
                        SliceConverter converter, RatePair rates) {
    std::uint32_t remaining = count;
    while (remaining != 0) {
        const std::uint32_t size = std::min(slice, remaining);
        const long got = readSourceUpTo(conversion, size);
        if (got < 0) {
            return Outcome::CorruptSource;
        }
        // A block cut by the end of the file: the bytes that did arrive are converted as a
        // slice of their own (its whole units) before the conversion ends, so that a cut
        // one-block file keeps its samples.
        const auto delivered = static_cast<std::uint32_t>(got);
        const Outcome appended = appendConverted(conversion, delivered, converter, rates);
        if (appended != Outcome::Done) {
            return appended;
        }
        if (delivered != size) {
            return Outcome::CorruptSource;
        }
        remaining -= size;
    }
    return Outcome::Done;
}

Outcome convertSamples(Conversion& conversion, const ConversionPlan& plan, std::uint32_t n) {
    const std::uint32_t leftover = n % plan.countUnit;
    const Outcome outcome =
        convertInSlices(conversion, n - leftover, plan.sliceSize, plan.converter, plan.rates);
    if (outcome != Outcome::Done) {
        return outcome;
    }
    if (leftover != 0 && !readSource(conversion, leftover)) {
        return Outcome::CorruptSource;
    }
    return Outcome::Done;
}

}  // namespace sonriff
