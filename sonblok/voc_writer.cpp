/*
 * Decides whether a WAVE format can be stored as a VOC file and, if so, writes that file.
 * planVocFile turns the format and the options into a plan, and settleDataSize then fits the job's
 * sizes to the bytes the source holds; both must run before any sample moves. After the file
 * header, the data go out in portions, each behind its own block headers, followed by the
 * terminator and the close. Refused or cut-off sources have their VOC file deleted and return to
 * the caller, whereas failed reads and writes end the program inside the functions named OrEnd.
 */
#include "sonblok/voc_writer.h"

#include <algorithm>
#include <vector>

#include "base/not_reached.h"
#include "common/program_end.h"
#include "common/transfers.h"
#include "formats/voc.h"
#include "sonblok/checked_io.h"
#include "sonblok/messages.h"
#include "sonblok/reduction.h"
#include "sonblok/sample_copy.h"

namespace sonblok {

namespace {

bool isCompressedKind(std::uint16_t tag) {
    return tag == formats::kWaveFormatAlaw || tag == formats::kWaveFormatMulaw ||
           tag == formats::kWaveFormatAdpcm;
}

// Bits of one decoded sample: A-law and mu-law expand to twice their bits, ADPCM to four times.
std::uint32_t effectiveBits(const formats::WaveFormat& format) {
    // 8-bit A-law and 4-bit ADPCM both count as 16, and 2-bit ADPCM as 8, so planVocFile can hold
    // every accepted coding to the same test for 8 or 16.
    const std::uint32_t bits = format.bitsPerSample;
    switch (format.formatTag) {
        case formats::kWaveFormatAlaw:
        case formats::kWaveFormatMulaw:
            return 2 * bits;
        case formats::kWaveFormatAdpcm:
            return 4 * bits;
        default:
            return bits;
    }
}

// Bytes that must stay together when data are padded or split into blocks. The result is never 0,
// because settleDataSize and nextPortionSize divide by it.
std::uint32_t frameSizeOf(const formats::WaveFormat& format) {
    std::uint32_t frame = 0;
    if (format.formatTag == formats::kWaveFormatPcm) {
        // PCM ignores the header's block size and computes its own: two channels of 16 bits give
        // 4.
        frame = std::uint32_t{format.channels} * format.bitsPerSample / 8;
    } else if (format.blockAlign != 0) {
        frame = format.blockAlign;
    } else {
        // Rounds each channel up to whole bytes, so 4-bit mono gives 1 and not 0.
        frame = std::uint32_t{format.channels} * ((std::uint32_t{format.bitsPerSample} + 7) / 8);
    }
    // A frame larger than a portion would make nextPortionSize round down to 0 bytes, and the loop
    // over the portions would not advance.
    return (frame == 0 || frame > kPortionSize) ? 1 : frame;
}

// Fills just the refusal fields, so a caller must test `refusal` before it uses the rest of the
// plan.
VocPlan refused(Refusal refusal, FormatProblem problem = FormatProblem::None,
                std::uint32_t value = 0) {
    VocPlan plan;
    plan.refusal = refusal;
    plan.problem = problem;
    plan.problemValue = value;
    return plan;
}

}  // namespace

// The first check that fails names the reason the user sees, so the order of the checks is part of
// the behaviour.
VocPlan planVocFile(const formats::WaveFormat& format, bool eightBit, bool oldFormat) {
    const std::uint16_t tag = format.formatTag;
    const bool pcm = tag == formats::kWaveFormatPcm;
    const std::uint32_t bits = effectiveBits(format);

    // In the old layout a tag above 4 ends here with error 4012; lower tags other than PCM reach
    // the next check and get error 4013.
    if (oldFormat && tag > 4) {
        return refused(Refusal::CompressedTo8Bit);
    }
    if (!pcm && (oldFormat || !isCompressedKind(tag))) {
        return refused(Refusal::CannotConvert, FormatProblem::FormatTag, tag);
    }
    if (pcm && bits != 8 && bits != 16) {
        return refused(Refusal::CannotConvert, FormatProblem::PcmBits, format.bitsPerSample);
    }
    // The test uses the expanded bits but the message names the stored ones: 3-bit ADPCM expands
    // to 12 and is reported as "3-bit compressed data".
    if (!pcm && bits != 8 && bits != 16) {
        return refused(Refusal::CannotConvert, FormatProblem::CompressedBits, format.bitsPerSample);
    }
    // Compressed data are only ever copied. Those that expand to 16 bits get error 4012; 2-bit
    // ADPCM, which expands to 8, gets error 4013.
    if (!pcm && eightBit) {
        if (bits == 16) {
            return refused(Refusal::CompressedTo8Bit);
        }
        return refused(Refusal::CannotConvert, FormatProblem::CompressedNotReducible,
                       format.bitsPerSample);
    }
    if (format.channels != 1 && format.channels != 2) {
        return refused(Refusal::CannotConvert, FormatProblem::Channels, format.channels);
    }

    VocPlan plan;
    plan.oldLayout = oldFormat;
    // 8-bit PCM is copied even when 8 bits are asked for, since there is nothing to reduce.
    plan.reduce = pcm && bits == 16 && (oldFormat || eightBit);
    plan.extendedBlock = oldFormat && format.channels == 2;
    plan.rate = plan.reduce ? format.samplesPerSec / 2 : format.samplesPerSec;
    plan.channelCount = static_cast<std::uint8_t>(format.channels);
    if (plan.reduce || (pcm && bits == 8)) {
        plan.sampleBits = 8;
        plan.codec = formats::kCodecPcm8;
    } else if (pcm) {
        plan.sampleBits = 16;
        plan.codec = formats::kCodecPcm16;
    } else {
        // Keeps the stored bits, not the expanded ones, and uses the WAVE tag itself as the codec
        // number.
        plan.sampleBits = static_cast<std::uint8_t>(format.bitsPerSample);
        plan.codec = tag;
    }
    plan.frameSize = frameSizeOf(format);
    plan.silence = formats::vocSilenceByte(plan.codec);

    // The rates are checked after the halving, since the VOC file stores the halved one: a reduced
    // source of 1 Hz ends here with 0, and one of 7000 Hz is checked below as 3500.
    if (plan.rate == 0) {
        return refused(Refusal::CannotConvert, FormatProblem::RateZero);
    }
    if (oldFormat && !formats::oldLayoutHoldsRate(plan.rate)) {
        return refused(Refusal::CannotConvert, FormatProblem::OldLayoutRate, plan.rate);
    }
    return plan;
}

// Sets how many bytes come from the source and how many are padding; together they make up
// dataSize. The result says only whether to warn that the data are short.
bool settleDataSize(ConversionJob& job, const VocPlan& plan) {
    job.copy.sourceBytesLeft = job.wave.dataSize;
    job.copy.paddingLeft = 0;
    // Reduced data are padded in their own coding, 16-bit PCM, before they are reduced.
    job.copy.paddingByte = plan.reduce ? std::uint8_t{0} : plan.silence;
    // A negative count gives nothing to compare with, and a claim within the bytes held needs no
    // correction, so dataSize stays as it is.
    if (job.wave.dataBytesHeld < 0 || job.wave.claimedDataSize <= job.wave.dataBytesHeld) {
        return false;
    }
    const auto held = static_cast<std::uint32_t>(job.wave.dataBytesHeld);
    std::uint64_t whole = held;
    // Completes the last frame: 1001 bytes held with 4-byte frames give a dataSize of 1004, of
    // which 3 are padding.
    if (held % plan.frameSize != 0) {
        whole += plan.frameSize - held % plan.frameSize;
    }
    // With 4294967294 bytes held and 4-byte frames, the padded 4294967296 does not fit; one frame
    // less gives 4294967292, and the last 2 bytes held are dropped.
    if (whole > 0xFFFFFFFFu) {
        whole -= plan.frameSize;  // no room for the padded frame in a 32-bit size
    }
    job.wave.dataSize = static_cast<std::uint32_t>(whole);
    job.copy.sourceBytesLeft = std::min(held, job.wave.dataSize);
    job.copy.paddingLeft = job.wave.dataSize - job.copy.sourceBytesLeft;
    // No warning when nothing is held, or when isPipeDataSize recognises the claimed size.
    return held > 0 && !formats::isPipeDataSize(job.wave.claimedDataSize);
}

// Giving back all of `remaining` is what marks the final portion for writePortionsOrEnd.
std::uint32_t nextPortionSize(const VocPlan& plan, std::uint32_t remaining) {
    if (plan.reduce) {
        return remaining > kSplitThreshold ? kReducedPortionSize : remaining;
    }
    const std::uint32_t capacity =
        plan.oldLayout ? formats::kMaxSoundDataSamples : formats::kMaxNewSoundDataSamples;
    if (remaining <= capacity) {
        return remaining;
    }
    // Rounds down to whole frames so that none is split between two blocks, the way 1000 would
    // become 996 for 6-byte frames.
    return kPortionSize / plan.frameSize * plan.frameSize;
}

namespace {

// `sampleBytes` counts the bytes as stored in the VOC file, after any reduction.
void writeBlockHeaders(platform::Platform& platform, ConversionJob& job, const VocPlan& plan,
                       std::uint32_t sampleBytes) {
    const formats::NewSoundDataFixed format{plan.rate, plan.sampleBits, plan.channelCount,
                                            plan.codec};
    const formats::SoundBlockHeaders headers = formats::encodeSoundBlockHeaders(
        plan.oldLayout ? formats::VocLayout::Old : formats::VocLayout::New,
        formats::truncatedTimeConstants(plan.rate), format, sampleBytes);
    writeOrEnd(platform, job, headers.view());
}

// Closes and deletes the VOC file of a refused or cut-off source.
void discardTarget(platform::Platform& platform, ConversionJob& job) {
    // Closed before the removal, since some systems do not delete an open file.
    job.target.close();
    platform.remove(job.targetPath);
}

WriteOutcome refuse(platform::Platform& platform, ConversionJob& job, const VocPlan& plan) {
    if (plan.refusal == Refusal::CompressedTo8Bit) {
        printMessage(platform, Message::CompressedTo8Bit);
    } else {
        reportUnconvertibleFormat(platform, job, plan.problem, plan.problemValue);
    }
    discardTarget(platform, job);
    return WriteOutcome::Refused;
}

WriteOutcome cutOff(platform::Platform& platform, ConversionJob& job) {
    printMessage(platform, Message::WaveCorrupted);
    discardTarget(platform, job);
    return WriteOutcome::CutOff;
}

// Failed reads and writes have no value here because they end the program instead of returning.
enum class PortionResult { Written, CutOff };

// Reduces one portion; a failed reduction ends the program, the VOC file left as far as it
// was written, without a Terminator that would make it look complete.
PortionResult reducePortionOrEnd(platform::Platform& platform, ConversionJob& job,
                                 std::uint32_t portion) {
    switch (reduceToEightBit(platform, job, portion)) {
        case ReductionResult::Done:
            return PortionResult::Written;
        case ReductionResult::Failed:
            // The reduction has printed why.
            closeBothAndEnd(platform, job);
        // The reduction returns from a failed read without a message, so this prints one: error
        // 3002, where the copying path gives 1003.
        case ReductionResult::ReadFailed:
            printMessage(platform, Message::WaveCorrupted);
            closeBothAndEnd(platform, job);
        // Printing and deleting are left to cutOff, which writeVocFile calls for both paths.
        case ReductionResult::CutOff:
            return PortionResult::CutOff;
    }
    base::notReached();
}

// The blocks of the sample data, portion by portion, each behind its block headers.
PortionResult writePortionsOrEnd(platform::Platform& platform, ConversionJob& job,
                                 const VocPlan& plan, std::span<std::uint8_t> copyBuffer) {
    // Serves the copying path across all portions; the reduction makes its own line in each call.
    ProgressLine progress(job);
    std::uint32_t remaining = job.wave.dataSize;
    for (;;) {
        const std::uint32_t portion = nextPortionSize(plan, remaining);
        const bool finalPortion = portion == remaining;
        // The headers state the size before the data follow, so a portion that ends early leaves a
        // wrong size behind, and the file is discarded. Reduction keeps one byte in four: half the
        // bytes per sample and half the samples.
        writeBlockHeaders(platform, job, plan, plan.reduce ? portion / 4 : portion);
        if (plan.reduce) {
            if (reducePortionOrEnd(platform, job, portion) == PortionResult::CutOff) {
                return PortionResult::CutOff;
            }
        } else if (copyPortionOrEnd(platform, job, copyBuffer, portion, finalPortion, progress) ==
                   CopyResult::CutOff) {
            return PortionResult::CutOff;
        }
        remaining -= portion;
        if (finalPortion) {
            return PortionResult::Written;
        }
    }
}

// Closes the complete VOC file; a close that fails ends the program.
void closeVocFileOrEnd(platform::Platform& platform, ConversionJob& job) {
    const int closed = job.target.close();
    if (closed == storage::kCloseDiskFull) {
        // The last gathered bytes were stored only now and found the disk full: the message
        // is the one the write itself would have given.
        printMessage(platform, Message::DiskFull);
        // Only the source is still open here, so closeBothAndEnd is not used.
        job.source.close();
        common::endProgram(platform, 1);
    }
    if (closed != 0) {
        // The last gathered bytes may be stored only now: a failed close is a failed write.
        reportWriteError(platform, job);
        job.source.close();
        common::endProgram(platform, 1);
    }
}

}  // namespace

WriteOutcome writeVocFile(platform::Platform& platform, ConversionJob& job) {
    const VocPlan plan = planVocFile(job.wave.format, job.request.eightBit, job.request.oldFormat);
    if (plan.refusal != Refusal::None) {
        return refuse(platform, job, plan);
    }
    // Must come before dataKib is computed, because it may change dataSize.
    if (settleDataSize(job, plan)) {
        printMessage(platform, Message::DataCutShort,
                     {job.inFile, static_cast<std::uint64_t>(job.wave.dataBytesHeld),
                      job.wave.claimedDataSize});
    }
    // Whole units only: 2500 bytes give 2, and from a count of 0 the two full transfers show 0 and
    // 50 percent, while the last 452 bytes show no progress line.
    job.copy.dataKib = job.wave.dataSize / kTransferSize;
    std::vector<std::uint8_t> copyBuffer;
    // Only copying needs this buffer; the reduction allocates its own working block.
    if (!plan.reduce && !platform.allocate(copyBuffer, kTransferSize)) {
        printMessage(platform, Message::NoMemory);
        closeBothAndEnd(platform, job);
    }

    writeOrEnd(platform, job, formats::encodeVocFileHeader(formats::vocHeaderFor(plan.oldLayout)));
    // Cleared once per file and not per portion, so that the filter runs on across block borders.
    job.copy.rings = {};
    if (writePortionsOrEnd(platform, job, plan, copyBuffer) == PortionResult::CutOff) {
        return cutOff(platform, job);
    }
    // Written only after the last portion is complete, as it marks the end of a whole file.
    writeOrEnd(platform, job, std::span(&formats::kTerminatorByte, 1));

    copyBuffer = {};
    // Success is reported only after the close, which can still fail while storing the last bytes.
    closeVocFileOrEnd(platform, job);
    return WriteOutcome::Converted;
}

}  // namespace sonblok
