#include "sonconv/read/voc_reader.h"

#include <algorithm>
#include <array>

#include "formats/bytes.h"

namespace sonconv {

namespace {

using formats::VocBlockType;

constexpr std::size_t kLengthBytes = 3;
constexpr std::uint64_t kSoxShortfall = formats::kSoxSixteenBitShortfall;

std::string at(std::uint64_t offset) {
    return "offset " + std::to_string(offset);
}

VocCoding codingOfPackMethod(std::uint16_t value) {
    switch (value) {
        case 0:
            return VocCoding::Pcm8;
        case 1:
            return VocCoding::Adpcm8To4;
        case 2:
            return VocCoding::Adpcm8To3;
        case 3:
            return VocCoding::Adpcm8To2;
        default:
            return VocCoding::Unknown;
    }
}

VocCoding codingOfCodec(std::uint16_t codec) {
    switch (codec) {
        case formats::kCodecPcm16:
            return VocCoding::Pcm16;
        case formats::kCodecAlaw:
            return VocCoding::Alaw;
        case formats::kCodecMulaw:
            return VocCoding::Mulaw;
        case formats::kCodecAdpcm:
            return VocCoding::Adpcm4;
        default:
            return codingOfPackMethod(codec);
    }
}

bool isPacked8(VocCoding coding) {
    return coding == VocCoding::Adpcm8To4 || coding == VocCoding::Adpcm8To3 ||
           coding == VocCoding::Adpcm8To2;
}

std::string typeName(std::uint8_t type) {
    const std::string_view name = formats::vocBlockName(type);
    return name.empty() ? "unknown" : std::string(name);
}

}  // namespace

const char* vocCodingName(VocCoding coding) {
    switch (coding) {
        case VocCoding::Pcm8:
            return "pcm8";
        case VocCoding::Pcm16:
            return "pcm16";
        case VocCoding::Alaw:
            return "alaw";
        case VocCoding::Mulaw:
            return "mulaw";
        case VocCoding::Adpcm4:
            return "adpcm4";
        case VocCoding::Adpcm8To4:
            return "adpcm8-4";
        case VocCoding::Adpcm8To3:
            return "adpcm8-2.6";
        case VocCoding::Adpcm8To2:
            return "adpcm8-2";
        case VocCoding::Unknown:
            break;
    }
    return "unknown";
}

bool decodesToEightBits(VocCoding coding) {
    return coding == VocCoding::Pcm8 || isPacked8(coding);
}

std::uint64_t vocFrameCount(const VocSound& sound, std::uint64_t bytes, bool startsPackedStream) {
    if (sound.channels == 0) {
        return 0;
    }
    std::uint64_t samples = 0;
    switch (sound.coding) {
        case VocCoding::Pcm8:
        case VocCoding::Alaw:
        case VocCoding::Mulaw:
            samples = bytes;
            break;
        case VocCoding::Pcm16:
            samples = bytes / 2;
            break;
        case VocCoding::Adpcm4:
            samples = bytes * 2;
            break;
        case VocCoding::Adpcm8To4:
        case VocCoding::Adpcm8To3:
        case VocCoding::Adpcm8To2: {
            const std::uint64_t perByte = sound.coding == VocCoding::Adpcm8To4   ? 2
                                          : sound.coding == VocCoding::Adpcm8To3 ? 3
                                                                                 : 4;
            if (startsPackedStream && bytes > 0) {
                samples = 1 + (bytes - 1) * perByte;
            } else {
                samples = bytes * perByte;
            }
            break;
        }
        case VocCoding::Unknown:
            return 0;
    }
    return samples / sound.channels;
}

VocScanner::VocScanner(ByteSource& source) : source_(source) {
    std::array<std::uint8_t, formats::kVocHeaderSize> bytes{};
    const std::size_t got = source_.read(bytes);
    header_.complete = got == bytes.size();
    header_.header = formats::decodeVocFileHeader(bytes);
    header_.versionCheckOk = header_.complete && formats::isVocFile(bytes);
    if (!header_.complete) {
        ended_ = true;
    }
}

void VocScanner::warn(std::uint64_t offset, VocWarningKind kind, std::string message) {
    if (offset < replayedUntil_) {
        return;
    }
    warnings_.push_back({offset, kind, std::move(message)});
}

bool VocScanner::readFixed(std::span<std::uint8_t> out, std::uint64_t offset) {
    if (source_.read(out) == out.size()) {
        return true;
    }
    warn(offset, VocWarningKind::FileCut,
         "the file ends inside the fields of the block at " + at(offset));
    ended_ = true;
    cutReported_ = true;
    return false;
}

void VocScanner::finishPayload() {
    if (payloadCheckedForSox_) {
        return;
    }
    payloadCheckedForSox_ = true;
    // SoX writes the length of a 16-bit block 8 bytes short: the 8 bytes after the length's
    // end, then the Terminator, are the whole rest of the file. Read as the length says, the
    // last samples would be taken for blocks and the Terminator missed.
    const auto ahead = source_.peek(kSoxShortfall + 2);
    if (ahead.size() == kSoxShortfall + 1 && ahead[kSoxShortfall] == 0) {
        payloadRemaining_ = kSoxShortfall;
        payloadEnd_ += kSoxShortfall;
        warn(blockOffset_, VocWarningKind::ShortSixteenBitLength,
             "the 16-bit block at " + at(blockOffset_) +
                 " holds 8 bytes more than its length says (as SoX writes them): read whole");
    }
}

std::span<const std::uint8_t> VocScanner::readPayload(std::size_t maximum) {
    if (payloadRemaining_ == 0) {
        finishPayload();
        if (payloadRemaining_ == 0) {
            return {};
        }
    }
    const auto view = source_.readView(
        static_cast<std::size_t>(std::min<std::uint64_t>(maximum, payloadRemaining_)));
    payloadRemaining_ -= view.size();
    if (view.empty()) {
        payloadRemaining_ = 0;
    }
    return view;
}

void VocScanner::describeSound(VocBlockRecord& record) {
    record.soundUsable = record.sound.coding != VocCoding::Unknown && record.sound.rate > 0 &&
                         record.sound.channels > 0;
    if (!record.soundUsable) {
        warn(record.offset, VocWarningKind::UnknownCoding,
             std::string("the ") + typeName(record.type) + " block at " + at(record.offset) +
                 " has " +
                 (record.sound.coding == VocCoding::Unknown
                      ? "the unknown coding " + std::to_string(record.sound.codecValue)
                  : record.sound.rate == 0 ? std::string("the rate 0")
                                           : std::string("no channels")) +
                 ": passed over");
    }
    if (record.soundUsable && isPacked8(record.sound.coding) && !packedStreamSeen_) {
        packedStreamSeen_ = true;
        record.startsPackedStream = true;
    }
}

std::optional<VocBlockRecord> VocScanner::next() {
    if (ended_) {
        return std::nullopt;
    }
    // What the block before left unread is passed over; if the file ends there, it was cut.
    if (payloadRemaining_ > 0) {
        const std::uint64_t wanted = payloadRemaining_;
        const std::uint64_t skipped = source_.skip(wanted);
        payloadRemaining_ = 0;
        if (skipped < wanted) {
            if (!cutReported_) {
                warn(blockOffset_, VocWarningKind::FileCut,
                     "the file ends inside the " + std::string("block at ") + at(blockOffset_) +
                         ", " + std::to_string(wanted - skipped) + " bytes short");
            }
            ended_ = true;
            return std::nullopt;
        }
    }
    finishPayload();
    if (payloadRemaining_ > 0) {
        source_.skip(payloadRemaining_);
        payloadRemaining_ = 0;
    }

    VocBlockRecord record;
    record.offset = source_.position();
    blockOffset_ = record.offset;
    cutReported_ = false;
    std::array<std::uint8_t, 1> typeByte{};
    if (source_.read(typeByte) == 0) {
        if (source_.error() == 0) {
            warn(record.offset, VocWarningKind::MissingTerminator,
                 "the file ends at " + at(record.offset) + " without a Terminator block");
        }
        if (inLoop_) {
            warn(loopStartOffset_, VocWarningKind::LoopNotClosed,
                 "the loop that starts at " + at(loopStartOffset_) + " is not closed");
        }
        ended_ = true;
        return std::nullopt;
    }
    record.type = typeByte[0];
    if (record.type == static_cast<std::uint8_t>(VocBlockType::Terminator)) {
        if (inLoop_) {
            warn(loopStartOffset_, VocWarningKind::LoopNotClosed,
                 "the loop that starts at " + at(loopStartOffset_) + " is not closed");
        }
        ended_ = true;
        return record;
    }
    std::array<std::uint8_t, kLengthBytes> lengthBytes{};
    if (!readFixed(lengthBytes, record.offset)) {
        return std::nullopt;
    }
    record.length = formats::loadLe24(lengthBytes, 0);

    // Fixed-size blocks are read by their size, not by their length field.
    std::size_t fixedSize = 0;
    bool fixedBySize = true;
    switch (static_cast<VocBlockType>(record.type)) {
        case VocBlockType::SoundData:
            fixedSize = formats::kSoundDataFixedSize;
            fixedBySize = false;
            break;
        case VocBlockType::NewSoundData:
            fixedSize = formats::kNewSoundDataFixedSize;
            fixedBySize = false;
            break;
        case VocBlockType::Silence:
            fixedSize = formats::kSilenceBodySize;
            break;
        case VocBlockType::Marker:
            fixedSize = formats::kMarkerBodySize;
            break;
        case VocBlockType::RepeatStart:
            fixedSize = formats::kRepeatStartBodySize;
            break;
        case VocBlockType::RepeatEnd:
            fixedSize = 0;
            break;
        case VocBlockType::Extended:
            fixedSize = formats::kExtendedBodySize;
            break;
        default:
            fixedBySize = false;  // SoundContinue, Text, 10 to 255: all of it is payload
            break;
    }
    const std::uint64_t bodyExtent = fixedBySize ? fixedSize : record.length;
    const std::uint64_t end = record.offset + formats::kBlockHeaderSize + bodyExtent;
    const auto size = source_.size();
    if (size && end > *size) {
        warn(record.offset, VocWarningKind::LengthPastEnd,
             std::string("the ") + typeName(record.type) + " block at " + at(record.offset) +
                 " has the length " + std::to_string(record.length) + ", which runs " +
                 std::to_string(end - *size) + " bytes past the end of the file");
    }

    std::array<std::uint8_t, formats::kNewSoundDataFixedSize> fixed{};
    std::size_t fixedRead = fixedSize;
    if (!fixedBySize && record.length < fixedSize) {
        fixedRead = record.length;
        warn(record.offset, VocWarningKind::ShortBlock,
             std::string("the ") + typeName(record.type) + " block at " + at(record.offset) +
                 " is " + std::to_string(record.length) + " bytes long, too short for its fields");
    }
    if (!readFixed(std::span(fixed).first(fixedRead), record.offset)) {
        return std::nullopt;
    }
    const auto body = std::span<const std::uint8_t>(fixed).first(fixedSize);
    const std::uint64_t payload = fixedBySize ? 0 : record.length - fixedRead;
    record.payloadBytes = payload;
    payloadRemaining_ = payload;
    payloadEnd_ = source_.position() + payload;
    payloadCheckedForSox_ = true;

    switch (static_cast<VocBlockType>(record.type)) {
        case VocBlockType::SoundData: {
            const formats::SoundDataFixed sd = formats::decodeSoundDataFixed(body);
            record.timeConstant = sd.timeConstant;
            record.packMethod = sd.packMethod;
            record.sound.coding = codingOfPackMethod(sd.packMethod);
            record.sound.codecValue = sd.packMethod;
            record.sound.bits = 8;
            if (pendingExtended_) {
                // An Extended block gives the rate and channels of the SoundData block after it.
                const bool stereo = (pendingExtended_->mode & 1) != 0;
                record.sound.rate =
                    formats::decodeTimeConstant16(pendingExtended_->timeConstant, stereo);
                record.sound.channels = stereo ? 2 : 1;
                pendingExtended_.reset();
            } else {
                record.sound.rate = formats::soundDataRate(sd.timeConstant);
                record.sound.channels = 1;
            }
            describeSound(record);
            lastSound_ = record.sound;
            lastSoundUsable_ = record.soundUsable;
            break;
        }
        case VocBlockType::NewSoundData: {
            const formats::NewSoundDataFixed nsd = formats::decodeNewSoundDataFixed(body);
            record.sound.coding = codingOfCodec(nsd.codec);
            record.sound.codecValue = nsd.codec;
            record.sound.rate = nsd.sampleRate;
            record.sound.channels = nsd.channelCount;
            record.sound.bits = nsd.sampleBits;
            describeSound(record);
            lastSound_ = record.sound;
            lastSoundUsable_ = record.soundUsable;
            payloadCheckedForSox_ =
                !(record.soundUsable && record.sound.coding == VocCoding::Pcm16);
            break;
        }
        case VocBlockType::SoundContinue:
            if (!lastSound_) {
                warn(record.offset, VocWarningKind::ContinueBeforeSound,
                     "the SoundContinue block at " + at(record.offset) +
                         " comes before any sound block: passed over");
                record.soundUsable = false;
            } else {
                record.sound = *lastSound_;
                record.soundUsable = lastSoundUsable_;
            }
            break;
        case VocBlockType::Silence: {
            const formats::SilenceBody silence = formats::decodeSilenceBody(body);
            record.silenceLength = silence.silenceLength;
            record.timeConstant = silence.timeConstant;
            record.silenceRate = formats::soundDataRate(silence.timeConstant);
            break;
        }
        case VocBlockType::Marker:
            record.markerValue = formats::loadLe16(body, 0);
            break;
        case VocBlockType::Text: {
            const std::size_t kept =
                static_cast<std::size_t>(std::min<std::uint64_t>(payload, kVocTextKept));
            while (record.text.size() < kept) {
                const auto view = readPayload(kept - record.text.size());
                if (view.empty()) {
                    break;
                }
                record.text.append(view.begin(), view.end());
            }
            record.textCut = payload > kept;
            // The zero that ends a text is the block's, not the text's: a WAVE comment or a
            // listing that kept it would show a NUL the text never had.
            if (!record.textCut && !record.text.empty() && record.text.back() == '\0') {
                record.text.pop_back();
            }
            break;
        }
        case VocBlockType::RepeatStart:
            record.repeatCount = formats::loadLe16(body, 0);
            if (inLoop_) {
                record.loop = VocLoopRole::NestedStart;
                warn(record.offset, VocWarningKind::NestedLoop,
                     "the RepeatStart block at " + at(record.offset) +
                         " is inside the loop that starts at " + at(loopStartOffset_) +
                         ": passed over, loops do not nest");
            } else {
                record.loop = VocLoopRole::Start;
                inLoop_ = true;
                loopStartOffset_ = record.offset;
            }
            break;
        case VocBlockType::RepeatEnd:
            if (inLoop_) {
                record.loop = VocLoopRole::End;
                inLoop_ = false;
            } else {
                record.loop = VocLoopRole::UnmatchedEnd;
                warn(
                    record.offset, VocWarningKind::UnmatchedLoopEnd,
                    "the RepeatEnd block at " + at(record.offset) + " closes no loop: passed over");
            }
            break;
        case VocBlockType::Extended:
            pendingExtended_ = formats::decodeExtendedBody(body);
            record.timeConstant = pendingExtended_->timeConstant;
            record.packMethod = pendingExtended_->packMethod;
            record.mode = pendingExtended_->mode;
            break;
        case VocBlockType::Terminator:
            break;
        default:
            warn(record.offset, VocWarningKind::UnknownBlockType,
                 "the block at " + at(record.offset) + " has the unknown type " +
                     std::to_string(record.type) + ": passed over");
            break;
    }
    return record;
}

void VocScanner::beginLoop(std::size_t memoryLimit) {
    source_.startRecording(memoryLimit);
}

bool VocScanner::repeatLoop() {
    const std::uint64_t reached = source_.position();
    if (!source_.recordingComplete() || !source_.replay()) {
        return false;
    }
    replayedUntil_ = std::max(replayedUntil_, reached);
    inLoop_ = true;
    payloadRemaining_ = 0;
    payloadCheckedForSox_ = true;
    return true;
}

void VocScanner::endLoop() {
    source_.stopRecording();
}

}  // namespace sonconv
