/*
 * Translates VOC headers and block bodies to and from bytes, and sample rates to and from time
 * constants. Each encoder fills a zeroed array, writes type and length through encodeBlockHeader
 * and then stores its fields in the span that bodyOf returns; the body decoders first pass their
 * input through fixedPart and read at the same offsets. encodeSoundBlockHeaders joins such blocks
 * into the bytes that go before the samples. The nearest-rate searches run candidate codes through
 * the decoding functions, so a change to the decoding also changes which code they choose.
 */
#include "formats/voc.h"

#include <algorithm>

#include "formats/bytes.h"

namespace formats {

namespace {

// Offsets in the 26-byte file header.
constexpr std::size_t kSignatureOffset = 0;
constexpr std::size_t kHeaderSizeOffset = 20;
constexpr std::size_t kVersionOffset = 22;
constexpr std::size_t kVersionCheckOffset = 24;

// Offsets of the fields in the bodies of the blocks, counted from the first byte after the
// type and the length; the encoders and the decoders both use them.
constexpr std::size_t kSoundDataTimeConstantOffset = 0;
constexpr std::size_t kSoundDataPackMethodOffset = 1;
constexpr std::size_t kSilenceLengthOffset = 0;
constexpr std::size_t kSilenceTimeConstantOffset = 2;
constexpr std::size_t kMarkerValueOffset = 0;
constexpr std::size_t kRepeatCountOffset = 0;
constexpr std::size_t kExtendedTimeConstantOffset = 0;
constexpr std::size_t kExtendedPackMethodOffset = 2;
constexpr std::size_t kExtendedModeOffset = 3;
constexpr std::size_t kNewSoundDataRateOffset = 0;
constexpr std::size_t kNewSoundDataBitsOffset = 4;
constexpr std::size_t kNewSoundDataChannelsOffset = 5;
constexpr std::size_t kNewSoundDataCodecOffset = 6;
// Bytes 8 to 11 of a NewSoundData body are the reserved field, written as 0.

constexpr std::size_t kBlockLengthOffset = 1;

// Tied to kVocCheckSum: a version plus its complement is 0xFFFF, and 0xFFFF + 0x1234 is 0x11233,
// whose low 16 bits are 0x1233. Changing one constant without the other makes isVocFile reject the
// headers built here.
constexpr std::uint16_t kVersionCheckAddend = 0x1234;

constexpr std::uint32_t kRateNumerator8 = 1'000'000;
// This is 256 times the 8-bit numerator, as the 16-bit code counts down from 65536 instead of 256,
// so it resolves rates in finer steps.
constexpr std::uint32_t kRateNumerator16 = 256'000'000;

// The fixed part of a body copied into a zeroed record, so that bytes a short body lacks
// count as 0 and no decoder reads past the end of what it was given.
template <std::size_t N>
std::array<std::uint8_t, N> fixedPart(std::span<const std::uint8_t> body) {
    std::array<std::uint8_t, N> bytes{};
    // A body longer than N is cut to its first N bytes, so a caller may pass a span that runs on
    // into the samples.
    std::copy_n(body.begin(), std::min(N, body.size()), bytes.begin());
    return bytes;
}

}  // namespace

std::string_view vocBlockName(std::uint8_t type) {
    // Indexed by the numeric block type, so the order must match the values of VocBlockType.
    static constexpr std::array<std::string_view, 10> kNames{
        "Terminator", "SoundData",   "SoundContinue", "Silence",  "Marker",
        "Text",       "RepeatStart", "RepeatEnd",     "Extended", "NewSoundData"};
    return type < kNames.size() ? kNames[type] : std::string_view{};
}

std::uint16_t vocVersionCheckFor(std::uint16_t version) {
    // The complement is formed in int, so the inner cast brings it back to 16 bits before the
    // addition. For version 0x010A it is 0xFEF5, and adding 0x1234 gives 0x11129, which the outer
    // cast cuts to 0x1129, the value of kVocCheckOld.
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(~version) + kVersionCheckAddend);
}

