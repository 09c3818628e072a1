#include "sonconv/read/voc_player.h"

#include <cstring>

#include "sonconv/convert/rate/resampler.h"
#include "sonconv/read/play_scan.h"

namespace sonconv {

namespace {

using formats::VocBlockType;

// Payload bytes taken at a time.
constexpr std::size_t kPieceSize = 256 * 1024;

std::string at(std::uint64_t offset) {
    return "the block at offset " + std::to_string(offset);
}

bool isAdpcm(VocCoding coding) {
    return coding == VocCoding::Adpcm4 || coding == VocCoding::Adpcm8To4 ||
           coding == VocCoding::Adpcm8To3 || coding == VocCoding::Adpcm8To2;
}

StreamEvent eventOf(StreamEvent::Kind kind) {
    StreamEvent event;
    event.kind = kind;
    return event;
}

}  // namespace

bool VocPlayer::deliver(RunContext& context, const StreamFormat& format,
                        std::span<const std::uint8_t> bytes, const std::string& where) {
    return carry_.feed(bytes, format.frameSize(), [&](std::span<const std::uint8_t> frames) {
        return context.pipeline.sound(format, frames, where);
    });
}

void VocPlayer::dropPartialFrame(RunContext& context) {
    if (const std::size_t dropped = carry_.drop(); dropped > 0) {
        context.warnings.warn({Message::VocPartialFrame,
                               carryOffset_,
                               {std::to_string(carryOffset_), std::to_string(dropped)}});
    }
}

std::span<std::uint8_t> VocPlayer::decodeSpace(std::size_t size) {
    // Grown, never cleared: a vector filled anew for every piece would be written twice.
    if (decoded_.size() < size) {
        decoded_.resize(size);
    }
    return std::span(decoded_).first(size);
}

bool VocPlayer::playPieces(RunContext& context, const VocSound& sound, const StreamFormat& format,
                           const std::string& where) {
    for (;;) {
        const auto piece = reader_.readPayload(kPieceSize);
        if (piece.empty()) {
            return true;
        }
        context.progress.update(reader_.position());
        std::span<const std::uint8_t> decoded = piece;
        if (sound.coding == VocCoding::Adpcm4) {
            // Decoded straight into the 16-bit little-endian bytes the pipeline takes.
            const std::size_t size = codecs::kAdpcm4BytesOut * piece.size();
            const std::span<std::uint8_t> out = decodeSpace(size);
            codecs::decodeAdpcm4Le(piece, sound.channels, adpcm4_, out);
            decoded = out;
        } else if (isAdpcm(sound.coding)) {
            const auto kind = *codecs::packedAdpcmKindFor(sound.codecValue);
            const std::span<std::uint8_t> out =
                decodeSpace(codecs::packedAdpcmSamplesPerByte(kind) * piece.size());
            decoded = out.first(
                codecs::decodePackedAdpcm8Into(kind, piece, sound.channels, adpcm8_, out));
        }
        if (!deliver(context, format, decoded, where)) {
            return false;
        }
    }
}

bool VocPlayer::playSound(RunContext& context, const VocBlockRecord& block, bool continues) {
    // A new sound starts on a frame of its own: what the one before left of a frame is
    // dropped, or every later byte would be shifted by it.
    if (!continues) {
        dropPartialFrame(context);
    }
    // A sound block sets the hardware up afresh and starts an 8-bit ADPCM stream with its own
    // reference byte; a SoundContinue block goes on with the state of the one before it.
    if (block.type != static_cast<std::uint8_t>(formats::VocBlockType::SoundContinue)) {
        adpcm8_ = {};
    }
    const VocSound& sound = block.sound;
    if (isAdpcm(sound.coding) && sound.channels > 2) {
        context.warnings.warn({Message::VocAdpcmChannels,
                               block.offset,
                               {std::to_string(block.offset), std::to_string(sound.channels)}});
        return true;
    }
    if (sound.rate < kMinRate || sound.rate > kMaxRate) {
        // No sound is made at such a rate: it is a damaged field, and taken as the output's
        // rate it would turn a second of silence into gigabytes.
        context.warnings.warn({Message::VocRateOutOfRange,
                               block.offset,
                               {std::to_string(block.offset), std::to_string(sound.rate)}});
        return true;
    }
    carryOffset_ = block.offset;
    return playPieces(context, sound, vocStreamFormat(sound), at(block.offset));
}

bool VocPlayer::repeatStart(RunContext& context, const VocBlockRecord& block) {
    inLoop_ = true;
    loopOffset_ = block.offset;
    const bool endless = block.repeatCount == kVocEndlessLoop;
    passesLeft_ = context.play.playLoops && !endless ? block.repeatCount : 0;
    loopWrittenOnce_ = passesLeft_ == 0;
    passPlayed_ = false;
    passMark_ = context.pipeline.outputMark();
    if (passesLeft_ > 0) {
        // The RepeatEnd block that closes the body is recorded with it.
        reader_.beginLoop(context.play.loopMemory + formats::kBlockHeaderSize);
        return true;
    }
    // The body is written once: the loop is kept as an event around it.
    StreamEvent event = eventOf(StreamEvent::Kind::LoopStart);
    event.repeatCount = block.repeatCount;
    return context.pipeline.event(std::move(event));
}

bool VocPlayer::repeatEnd(RunContext& context) {
    // A pass that wrote nothing (silences too short for a frame, empty sound blocks) writes
    // nothing however often it is played again.
    const std::uint64_t mark = context.pipeline.outputMark();
    if (!passPlayed_ || mark == passMark_) {
        passesLeft_ = 0;
    }
    passMark_ = mark;
    if (passesLeft_ > 0) {
        reader_.setEventsMatter(context.pipeline.takesMarkers(), context.pipeline.takesText());
        if (reader_.repeatLoop()) {
            --passesLeft_;
            return true;
        }
        context.warnings.warn({Message::VocLoopBodyTooLong,
                               loopOffset_,
                               {std::to_string(loopOffset_),
                                std::to_string(context.play.loopMemory / (1024 * 1024))}});
        passesLeft_ = 0;
    }
    reader_.endLoop();
    inLoop_ = false;
    return !loopWrittenOnce_ || context.pipeline.event(eventOf(StreamEvent::Kind::LoopEnd));
}

bool VocPlayer::playBlock(RunContext& context, const VocBlockRecord& block) {
    switch (static_cast<VocBlockType>(block.type)) {
        case VocBlockType::SoundData:
        case VocBlockType::NewSoundData:
        case VocBlockType::SoundContinue: {
            if (!block.soundUsable) {
                return true;
            }
            const bool continues =
                block.type == static_cast<std::uint8_t>(VocBlockType::SoundContinue) &&
                lastWasSound_;
            // Markers, text and loops between a sound block and its SoundContinue do not
            // break it.
            lastWasSound_ = true;
            passPlayed_ = true;
            return playSound(context, block, continues);
        }
        case VocBlockType::Silence:
            lastWasSound_ = false;
            if (context.play.keepSilence) {
                StreamEvent event = eventOf(StreamEvent::Kind::Silence);
                event.silenceLength = block.silenceLength;
                event.silenceTimeConstant = static_cast<std::uint8_t>(block.timeConstant);
                return context.pipeline.event(std::move(event));
            }
            if (!context.play.playSilence) {
                return true;
            }
            passPlayed_ = passPlayed_ || block.silenceLength > 0;
            return context.pipeline.silence(block.silenceLength, block.silenceRate);
        case VocBlockType::Marker: {
            StreamEvent event = eventOf(StreamEvent::Kind::Marker);
            event.markerValue = block.markerValue;
            return context.pipeline.event(std::move(event));
        }
        case VocBlockType::Text: {
            StreamEvent event = eventOf(StreamEvent::Kind::Text);
            event.text = block.text;
            return context.pipeline.event(std::move(event));
        }
        case VocBlockType::RepeatStart:
            return block.loop != VocLoopRole::Start || repeatStart(context, block);
        case VocBlockType::RepeatEnd:
            return block.loop != VocLoopRole::End || !inLoop_ || repeatEnd(context);
        default:
            return true;
    }
}

bool VocPlayer::play(RunContext& context) {
    while (const VocBlockRecord* block = reader_.next()) {
        context.progress.update(reader_.position());
        if (!playBlock(context, *block)) {
            return false;
        }
    }
    dropPartialFrame(context);
    if (reader_.readError() != 0) {
        return context.error.fail(Message::CannotRead, Subject::Input,
                                  {std::strerror(reader_.readError())});
    }
    return true;
}

}  // namespace sonconv
