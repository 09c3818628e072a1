#include "sonriff/block_walker.h"

#include <array>
#include <span>

#include "formats/bytes.h"
#include "formats/voc.h"
#include "platform/text.h"
#include "sonriff/conversion.h"
#include "sonriff/corrupt_source.h"
#include "sonriff/messages.h"
#include "sonriff/silence.h"

namespace sonriff {

namespace {

using formats::VocBlockType;

// Bytes read after the type byte: the u24 length and the block's fixed part.
constexpr std::size_t kLengthBytes = 3;
constexpr std::size_t kSoundDataRead = kLengthBytes + formats::kSoundDataFixedSize;
constexpr std::size_t kSilenceRead = kLengthBytes + formats::kSilenceBodySize;
constexpr std::size_t kMarkerRead = kLengthBytes + formats::kMarkerBodySize;
constexpr std::size_t kRepeatStartRead = kLengthBytes + formats::kRepeatStartBodySize;
constexpr std::size_t kExtendedRead = kLengthBytes + formats::kExtendedBodySize;
constexpr std::size_t kNewSoundDataRead = kLengthBytes + formats::kNewSoundDataFixedSize;

// What the last sound block of the walk was, for the SoundContinue blocks that continue it.
struct ContinuedBlock {
    bool present = false;
    bool passedOver = false;
    int channels = 1;
    SampleWidth width = SampleWidth::Bits8;
};

struct Walk {
    Conversion& conversion;
    std::uint16_t soundBlockNumber = 0;
    ContinuedBlock last;
};

enum class Step {
    Next,       // go on with the next block
    EndOfWalk,  // a Terminator, or the end of the file where a block was expected
    EndOfPass,  // a RepeatEnd inside a loop body
    Failed,     // the data could not be appended: see the outcome
};

struct StepResult {
    Step step = Step::Next;
    Outcome outcome = Outcome::Done;
};

constexpr StepResult kNext{Step::Next, Outcome::Done};
constexpr StepResult kEndOfWalk{Step::EndOfWalk, Outcome::Done};

// One read of the whole fixed part: true when it arrived, false when the file ended first (a
// file may lack its Terminator). A failed read ends the program.
bool readFixed(Walk& walk, std::span<std::uint8_t> bytes) {
    Conversion& conversion = walk.conversion;
    const long got = conversion.platform.read(conversion.source, bytes);
    if (got < 0) {
        abandonCorruptSource(conversion);
    }
    return static_cast<std::size_t>(got) == bytes.size();
}

// Moves the source forward over bytes that are not used.
void passOver(Walk& walk, std::uint32_t count) {
    Conversion& conversion = walk.conversion;
    if (count != 0 && conversion.platform.skip(conversion.source, count) != 0) {
        abandonCorruptSource(conversion);
    }
}

void passOverSound(Walk& walk, std::uint32_t n) {
    printPassOverWarning(walk.conversion.platform);
    passOver(walk, n);
    walk.last = ContinuedBlock{true, true, 1, SampleWidth::Bits8};
}

StepResult convertSound(Walk& walk, std::uint32_t n, int channels, SampleWidth width,
                        bool newSoundData) {
    Conversion& conversion = walk.conversion;
    ConversionSettings& settings = conversion.settings;
    SoundFormat format;
    format.rates = RatePair{settings.sourceRate, settings.targetRate};
    format.sourceChannels = channels;
    format.targetChannels = settings.targetChannels;
    format.width = width;
    const ConversionPlan plan = planConversion(format);
    if (!conversionDefined(plan)) {
        passOverSound(walk, n);
        return kNext;
    }
    const Outcome outcome = convertSamples(conversion, plan, n);
    if (outcome != Outcome::Done) {
        return StepResult{Step::Failed, outcome};
    }
    platform::printConsole(conversion.platform, "Processing voice data block %d \r",
                           walk.soundBlockNumber);
    ++walk.soundBlockNumber;
    settings.sourceChannels = 1;
    if (newSoundData) {
        settings.newSoundDataSeen = 1;
    }
    walk.last = ContinuedBlock{true, false, channels, width};
    return kNext;
}

StepResult soundDataBlock(Walk& walk, std::span<const std::uint8_t> fixed, bool inLoop) {
    ConversionSettings& settings = walk.conversion.settings;
    const std::uint32_t length = formats::loadLe24(fixed, 0);
    if (length < formats::kSoundDataFixedSize) {
        abandonCorruptSource(walk.conversion);
    }
    const std::uint32_t n = length - formats::kSoundDataFixedSize;
    const formats::SoundDataFixed body = formats::decodeSoundDataFixed(fixed.subspan(kLengthBytes));
    // The first block that sets the rate decides it for every later SoundData block.
    if (settings.sourceRate == 0) {
        settings.sourceRate = inLoop ? formats::decodeTimeConstant8(body.timeConstant)
                                     : soundDataRate(body.timeConstant);
    }
    if (body.packMethod != 0) {
        passOverSound(walk, n);
        return kNext;
    }
    return convertSound(walk, n, settings.sourceChannels, SampleWidth::Bits8, false);
}

StepResult soundContinueBlock(Walk& walk, std::uint32_t n) {
    const ContinuedBlock last = walk.last;
    if (!last.present) {
        return convertSound(walk, n, walk.conversion.settings.sourceChannels, SampleWidth::Bits8,
                            false);
    }
    if (last.passedOver) {
        passOverSound(walk, n);
        return kNext;
    }
    return convertSound(walk, n, last.channels, last.width, false);
}

StepResult newSoundDataBlock(Walk& walk, std::span<const std::uint8_t> fixed) {
    ConversionSettings& settings = walk.conversion.settings;
    const std::uint32_t length = formats::loadLe24(fixed, 0);
    if (length < formats::kNewSoundDataFixedSize) {
        abandonCorruptSource(walk.conversion);
    }
    const std::uint32_t n = length - formats::kNewSoundDataFixedSize;
    const formats::NewSoundDataFixed body =
        formats::decodeNewSoundDataFixed(fixed.subspan(kLengthBytes));
    const bool pcm8 = body.codec == formats::kCodecPcm8;
    const bool pcm16 = body.codec == formats::kCodecPcm16;
    // PCM whose sample width contradicts its codec cannot be read either way.
    const bool widthMismatch = (pcm8 && body.sampleBits != 8) || (pcm16 && body.sampleBits != 16);
    if (body.sampleBits == 16 && !pcm8) {
        settings.sixteenBit = 1;
    }
    settings.sourceRate = body.sampleRate;
    if (body.channelCount == 2) {
        settings.sourceChannels = 2;
        settings.sourceRate /= 2;
        settings.targetRate /= 2;
    }
    if ((!pcm8 && !pcm16) || widthMismatch) {
        passOverSound(walk, n);
        return kNext;
    }
    return convertSound(walk, n, settings.sourceChannels,
                        pcm16 ? SampleWidth::Bits16 : SampleWidth::Bits8, true);
}

void extendedBlock(Walk& walk, std::span<const std::uint8_t> fixed) {
    ConversionSettings& settings = walk.conversion.settings;
    const formats::ExtendedBody body = formats::decodeExtendedBody(fixed.subspan(kLengthBytes));
    settings.sourceRate = formats::decodeCombinedRate16(body.timeConstant);
    if ((body.mode & 1u) != 0) {
        settings.sourceChannels = 2;
        settings.sourceRate /= 2;
    }
}

StepResult handleBlock(Walk& walk, bool inLoop);

// Plays the body of a loop that starts right after its RepeatStart block: once, or
// `repeatCount` + 1 times when loops are expanded. A loop without a fixed count (0xFFFF) is
// played once.
StepResult loop(Walk& walk, std::uint16_t repeatCount) {
    Conversion& conversion = walk.conversion;
    std::uint16_t passes = 1;
    if (conversion.settings.expandLoops == 1) {
        passes = static_cast<std::uint16_t>(repeatCount + 1);
        if (passes == 0) {
            passes = 1;
        }
    }
    const std::int64_t bodyStart = conversion.platform.tell(conversion.source);
    if (bodyStart < 0) {
        abandonCorruptSource(conversion);
    }
    for (std::uint32_t pass = 0; pass < passes; ++pass) {
        if (conversion.platform.seek(conversion.source, bodyStart) != 0) {
            abandonCorruptSource(conversion);
        }
        for (;;) {
            const StepResult result = handleBlock(walk, true);
            if (result.step == Step::EndOfPass) {
                break;
            }
            if (result.step != Step::Next) {
                return result;
            }
        }
    }
    return kNext;
}

// Reads one block and acts on it. Inside a loop body a RepeatStart is passed over (loops do
// not nest), a RepeatEnd ends the pass, silence is always written out, and a SoundData block
// that sets the rate takes its time constant's rate as it decodes.
StepResult handleBlock(Walk& walk, bool inLoop) {
    Conversion& conversion = walk.conversion;
    ConversionSettings& settings = conversion.settings;
    std::array<std::uint8_t, 1> typeByte{};
    if (!readFixed(walk, typeByte)) {
        return kEndOfWalk;
    }
    std::array<std::uint8_t, kNewSoundDataRead> buffer{};
    const auto fixedPart = [&](std::size_t bytes) {
        return std::span<std::uint8_t>(buffer.data(), bytes);
    };
    const auto type = static_cast<VocBlockType>(typeByte[0]);
    switch (type) {
        case VocBlockType::Terminator:
            return kEndOfWalk;
        case VocBlockType::SoundData:
            if (!readFixed(walk, fixedPart(kSoundDataRead))) {
                return kEndOfWalk;
            }
            return soundDataBlock(walk, fixedPart(kSoundDataRead), inLoop);
        case VocBlockType::SoundContinue:
            if (!readFixed(walk, fixedPart(kLengthBytes))) {
                return kEndOfWalk;
            }
            return soundContinueBlock(walk, formats::loadLe24(buffer, 0));
        case VocBlockType::Silence: {
            if (!readFixed(walk, fixedPart(kSilenceRead))) {
                return kEndOfWalk;
            }
            if (inLoop || settings.expandSilence == 1) {
                const formats::SilenceBody body =
                    formats::decodeSilenceBody(fixedPart(kSilenceRead).subspan(kLengthBytes));
                const Outcome outcome =
                    expandSilenceBlock(conversion, body.silenceLength, body.timeConstant);
                if (outcome != Outcome::Done) {
                    return StepResult{Step::Failed, outcome};
                }
            }
            return kNext;
        }
        case VocBlockType::Marker:
            return readFixed(walk, fixedPart(kMarkerRead)) ? kNext : kEndOfWalk;
        case VocBlockType::RepeatStart:
            if (inLoop) {
                break;
            }
            if (!readFixed(walk, fixedPart(kRepeatStartRead))) {
                return kEndOfWalk;
            }
            return loop(walk, formats::loadLe16(buffer, kLengthBytes));
        case VocBlockType::RepeatEnd:
            if (!readFixed(walk, fixedPart(kLengthBytes))) {
                return kEndOfWalk;
            }
            if (inLoop) {
                return StepResult{Step::EndOfPass, Outcome::Done};
            }
            passOver(walk, formats::loadLe24(buffer, 0));
            return kNext;
        case VocBlockType::Extended:
            if (!readFixed(walk, fixedPart(kExtendedRead))) {
                return kEndOfWalk;
            }
            extendedBlock(walk, fixedPart(kExtendedRead));
            return kNext;
        case VocBlockType::NewSoundData:
            // The target rate is reloaded before the block is read, so a halving made for an
            // earlier stereo block ends here.
            settings.targetRate = settings.requestedRate;
            if (!readFixed(walk, fixedPart(kNewSoundDataRead))) {
                return kEndOfWalk;
            }
            return newSoundDataBlock(walk, fixedPart(kNewSoundDataRead));
        case VocBlockType::Text:
        default:
            break;
    }
    // Text blocks, blocks of unknown types, and a RepeatStart inside a loop body: passed over
    // by their length.
    if (!readFixed(walk, fixedPart(kLengthBytes))) {
        return kEndOfWalk;
    }
    passOver(walk, formats::loadLe24(buffer, 0));
    return kNext;
}

}  // namespace

std::uint32_t soundDataRate(std::uint8_t timeConstant) {
    constexpr std::uint8_t kCode11025 = 166;
    constexpr std::uint8_t kCode22050 = 211;
    if (timeConstant == kCode11025) {
        return 11025;
    }
    if (timeConstant == kCode22050) {
        return 22050;
    }
    return formats::decodeTimeConstant8(timeConstant);
}

Outcome walkBlocks(Conversion& conversion) {
    conversion.settings.dataByteCount = 0;
    Walk walk{conversion, 0, ContinuedBlock{}};
    for (;;) {
        const StepResult result = handleBlock(walk, false);
        switch (result.step) {
            case Step::Next:
            case Step::EndOfPass:
                break;
            case Step::EndOfWalk:
                return Outcome::Done;
            case Step::Failed:
                return result.outcome;
        }
    }
}

}  // namespace sonriff