VocFileHeader vocHeaderFor(bool oldLayout) {
    // The signature and the header size keep the defaults of the struct; only the version pair
    // depends on the layout, and both halves must change together to pass isVocFile.
    VocFileHeader header;
    header.version = oldLayout ? kVocVersionOld : kVocVersionNew;
    header.versionCheck = oldLayout ? kVocCheckOld : kVocCheckNew;
    return header;
}

std::array<std::uint8_t, kVocHeaderSize> encodeVocFileHeader(const VocFileHeader& header) {
    std::array<std::uint8_t, kVocHeaderSize> bytes{};
    std::copy(header.signature.begin(), header.signature.end(), bytes.begin() + kSignatureOffset);
    storeLe16(bytes, kHeaderSizeOffset, header.headerSize);
    storeLe16(bytes, kVersionOffset, header.version);
    storeLe16(bytes, kVersionCheckOffset, header.versionCheck);
    return bytes;
}

// Copies the fields as they stand, without judging them; recognition is left to isVocFile.
VocFileHeader decodeVocFileHeader(std::span<const std::uint8_t, kVocHeaderSize> bytes) {
    VocFileHeader header;
    std::copy_n(bytes.begin() + kSignatureOffset, header.signature.size(),
                header.signature.begin());
    header.headerSize = loadLe16(bytes, kHeaderSizeOffset);
    header.version = loadLe16(bytes, kVersionOffset);
    header.versionCheck = loadLe16(bytes, kVersionCheckOffset);
    return header;
}

bool isVocFile(std::span<const std::uint8_t> headerBytes) {
    if (headerBytes.size() < kVocHeaderSize) {
        return false;
    }
    const std::uint32_t sum =
        loadLe16(headerBytes, kVersionOffset) + loadLe16(headerBytes, kVersionCheckOffset);
    // The mask drops the carry of the addition. Version 0x2000 has the check 0xF233, and their sum
    // 0x11233 matches only after it is cut to 0x1233.
    return (sum & 0xFFFFu) == kVocCheckSum;
}

// `out` must hold at least four bytes; what lies behind them is left untouched.
void encodeBlockHeader(std::span<std::uint8_t> out, VocBlockType type, std::uint32_t length) {
    out[0] = static_cast<std::uint8_t>(type);
    storeLe24(out, kBlockLengthOffset, length);
}

namespace {

// The body of a block whose header `bytes` begins with.
std::span<std::uint8_t> bodyOf(std::span<std::uint8_t> bytes) {
    // A view into the caller's array, not a copy: writes through it land in the block, and offsets
    // count from 0 at the first body byte.
    return bytes.subspan(kBlockHeaderSize);
}

}  // namespace

std::array<std::uint8_t, kBlockHeaderSize + kSoundDataFixedSize> encodeSoundDataHeader(
    std::uint32_t sampleBytes, const SoundDataFixed& fixed) {
    std::array<std::uint8_t, kBlockHeaderSize + kSoundDataFixedSize> bytes{};
    // The stored length covers the fixed fields as well as the samples: 1000 sample bytes give
    // 1002, stored as EA 03 00. `sampleBytes` must not exceed kMaxSoundDataSamples, or the sum no
    // longer fits the 24 bits.
    encodeBlockHeader(bytes, VocBlockType::SoundData, sampleBytes + kSoundDataFixedSize);
    const std::span<std::uint8_t> body = bodyOf(bytes);
    body[kSoundDataTimeConstantOffset] = fixed.timeConstant;
    body[kSoundDataPackMethodOffset] = fixed.packMethod;
    return bytes;
}

std::array<std::uint8_t, kBlockHeaderSize + kExtendedBodySize> encodeExtendedBlock(
    const ExtendedBody& extended) {
    std::array<std::uint8_t, kBlockHeaderSize + kExtendedBodySize> bytes{};
    encodeBlockHeader(bytes, VocBlockType::Extended, kExtendedBodySize);
    const std::span<std::uint8_t> body = bodyOf(bytes);
    storeLe16(body, kExtendedTimeConstantOffset, extended.timeConstant);
    body[kExtendedPackMethodOffset] = extended.packMethod;
    body[kExtendedModeOffset] = extended.mode;
    return bytes;
}

