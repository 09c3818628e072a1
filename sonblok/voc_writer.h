#pragma once
// Writing the VOC file of one WAVE file: the decision of layout, blocks and refusals, the
// split into portions that fit one block each, the block headers and the samples.

#include <cstdint>

#include "formats/voc.h"
#include "formats/wave.h"
#include "platform/platform.h"
#include "sonblok/conversion_job.h"

namespace sonblok {

/// While more source bytes than this (2^24) remain, reduced data are split.
inline constexpr std::uint32_t kSplitThreshold = formats::kMaxBlockLength + 1;
/// The longest portion of copied data: what one NewSoundData block can carry, 0xFFFFF3, so
/// that its block length is the largest there is.
inline constexpr std::uint32_t kPortionSize = formats::kMaxNewSoundDataSamples;
/// The portion of reduced data: the portion rounded down to a multiple of 8, so whole frames
/// and whole pairs of frames (16,777,200).
inline constexpr std::uint32_t kReducedPortionSize = kPortionSize / 8 * 8;

/// Why a WAVE file is not converted.
enum class Refusal {
    None,
    CompressedTo8Bit,  // error 4012
    CannotConvert,     // error 4013
};

/// The first check of the decision table that a refused format failed, told in error 4013.
enum class FormatProblem {
    None,
    FormatTag,               // a tag no row takes (`value`: the tag)
    PcmBits,                 // PCM of other than 8 or 16 bits (`value`: bitsPerSample)
    CompressedBits,          // compressed samples that decode to neither 8 nor 16 bits
    CompressedNotReducible,  // /8 on compressed 8-bit samples
    Channels,                // other than 1 or 2 (`value`: channels)
    RateZero,
    OldLayoutRate,  // outside what the 8-bit time constant holds (`value`: the block rate)
};

/// How the sample data of one WAVE file become VOC blocks.
struct VocPlan {
    Refusal refusal = Refusal::None;
    FormatProblem problem = FormatProblem::None;
    std::uint32_t problemValue = 0;
    bool oldLayout = false;
    /// 16-bit PCM reduced to 8-bit PCM at half the rate.
    bool reduce = false;
    /// Old layout, stereo: an Extended block before every SoundData block.
    bool extendedBlock = false;
    /// The rate of one channel as the blocks give it (halved when reduced).
    std::uint32_t rate = 0;
    /// NewSoundData fields.
    std::uint8_t sampleBits = 0;
    std::uint8_t channelCount = 0;
    std::uint16_t codec = 0;
    /// Bytes of one sample frame of copied data, which no block boundary cuts.
    std::uint32_t frameSize = 1;
    /// The byte that stands for silence in the block's coding.
    std::uint8_t silence = 0x80;
};

/// The decision table: which blocks carry the data, or why they are refused. Refusals are
/// checked in this order, the first that applies deciding: in the old layout a `formatTag`
/// above 4 (CompressedTo8Bit); a `formatTag` other than 1, 6, 7 and 0x0200 (CannotConvert);
/// PCM of other than 8 or 16 bits (CannotConvert); compressed data whose decoded samples are
/// neither 8 nor 16 bits (CannotConvert); compressed data with /8 in the new layout
/// (CompressedTo8Bit for 16-bit, CannotConvert for 8-bit samples); other than 1 or 2 channels
/// (CannotConvert); a block rate of 0 (CannotConvert); in the old layout a rate the 8-bit time
/// constant cannot hold, below 3892 or above 1,000,000 (CannotConvert). A refusal with
/// CannotConvert names the check in `problem`.
VocPlan planVocFile(const formats::WaveFormat& format, bool eightBit, bool oldFormat);

/// Settles `job.wave.dataSize` against what the file holds: when the data chunk claims more bytes
/// than the file has from its first sample byte to its end (writers to a pipe cannot know the
/// size; a cut file lost bytes), the data are what the file holds, made up to whole sample
/// frames of `plan` with silence. Sets what the sample reads take from the file and pad.
/// True when the claim was cut and the file is worth a warning (a claim that is one of the
/// sizes pipe writers leave, or a file without any data byte, is not).
bool settleDataSize(ConversionJob& job, const VocPlan& plan);

/// The number of source bytes of the next portion when `remaining` bytes are left: all of
/// them when one block can carry them, else the largest run of whole frames (16,777,200 for
/// reduced data) that one block can carry.
std::uint32_t nextPortionSize(const VocPlan& plan, std::uint32_t remaining);

enum class WriteOutcome {
    Converted,  // the VOC file is complete and closed
    Refused,    // errors 4012, 4013: the VOC file is deleted
    CutOff,     // error 3002: the data end early; the VOC file is deleted
};

/// Writes the VOC file of `job.target.handle()` (open, empty) from the sample data of
/// `job.source.handle()` (at its first sample byte) by `job.wave.format`, `dataSize`, `eightBit`
/// and `oldFormat`, and closes it. Refused or cut-off files are reported, closed and deleted. Every
/// other failure (a read, a write, the close, memory, the reduction) prints its message and ends
/// the program with status 1, the VOC file left as far as it was written. The WAVE file stays open
/// for the driver whenever this returns.
[[nodiscard]] WriteOutcome writeVocFile(platform::Platform& platform, ConversionJob& job);

}  // namespace sonblok
