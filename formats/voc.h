#pragma once
// The VOC voice-file layout: the 26-byte file header, block types and the fixed parts of
// their bodies, the recognition test and the two rate codes. Pure functions, no I/O.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace formats {

inline constexpr std::size_t kVocHeaderSize = 26;
inline constexpr std::uint16_t kVocVersionOld = 0x010A;
inline constexpr std::uint16_t kVocVersionNew = 0x0114;
inline constexpr std::uint16_t kVocCheckOld = 0x1129;
inline constexpr std::uint16_t kVocCheckNew = 0x111F;
inline constexpr std::uint16_t kVocCheckSum = 0x1233;
inline constexpr std::array<std::uint8_t, 20> kVocSignature{'Q', 'u', 'a', 'v', 'r', 'i', 'n',
                                                            'e', ' ', 'V', 'o', 'i', 'c', 'e',
                                                            ' ', 'F', 'i', 'l', 'e', 0x1A};

/// The largest `blockLength` a u24 can hold.
inline constexpr std::uint32_t kMaxBlockLength = 0xFFFFFF;

struct VocFileHeader {
    std::array<std::uint8_t, 20> signature = kVocSignature;
    std::uint16_t headerSize = kVocHeaderSize;
    std::uint16_t version = kVocVersionNew;
    std::uint16_t versionCheck = kVocCheckNew;
};

/// The `versionCheck` that makes `version` pass the recognition test:
/// (bitwise complement of `version`) + 0x1234, modulo 65536.
std::uint16_t vocVersionCheckFor(std::uint16_t version);

/// The header of the new (`oldLayout` false) or the old layout, as the writer emits it.
VocFileHeader vocHeaderFor(bool oldLayout);
std::array<std::uint8_t, kVocHeaderSize> encodeVocFileHeader(const VocFileHeader& header);
VocFileHeader decodeVocFileHeader(std::span<const std::uint8_t, kVocHeaderSize> bytes);

/// The recognition test: a file is a VOC file when `version` + `versionCheck` is 0x1233
/// modulo 65536. Fewer than 26 bytes are never a VOC file; the signature is not compared.
bool isVocFile(std::span<const std::uint8_t> headerBytes);

enum class VocBlockType : std::uint8_t {
    Terminator = 0,
    SoundData = 1,
    SoundContinue = 2,
    Silence = 3,
    Marker = 4,
    Text = 5,
    RepeatStart = 6,
    RepeatEnd = 7,
    Extended = 8,
    NewSoundData = 9,
};

/// The name of block type `type` as messages and listings show it ("NewSoundData"); empty for
/// a type the format does not define.
std::string_view vocBlockName(std::uint8_t type);

/// Sizes of the fixed parts of block bodies (after type and length).
inline constexpr std::size_t kBlockHeaderSize = 4;  // type, u24 length
inline constexpr std::size_t kBlockLengthSize = 3;
inline constexpr std::size_t kSoundDataFixedSize = 2;
inline constexpr std::size_t kSilenceBodySize = 3;
inline constexpr std::size_t kMarkerBodySize = 2;
inline constexpr std::size_t kRepeatStartBodySize = 2;
inline constexpr std::size_t kExtendedBodySize = 4;
inline constexpr std::size_t kNewSoundDataFixedSize = 12;

/// The largest number of sample bytes one block of each sound kind can carry.
inline constexpr std::uint32_t kMaxSoundDataSamples = kMaxBlockLength - kSoundDataFixedSize;
inline constexpr std::uint32_t kMaxNewSoundDataSamples = kMaxBlockLength - kNewSoundDataFixedSize;

/// `codec` values of a NewSoundData block.
inline constexpr std::uint16_t kCodecPcm8 = 0;
inline constexpr std::uint16_t kCodecPcm16 = 4;
inline constexpr std::uint16_t kCodecAlaw = 6;
inline constexpr std::uint16_t kCodecMulaw = 7;
inline constexpr std::uint16_t kCodecAdpcm = 0x0200;