std::array<std::uint8_t, kBlockHeaderSize + kNewSoundDataFixedSize> encodeNewSoundDataHeader(
    std::uint32_t sampleBytes, const NewSoundDataFixed& fixed) {
    // The zero fill is what writes the reserved field; no later line stores it.
    std::array<std::uint8_t, kBlockHeaderSize + kNewSoundDataFixedSize> bytes{};
    // Here the fixed part adds 12 bytes, so the limit for `sampleBytes` is
    // kMaxNewSoundDataSamples.
    encodeBlockHeader(bytes, VocBlockType::NewSoundData, sampleBytes + kNewSoundDataFixedSize);
    const std::span<std::uint8_t> body = bodyOf(bytes);
    storeLe32(body, kNewSoundDataRateOffset, fixed.sampleRate);
    body[kNewSoundDataBitsOffset] = fixed.sampleBits;
    body[kNewSoundDataChannelsOffset] = fixed.channelCount;
    storeLe16(body, kNewSoundDataCodecOffset, fixed.codec);
    return bytes;
}

OldLayoutTimeConstants truncatedTimeConstants(std::uint32_t rate) {
    // The Extended constant is formed for two channels even if the sound is mono. For 22,050 Hz
    // the pair is 211 (256 - 45) and 59732 (65536 - 5804).
    return OldLayoutTimeConstants{encodeTimeConstant8(rate), encodeTimeConstant16(rate, 2)};
}

namespace {

// Appends `block` to the headers gathered so far.
template <std::size_t N>
void appendHeader(SoundBlockHeaders& headers, const std::array<std::uint8_t, N>& block) {
    // The array has room for 16 bytes and nothing here checks it: a NewSoundData header fills it
    // exactly, and an Extended block with a SoundData header takes 8 + 6 = 14. A longer
    // combination needs a larger array.
    std::copy(block.begin(), block.end(), headers.bytes.begin() + headers.size);
    headers.size += N;
}

constexpr std::uint8_t kExtendedModeStereo = 1;

}  // namespace

SoundBlockHeaders encodeSoundBlockHeaders(VocLayout layout,
                                          const OldLayoutTimeConstants& timeConstants,
                                          const NewSoundDataFixed& format,
                                          std::uint32_t sampleBytes) {
    SoundBlockHeaders headers;
    if (layout == VocLayout::New) {
        appendHeader(headers, encodeNewSoundDataHeader(sampleBytes, format));
        return headers;
    }
    // The Extended block has to be appended first, since it describes the SoundData block behind
    // it. Channel counts other than 2 get the SoundData header alone.
    if (format.channelCount == 2) {
        appendHeader(headers, encodeExtendedBlock(
                                  ExtendedBody{timeConstants.extended, 0, kExtendedModeStereo}));
    }
    appendHeader(headers,
                 encodeSoundDataHeader(sampleBytes, SoundDataFixed{timeConstants.soundData, 0}));
    return headers;
}

std::array<std::uint8_t, kBlockHeaderSize + kSilenceBodySize> encodeSilenceBlock(
    const SilenceBody& silence) {
    std::array<std::uint8_t, kBlockHeaderSize + kSilenceBodySize> bytes{};
    encodeBlockHeader(bytes, VocBlockType::Silence, kSilenceBodySize);
    const std::span<std::uint8_t> body = bodyOf(bytes);
    // The length is stored as given; any conversion from a number of samples is up to the caller.
    storeLe16(body, kSilenceLengthOffset, silence.silenceLength);
    body[kSilenceTimeConstantOffset] = silence.timeConstant;
    return bytes;
}

std::array<std::uint8_t, kBlockHeaderSize + kMarkerBodySize> encodeMarkerBlock(
    std::uint16_t marker) {
    std::array<std::uint8_t, kBlockHeaderSize + kMarkerBodySize> bytes{};
    encodeBlockHeader(bytes, VocBlockType::Marker, kMarkerBodySize);
    storeLe16(bodyOf(bytes), kMarkerValueOffset, marker);
    return bytes;
}

