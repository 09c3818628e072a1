#include "sonriff/block_walker.h"

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "common/message_printer.h"
#include "formats/voc.h"
#include "sonriff/conversion.h"
#include "sonriff/messages.h"
#include "sonriff/silence.h"

namespace sonriff {

namespace {

using formats::VocBlockType;

// Bytes read after the type byte: the u24 length and the block's fixed part.
constexpr std::size_t kLengthBytes = formats::kBlockLengthSize;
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
    Failed,     // the walk cannot go on: see the outcome
};

struct StepResult {
    Step step = Step::Next;
    Outcome outcome = Outcome::Done;
};

constexpr StepResult kNext{Step::Next, Outcome::Done};
constexpr StepResult kEndOfWalk{Step::EndOfWalk, Outcome::Done};
constexpr StepResult kEndOfPass{Step::EndOfPass, Outcome::Done};
constexpr StepResult kCorrupt{Step::Failed, Outcome::CorruptSource};

StepResult stepFor(Outcome outcome) {
    return outcome == Outcome::Done ? kNext : StepResult{Step::Failed, outcome};
}

// The length and the fixed part of a block, the bytes after its type byte.
template <std::size_t Size>
struct FixedPart {
    std::array<std::uint8_t, Size> bytes{};

    std::uint32_t length() const {
        return formats::decodeBlockLength(std::span(bytes).template first<kLengthBytes>());
    }
    std::span<const std::uint8_t> body() const { return std::span(bytes).subspan(kLengthBytes); }
};

// One read of `bytes` in a single request: nothing when all of them arrived; the end of the
// walk when the file ended first (a file may lack its Terminator); a corrupt source when the
// read failed.
std::optional<StepResult> readFixed(Walk& walk, std::span<std::uint8_t> bytes) {
    Conversion& conversion = walk.conversion;
    const long got = conversion.platform.read(conversion.source.handle(), bytes);
    if (got < 0) {
        return kCorrupt;
    }
    if (static_cast<std::size_t>(got) != bytes.size()) {
        return kEndOfWalk;
    }
    return std::nullopt;
}

// Moves the source forward over bytes that are not used: false when the move failed.
bool passOver(Walk& walk, std::uint32_t count) {
    Conversion& conversion = walk.conversion;
    return count == 0 || conversion.platform.skip(conversion.source.handle(), count) == 0;
}

StepResult passOverSound(Walk& walk, std::uint32_t n) {
    printMessage(walk.conversion.platform, Message::PassOverWarning);
    if (!passOver(walk, n)) {
        return kCorrupt;
    }
    walk.last = ContinuedBlock{true, true, 1, SampleWidth::Bits8};
    return kNext;
}

StepResult convertSound(Walk& walk, std::uint32_t n, int channels, SampleWidth width,
                        bool newSoundData) {
    Conversion& conversion = walk.conversion;
    FileState& file = conversion.file;
    SoundFormat format;
    format.rates = RatePair{file.sourceRate, file.targetRate};
    format.sourceChannels = channels;
    format.targetChannels = conversion.request.targetChannels;
    format.width = width;
    const ConversionPlan plan = planConversion(format);
    if (!conversionDefined(plan)) {
        return passOverSound(walk, n);
    }
    const Outcome outcome = convertSamples(conversion, plan, n);
    if (outcome != Outcome::Done) {
        return stepFor(outcome);
    }
    common::printConsoleMessage(conversion.platform, messageTable(), Message::Progress,
                                {walk.soundBlockNumber});
    ++walk.soundBlockNumber;
    file.sourceChannels = 1;
    if (newSoundData) {
        file.newSoundDataSeen = true;
    }
    walk.last = ContinuedBlock{true, false, channels, width};
    return kNext;
}

StepResult soundDataBlock(Walk& walk, bool inLoop) {
    FixedPart<kSoundDataRead> fixed;
    if (const auto end = readFixed(walk, fixed.bytes)) {
        return *end;
    }
    if (fixed.length() < formats::kSoundDataFixedSize) {
        return kCorrupt;
    }
    const std::uint32_t n =
        static_cast<std::uint32_t>(fixed.length() - formats::kSoundDataFixedSize);
    const formats::SoundDataFixed body = formats::decodeSoundDataFixed(fixed.body());
    FileState& file = walk.conversion.file;
    // The first block that sets the rate decides it for every later SoundData block. Inside a
    // loop body the time constant's rate is taken as it decodes.
    if (file.sourceRate == 0) {
        file.sourceRate = inLoop ? formats::decodeTimeConstant8(body.timeConstant)
                                 : formats::soundDataRate(body.timeConstant);
    }
    if (body.packMethod != 0) {
        return passOverSound(walk, n);
    }
    return convertSound(walk, n, file.sourceChannels, SampleWidth::Bits8, false);
}

StepResult soundContinueBlock(Walk& walk) {
    FixedPart<kLengthBytes> fixed;
    if (const auto end = readFixed(walk, fixed.bytes)) {
        return *end;
    }
    const std::uint32_t n = fixed.length();
    const ContinuedBlock last = walk.last;
    if (!last.present) {
        return convertSound(walk, n, walk.conversion.file.sourceChannels, SampleWidth::Bits8,
                            false);
    }
    if (last.passedOver) {
        return passOverSound(walk, n);
    }
    return convertSound(walk, n, last.channels, last.width, false);
}

// Inside a loop body silence is always written out.
StepResult silenceBlock(Walk& walk, bool inLoop) {
    FixedPart<kSilenceRead> fixed;
    if (const auto end = readFixed(walk, fixed.bytes)) {
        return *end;
    }
    if (!inLoop && !walk.conversion.request.expandSilence) {
        return kNext;
    }
    const formats::SilenceBody body = formats::decodeSilenceBody(fixed.body());
    return stepFor(expandSilenceBlock(walk.conversion, body.silenceLength, body.timeConstant));
}

StepResult markerBlock(Walk& walk) {
    FixedPart<kMarkerRead> fixed;
    if (const auto end = readFixed(walk, fixed.bytes)) {
        return *end;
    }
    return kNext;
}

StepResult loop(Walk& walk, std::uint16_t repeatCount);

StepResult repeatStartBlock(Walk& walk) {
    FixedPart<kRepeatStartRead> fixed;
    if (const auto end = readFixed(walk, fixed.bytes)) {
        return *end;
    }
    return loop(walk, formats::decodeRepeatStartBody(fixed.body()).repeatCount);
}

// Inside a loop body a RepeatEnd ends the pass; outside one it is passed over by its length.
StepResult repeatEndBlock(Walk& walk, bool inLoop) {
    FixedPart<kLengthBytes> fixed;
    if (const auto end = readFixed(walk, fixed.bytes)) {
        return *end;
    }
    if (inLoop) {
        return kEndOfPass;
    }
    return passOver(walk, fixed.length()) ? kNext : kCorrupt;
}

StepResult extendedBlock(Walk& walk) {
    FixedPart<kExtendedRead> fixed;
    if (const auto end = readFixed(walk, fixed.bytes)) {
        return *end;
    }
    FileState& file = walk.conversion.file;
    const formats::ExtendedBody body = formats::decodeExtendedBody(fixed.body());
    file.sourceRate = formats::decodeCombinedRate16(body.timeConstant);
    if ((body.mode & 1u) != 0) {
        file.sourceChannels = 2;
        file.sourceRate /= 2;
    }
    return kNext;
}

StepResult newSoundDataBlock(Walk& walk) {
    FileState& file = walk.conversion.file;
    // The target rate is reloaded before the block is read, so a halving made for an earlier
    // stereo block ends here.
    file.targetRate = walk.conversion.request.requestedRate;
    FixedPart<kNewSoundDataRead> fixed;
    if (const auto end = readFixed(walk, fixed.bytes)) {
        return *end;
    }
    if (fixed.length() < formats::kNewSoundDataFixedSize) {
        return kCorrupt;
    }
    const std::uint32_t n =
        static_cast<std::uint32_t>(fixed.length() - formats::kNewSoundDataFixedSize);
    const formats::NewSoundDataFixed body = formats::decodeNewSoundDataFixed(fixed.body());
    const bool pcm8 = body.codec == formats::kCodecPcm8;
    const bool pcm16 = body.codec == formats::kCodecPcm16;
    // PCM whose sample width contradicts its codec cannot be read either way.
    const bool widthMismatch = (pcm8 && body.sampleBits != 8) || (pcm16 && body.sampleBits != 16);
    if (body.sampleBits == 16 && !pcm8) {
        file.sixteenBit = true;
    }
    file.sourceRate = body.sampleRate;
    if (body.channelCount == 2) {
        file.sourceChannels = 2;
        file.sourceRate /= 2;
        file.targetRate /= 2;
    }
    if ((!pcm8 && !pcm16) || widthMismatch) {
        return passOverSound(walk, n);
    }
    return convertSound(walk, n, file.sourceChannels,
                        pcm16 ? SampleWidth::Bits16 : SampleWidth::Bits8, true);
}

// Text blocks, blocks of unknown types, and a RepeatStart inside a loop body (loops do not
// nest): passed over by their length.
StepResult passOverBlock(Walk& walk) {
    FixedPart<kLengthBytes> fixed;
    if (const auto end = readFixed(walk, fixed.bytes)) {
        return *end;
    }
    return passOver(walk, fixed.length()) ? kNext : kCorrupt;
}

// Reads one block's type byte into `type`: nothing when it was read, else how the walk ends.
std::optional<StepResult> readType(Walk& walk, std::uint8_t& type) {
    std::array<std::uint8_t, 1> typeByte{};
    if (const auto end = readFixed(walk, typeByte)) {
        return *end;
    }
    type = typeByte[0];
    return std::nullopt;
}

// Hands the block whose type byte was just read to the handler of its type.
StepResult handleBlockOfType(Walk& walk, std::uint8_t type, bool inLoop) {
    switch (static_cast<VocBlockType>(type)) {
        case VocBlockType::Terminator:
            return kEndOfWalk;
        case VocBlockType::SoundData:
            return soundDataBlock(walk, inLoop);
        case VocBlockType::SoundContinue:
            return soundContinueBlock(walk);
        case VocBlockType::Silence:
            return silenceBlock(walk, inLoop);
        case VocBlockType::Marker:
            return markerBlock(walk);
        case VocBlockType::RepeatStart:
            return inLoop ? passOverBlock(walk) : repeatStartBlock(walk);
        case VocBlockType::RepeatEnd:
            return repeatEndBlock(walk, inLoop);
        case VocBlockType::Extended:
            return extendedBlock(walk);
        case VocBlockType::NewSoundData:
            return newSoundDataBlock(walk);
        case VocBlockType::Text:
        default:
            return passOverBlock(walk);
    }
}

// Reads one block's type and hands the block to the handler of its type.
StepResult handleBlock(Walk& walk, bool inLoop) {
    std::uint8_t type = 0;
    if (const auto end = readType(walk, type)) {
        return *end;
    }
    return handleBlockOfType(walk, type, inLoop);
}

// Whether a block of `type` inside a loop body is only read and passed over: it writes,
// prints and changes nothing (Marker, Text, a nested RepeatStart, and unknown types).
bool passedOverInLoop(std::uint8_t type) {
    switch (static_cast<VocBlockType>(type)) {
        case VocBlockType::Terminator:
        case VocBlockType::SoundData:
        case VocBlockType::SoundContinue:
        case VocBlockType::Silence:
        case VocBlockType::RepeatEnd:
        case VocBlockType::Extended:
        case VocBlockType::NewSoundData:
            return false;
        default:
            return true;
    }
}

// Where the blocks of a loop body that do something stand, so that a pass after the first
// visits them alone: a body of thousands of markers or unknown blocks around one short sound
// costs each pass the sound, not the walk. The table is bounded; a body with more such
// blocks is walked again on every pass, as without it.
constexpr std::size_t kBodyTableSize = 4096;

struct BodyBlock {
    std::int64_t offset = 0;
    /// Whether the block begins where the one before it in the table (or the body) ended.
    bool follows = true;
};

struct BodyTable {
    std::vector<BodyBlock> blocks;
    bool usable = true;
};

// The first pass over a loop body: walks it block by block and notes in `table` where the
// blocks that do something begin.
StepResult recordingPass(Walk& walk, BodyTable& table) {
    Conversion& conversion = walk.conversion;
    bool follows = true;
    for (;;) {
        const std::int64_t start = conversion.platform.tell(conversion.source.handle());
        std::uint8_t type = 0;
        if (const auto end = readType(walk, type)) {
            return *end;
        }
        if (passedOverInLoop(type)) {
            follows = false;
        } else if (start < 0 || table.blocks.size() == kBodyTableSize) {
            table.usable = false;
        } else if (table.usable) {
            table.blocks.push_back(BodyBlock{start, follows});
            follows = true;
        }
        const StepResult result = handleBlockOfType(walk, type, true);
        if (result.step != Step::Next) {
            return result;
        }
    }
}

// A later pass over a body whose table is usable: the noted blocks alone, in order.
StepResult replayedPass(Walk& walk, const BodyTable& table) {
    Conversion& conversion = walk.conversion;
    for (const BodyBlock& block : table.blocks) {
        if (!block.follows &&
            conversion.platform.seek(conversion.source.handle(), block.offset) != 0) {
            return kCorrupt;
        }
        const StepResult result = handleBlock(walk, true);
        if (result.step != Step::Next) {
            return result;
        }
    }
    return kEndOfPass;
}

// A later pass over a body whose table is not usable: walked again block by block.
StepResult walkedPass(Walk& walk) {
    for (;;) {
        const StepResult result = handleBlock(walk, true);
        if (result.step != Step::Next) {
            return result;
        }
    }
}

// Plays the body of a loop that starts right after its RepeatStart block: once, or
// `repeatCount` + 1 times when loops are expanded. A loop without a fixed count (0xFFFF) is
// played once. A pass that appends no byte of WAVE data ends the loop: every later pass would
// read the same blocks and append nothing either, and a file of empty loops would otherwise
// cost 65,535 passes each. The sound blocks those passes would have counted are still counted,
// so the progress lines after the loop show the numbers they always did.
StepResult loop(Walk& walk, std::uint16_t repeatCount) {
    Conversion& conversion = walk.conversion;
    std::uint16_t passes = 1;
    if (conversion.request.expandLoops) {
        passes = static_cast<std::uint16_t>(repeatCount + 1);
        if (passes == 0) {
            passes = 1;
        }
    }
    const std::int64_t bodyStart = conversion.platform.tell(conversion.source.handle());
    if (bodyStart < 0) {
        return kCorrupt;
    }
    BodyTable table;
    for (std::uint32_t pass = 0; pass < passes; ++pass) {
        if (conversion.platform.seek(conversion.source.handle(), bodyStart) != 0) {
            return kCorrupt;
        }
        const std::uint32_t dataBefore = conversion.file.dataByteCount;
        const std::uint16_t blocksBefore = walk.soundBlockNumber;
        const StepResult result = pass == 0      ? recordingPass(walk, table)
                                  : table.usable ? replayedPass(walk, table)
                                                 : walkedPass(walk);
        if (result.step != Step::EndOfPass) {
            return result;
        }
        if (conversion.file.dataByteCount == dataBefore) {
            const std::uint32_t blocksPerPass =
                static_cast<std::uint16_t>(walk.soundBlockNumber - blocksBefore);
            const std::uint32_t passesLeft = passes - pass - 1;
            walk.soundBlockNumber =
                static_cast<std::uint16_t>(walk.soundBlockNumber + blocksPerPass * passesLeft);
            break;
        }
    }
    return kNext;
}

}  // namespace

Outcome walkBlocks(Conversion& conversion) {
    conversion.file.dataByteCount = 0;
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