/// The byte that stands for silence in sound of `codec`: 0x80 for 8-bit PCM, 0xD5 for A-law,
/// 0xFF for mu-law, 0 for 16-bit PCM and the ADPCMs (whose nibble 0 keeps the level).
inline constexpr std::uint8_t kSilenceByteUnsigned8 = 0x80;
inline constexpr std::uint8_t kSilenceByteAlaw = 0xD5;
inline constexpr std::uint8_t kSilenceByteMulaw = 0xFF;
inline constexpr std::uint8_t kSilenceByteOther = 0x00;
constexpr std::uint8_t vocSilenceByte(std::uint16_t codec) {
    switch (codec) {
        case kCodecPcm8:
            return kSilenceByteUnsigned8;
        case kCodecAlaw:
            return kSilenceByteAlaw;
        case kCodecMulaw:
            return kSilenceByteMulaw;
        default:
            return kSilenceByteOther;
    }
}

/// SoX writes the length field of its 16-bit sound blocks this many bytes short: the block
/// holds the samples the field counts and 8 bytes more.
inline constexpr std::uint32_t kSoxSixteenBitShortfall = 8;

struct SoundDataFixed {
    std::uint8_t timeConstant = 0;
    std::uint8_t packMethod = 0;
};
struct SilenceBody {
    std::uint16_t silenceLength = 0;
    std::uint8_t timeConstant = 0;
};
struct RepeatStartBody {
    std::uint16_t repeatCount = 0;  // 0xFFFF: without end
};
struct ExtendedBody {
    std::uint16_t timeConstant = 0;
    std::uint8_t packMethod = 0;
    std::uint8_t mode = 0;  // bit 0: stereo
};
struct NewSoundDataFixed {
    std::uint32_t sampleRate = 0;
    std::uint8_t sampleBits = 0;
    std::uint8_t channelCount = 0;
    std::uint16_t codec = 0;
};

/// Which of the two layouts a file is written in: the old one (version 1.10: SoundData blocks,
/// an Extended block before stereo sound) or the new one (version 1.20: NewSoundData blocks).
enum class VocLayout : std::uint8_t { Old, New };

/// Writes type and u24 length (the low 24 bits of `length`) into the first 4 bytes.
void encodeBlockHeader(std::span<std::uint8_t> out, VocBlockType type, std::uint32_t length);

/// Complete block headers as the writer emits them: type, length, fixed body.
std::array<std::uint8_t, kBlockHeaderSize + kSoundDataFixedSize> encodeSoundDataHeader(
    std::uint32_t sampleBytes, const SoundDataFixed& fixed);
std::array<std::uint8_t, kBlockHeaderSize + kExtendedBodySize> encodeExtendedBlock(
    const ExtendedBody& extended);
std::array<std::uint8_t, kBlockHeaderSize + kNewSoundDataFixedSize> encodeNewSoundDataHeader(
    std::uint32_t sampleBytes, const NewSoundDataFixed& fixed);

/// The time constants of a sound in the old layout: the SoundData block's 8-bit one and, for
/// stereo sound, the 16-bit one of the Extended block in front of it.
struct OldLayoutTimeConstants {
    std::uint8_t soundData = 0;
    std::uint16_t extended = 0;
};

/// The truncated constants of `rate` (the rate of one channel):
/// `encodeTimeConstant8(rate)` and `encodeTimeConstant16(rate, 2)`.
OldLayoutTimeConstants truncatedTimeConstants(std::uint32_t rate);

/// The nearest constants of `rate` (the rate of one of `channels`): for mono
/// `nearestTimeConstant8(rate)`; for stereo `nearestTimeConstant16(rate, 2)` in the Extended
/// block, which sets the rate, and the truncated 8-bit constant beside it.
OldLayoutTimeConstants nearestTimeConstants(std::uint32_t rate, std::uint32_t channels);

/// The block headers in front of the samples of one sound block: at most an Extended block
/// and a SoundData header, or a NewSoundData header.
struct SoundBlockHeaders {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t size = 0;
    std::span<const std::uint8_t> view() const { return std::span(bytes).first(size); }
};

/// The headers of one sound block of `sampleBytes` sample bytes. In the new layout a
/// NewSoundData header of `format` (the time constants are not used). In the old layout a
/// SoundData header with `timeConstants.soundData`, behind an Extended block with
/// `timeConstants.extended` and the stereo mode when `format.channelCount` is 2 (the rate,
/// the bits and the codec of `format` are not used: the old layout holds 8-bit PCM).
SoundBlockHeaders encodeSoundBlockHeaders(VocLayout layout,
                                          const OldLayoutTimeConstants& timeConstants,
                                          const NewSoundDataFixed& format,
                                          std::uint32_t sampleBytes);