std::array<std::uint8_t, kBlockHeaderSize> encodeTextBlockHeader(std::uint32_t textLength) {
    std::array<std::uint8_t, kBlockHeaderSize> bytes{};
    // A Text block has no fixed part, so its length is that of the text alone.
    encodeBlockHeader(bytes, VocBlockType::Text, textLength);
    return bytes;
}

std::array<std::uint8_t, kBlockHeaderSize + kRepeatStartBodySize> encodeRepeatStartBlock(
    std::uint16_t repeatCount) {
    std::array<std::uint8_t, kBlockHeaderSize + kRepeatStartBodySize> bytes{};
    encodeBlockHeader(bytes, VocBlockType::RepeatStart, kRepeatStartBodySize);
    storeLe16(bodyOf(bytes), kRepeatCountOffset, repeatCount);
    return bytes;
}

std::array<std::uint8_t, kBlockHeaderSize> encodeRepeatEndBlock() {
    std::array<std::uint8_t, kBlockHeaderSize> bytes{};
    // The length of 0 is still written out, so this block takes four bytes, unlike the single byte
    // of the Terminator.
    encodeBlockHeader(bytes, VocBlockType::RepeatEnd, 0);
    return bytes;
}

std::uint32_t decodeBlockLength(std::span<const std::uint8_t, kBlockLengthSize> bytes) {
    // Offset 0, not kBlockLengthOffset, because the span starts after the type byte.
    return loadLe24(bytes, 0);
}

SoundDataFixed decodeSoundDataFixed(std::span<const std::uint8_t> body) {
    const auto bytes = fixedPart<kSoundDataFixedSize>(body);
    return SoundDataFixed{bytes[kSoundDataTimeConstantOffset], bytes[kSoundDataPackMethodOffset]};
}

SilenceBody decodeSilenceBody(std::span<const std::uint8_t> body) {
    // With a body of the single byte 0x34, the length becomes 0x0034 and the time constant 0.
    const auto bytes = fixedPart<kSilenceBodySize>(body);
    return SilenceBody{loadLe16(bytes, kSilenceLengthOffset), bytes[kSilenceTimeConstantOffset]};
}

RepeatStartBody decodeRepeatStartBody(std::span<const std::uint8_t> body) {
    const auto bytes = fixedPart<kRepeatStartBodySize>(body);
    return RepeatStartBody{loadLe16(bytes, kRepeatCountOffset)};
}

ExtendedBody decodeExtendedBody(std::span<const std::uint8_t> body) {
    const auto bytes = fixedPart<kExtendedBodySize>(body);
    return ExtendedBody{loadLe16(bytes, kExtendedTimeConstantOffset),
                        bytes[kExtendedPackMethodOffset], bytes[kExtendedModeOffset]};
}

NewSoundDataFixed decodeNewSoundDataFixed(std::span<const std::uint8_t> body) {
    const auto bytes = fixedPart<kNewSoundDataFixedSize>(body);
    return NewSoundDataFixed{loadLe32(bytes, kNewSoundDataRateOffset),
                             bytes[kNewSoundDataBitsOffset], bytes[kNewSoundDataChannelsOffset],
                             loadLe16(bytes, kNewSoundDataCodecOffset)};
}

std::uint8_t encodeTimeConstant8(std::uint32_t rate) {
    if (rate == 0) {
        return 0;
    }
    // Rates outside the range of oldLayoutHoldsRate wrap in the cast: 3891 Hz gives 256 - 257,
    // stored as 255, which decodes to 1,000,000 Hz.
    return static_cast<std::uint8_t>(256u - kRateNumerator8 / rate);
}

std::uint32_t soundDataRate(std::uint8_t timeConstant) {
    // The two exceptions undo the truncation of encodeTimeConstant8: 11,025 Hz is encoded with the
    // divisor 90, hence 166, and comes back as 11,025.
    if (timeConstant == kTimeConstant11025) {
        return 11025;
    }
    if (timeConstant == kTimeConstant22050) {
        return 22050;
    }
    return decodeTimeConstant8(timeConstant);
}