/// The small blocks, complete: the Terminator's single type byte, a Silence block, a Marker
/// block, the header of a Text block of `textLength` bytes (its text follows it), a
/// RepeatStart block and a RepeatEnd block.
inline constexpr std::uint8_t kTerminatorByte = static_cast<std::uint8_t>(VocBlockType::Terminator);
std::array<std::uint8_t, kBlockHeaderSize + kSilenceBodySize> encodeSilenceBlock(
    const SilenceBody& silence);
std::array<std::uint8_t, kBlockHeaderSize + kMarkerBodySize> encodeMarkerBlock(
    std::uint16_t marker);
std::array<std::uint8_t, kBlockHeaderSize> encodeTextBlockHeader(std::uint32_t textLength);
std::array<std::uint8_t, kBlockHeaderSize + kRepeatStartBodySize> encodeRepeatStartBlock(
    std::uint16_t repeatCount);
std::array<std::uint8_t, kBlockHeaderSize> encodeRepeatEndBlock();

/// The u24 `blockLength` of the three bytes after the type byte.
std::uint32_t decodeBlockLength(std::span<const std::uint8_t, kBlockLengthSize> bytes);

/// Decoders for the fixed parts, given the bytes right after the type and length bytes: the
/// same body offsets as the encoders. Bytes that `body` does not hold count as 0, as for a
/// file that ends inside a block.
SoundDataFixed decodeSoundDataFixed(std::span<const std::uint8_t> body);
SilenceBody decodeSilenceBody(std::span<const std::uint8_t> body);
RepeatStartBody decodeRepeatStartBody(std::span<const std::uint8_t> body);
ExtendedBody decodeExtendedBody(std::span<const std::uint8_t> body);
NewSoundDataFixed decodeNewSoundDataFixed(std::span<const std::uint8_t> body);

/// The 8-bit time constants of 11,025 and 22,050 Hz. They are read as exactly those rates,
/// where the formula would give 11,111 and 22,222 Hz.
inline constexpr std::uint8_t kTimeConstant11025 = 166;
inline constexpr std::uint8_t kTimeConstant22050 = 211;

/// The rate of a SoundData block's 8-bit time constant: 11,025 for 166 and 22,050 for 211,
/// else `decodeTimeConstant8`.
std::uint32_t soundDataRate(std::uint8_t timeConstant);

/// The rates the 8-bit time constant holds: 256 - floor(1,000,000 / r) lies in 0 to 255 only
/// from 3892 to 1,000,000 Hz; outside that range the code wraps and plays at another speed.
inline constexpr std::uint32_t kLowestOldLayoutRate = 3892;
inline constexpr std::uint32_t kHighestOldLayoutRate = 1'000'000;
constexpr bool oldLayoutHoldsRate(std::uint32_t rate) {
    return rate >= kLowestOldLayoutRate && rate <= kHighestOldLayoutRate;
}

/// The 8-bit time constant: 256 - floor(1,000,000 / rate), low 8 bits. A `rate` of 0 has no
/// code; it gives 0 rather than a division by zero.
std::uint8_t encodeTimeConstant8(std::uint32_t rate);
/// floor(1,000,000 / (256 - timeConstant)): 3906 for 0 up to 1,000,000 for 255.
std::uint32_t decodeTimeConstant8(std::uint8_t timeConstant);
/// The 16-bit time constant of an Extended block: 65536 - floor(256,000,000 / (channels * rate)),
/// low 16 bits, the product formed in 32 bits. A product of 0 gives 0 rather than a division
/// by zero.
std::uint16_t encodeTimeConstant16(std::uint32_t rate, std::uint32_t channels);
/// The combined rate R = floor(256,000,000 / (65536 - timeConstant)).
std::uint32_t decodeCombinedRate16(std::uint16_t timeConstant);
/// The rate of one channel: R for mono, floor(R / 2) for stereo.
std::uint32_t decodeTimeConstant16(std::uint16_t timeConstant, bool stereo);

/// The 8-bit time constant whose `soundDataRate` lies nearest `rate` (the lower constant of a
/// tie): 166 for 11,025 Hz, 211 for 22,050 Hz, 233 (43,478 Hz) for 44,100 Hz; 0 (3906 Hz) for
/// any rate below 3906.
std::uint8_t nearestTimeConstant8(std::uint32_t rate);
/// The 16-bit time constant whose `decodeTimeConstant16` for one of `channels` (1 or 2) lies
/// nearest `rate` (the lower constant of a tie).
std::uint16_t nearestTimeConstant16(std::uint32_t rate, std::uint32_t channels);

}  // namespace formats