OldLayoutTimeConstants nearestTimeConstants(std::uint32_t rate, std::uint32_t channels) {
    if (channels == 2) {
        return {encodeTimeConstant8(rate), nearestTimeConstant16(rate, 2)};
    }
    // The Extended constant is filled in here too, though encodeSoundBlockHeaders writes it only
    // for two channels.
    return {nearestTimeConstant8(rate), encodeTimeConstant16(rate, 2)};
}

std::uint8_t nearestTimeConstant8(std::uint32_t rate) {
    std::uint8_t best = 0;
    std::uint32_t bestDistance = UINT32_MAX;
    // Tries each code through soundDataRate, so the two exact rates take part. For 44,100 Hz, code
    // 233 is 622 Hz off and the truncated code 234 is 1354 Hz off, so 233 wins. The counter is
    // wider than a byte because a byte could never pass 255 to end the loop.
    for (unsigned code = 0; code <= 255; ++code) {
        const std::uint32_t given = soundDataRate(static_cast<std::uint8_t>(code));
        const std::uint32_t distance = given > rate ? given - rate : rate - given;
        // Codes rise, so the strict comparison keeps the lower one of a tie.
        if (distance < bestDistance) {
            best = static_cast<std::uint8_t>(code);
            bestDistance = distance;
        }
    }
    return best;
}

std::uint16_t nearestTimeConstant16(std::uint32_t rate, std::uint32_t channels) {
    const bool stereo = channels == 2;
    // Widened before doubling, so that a large stereo rate does not wrap.
    const std::uint64_t combined = std::uint64_t{rate} * (stereo ? 2 : 1);
    if (combined == 0) {
        return 0;
    }
    // The code whose divisor 65536 - code is nearest kRateNumerator16 / combined, and its
    // neighbours, which the floors of the decoding can make nearer still.
    const std::uint64_t divisor = std::max<std::uint64_t>(kRateNumerator16 / combined, 1);
    std::uint16_t best = 0;
    std::uint32_t bestDistance = UINT32_MAX;
    // Starts no lower than 1, since a divisor of 0 would need the code 65536. For 22,050 Hz stereo
    // the divisors 5803 to 5807 are not centred on the answer by chance: the quotient is 5804, the
    // window 5802 to 5806, and 5805 (code 59731, giving 22,049 Hz) beats 5804 (22,053 Hz).
    for (std::uint64_t d = divisor > 2 ? divisor - 2 : 1; d <= divisor + 2; ++d) {
        // Larger divisors have no 16-bit code. At a combined rate of 3906 or less the loop stops
        // here at once and the initial code 0 is returned.
        if (d > 65536) {
            break;
        }
        const auto code = static_cast<std::uint16_t>(65536 - d);
        const std::uint32_t given = decodeTimeConstant16(code, stereo);
        const std::uint32_t distance = given > rate ? given - rate : rate - given;
        // Divisors rise, so codes fall, and a tie must replace the earlier choice to end on the
        // lower code.
        if (distance < bestDistance || (distance == bestDistance && code < best)) {
            best = code;
            bestDistance = distance;
        }
    }
    return best;
}

std::uint32_t decodeTimeConstant8(std::uint8_t timeConstant) {
    // The divisor lies between 1 and 256, so it cannot be 0.
    return kRateNumerator8 / (256u - timeConstant);
}

std::uint16_t encodeTimeConstant16(std::uint32_t rate, std::uint32_t channels) {
    const std::uint32_t combined = channels * rate;
    // Also catches a product that wrapped to 0, such as two channels at 2,147,483,648 Hz.
    if (combined == 0) {
        return 0;
    }
    // Combined rates below 3907 need a divisor above 65536 and wrap in the cast.
    return static_cast<std::uint16_t>(65536u - kRateNumerator16 / combined);
}

std::uint32_t decodeCombinedRate16(std::uint16_t timeConstant) {
    return kRateNumerator16 / (65536u - timeConstant);
}

std::uint32_t decodeTimeConstant16(std::uint16_t timeConstant, bool stereo) {
    const std::uint32_t combined = decodeCombinedRate16(timeConstant);
    // Halved after the first floor: code 59731 gives 44,099 combined and 22,049 for each channel.
    return stereo ? combined / 2 : combined;
}

}  // namespace formats
