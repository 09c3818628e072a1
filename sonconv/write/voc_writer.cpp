/*
 * Builds a VOC file from frames and events. Sample bytes gather in one block buffer, and when it
 * fills or a sound ends, flushBlock writes a header and then the bytes. Frames are copied in as
 * they are, unless an ADPCM kind is set: then they are encoded to symbols, packed to bytes and
 * sent through the same buffer. An event or the end of the file first closes the current sound, so
 * blocks keep the order of the stream. begin must come first, since it allocates the buffer and
 * sets its capacity.
 */
#include "sonconv/write/voc_writer.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "formats/bytes.h"
#include "formats/voc.h"

namespace sonconv {

namespace {

// Codings outside the three named cases get the 16-bit PCM codec, while flushBlock takes the bit
// width from bytesPerSample, so the two agree only for Signed16.
std::uint16_t codecOf(SampleCoding coding) {
    switch (coding) {
        case SampleCoding::Unsigned8:
            return formats::kCodecPcm8;
        case SampleCoding::Alaw:
            return formats::kCodecAlaw;
        case SampleCoding::Mulaw:
            return formats::kCodecMulaw;
        default:
            return formats::kCodecPcm16;
    }
}

}  // namespace

bool VocWriter::put(std::span<const std::uint8_t> bytes) {
    if (!file_.write(bytes)) {
        fault_ = file_.fault();
        return false;
    }
    return true;
}

bool VocWriter::begin(const StreamFormat& format) {
    format_ = format;
    // Checked before anything is written, so a refused rate leaves no header behind.
    if (oldLayout_ && !formats::oldLayoutHoldsRate(format.rate)) {
        fault_ = {WriteFaultKind::RateNotInOldLayout, 0, format.rate};
        return false;
    }
    // Capacity is cut to whole frames so that no frame straddles two blocks: 10 bytes of room with
    // 4-byte frames would give 8. ADPCM output is a run of packed bytes, hence a unit of 1, and
    // the lower bound of 1 keeps the division defined.
    const std::size_t frame = adpcmKind_ ? 1 : std::max<std::size_t>(format.frameSize(), 1);
    blockCapacity_ = kVocBlockBytes / frame * frame;
    packer_ = {adpcmKind_.value_or(codecs::PackedAdpcmKind::Bits4)};
    if (!block_) {
        block_ = std::make_unique_for_overwrite<std::uint8_t[]>(kVocBlockBytes);
    }
    blockFill_ = 0;
    formats::VocFileHeader header = formats::vocHeaderFor(oldLayout_);
    header.signature = signature_;
    return put(formats::encodeVocFileHeader(header));
}

// The header of a block of an 8-bit ADPCM sound: the first is a sound block of its coding
// (its bits field in the new layout holds the bits of a code: 4, 3 for the 2.6-bit coding, or
// 2), the others SoundContinue blocks.
bool VocWriter::putAdpcmHeader(std::uint32_t sampleBytes) {
    const auto kind = static_cast<std::uint8_t>(*adpcmKind_);
    if (soundBlockOut_) {
        std::array<std::uint8_t, formats::kBlockHeaderSize> head{};
        formats::encodeBlockHeader(head, formats::VocBlockType::SoundContinue, sampleBytes);
        return put(head);
    }
    soundBlockOut_ = true;
    if (oldLayout_) {
        const formats::SoundDataFixed fixed{
            formats::nearestTimeConstants(format_.rate, 1).soundData, kind};
        return put(formats::encodeSoundDataHeader(sampleBytes, fixed));
    }
    // The bits field is 5 minus the kind, so kinds 1, 2 and 3 give 4, 3 and 2.
    const formats::NewSoundDataFixed fixed{format_.rate, static_cast<std::uint8_t>(5 - kind), 1,
                                           kind};
    return put(formats::encodeNewSoundDataHeader(sampleBytes, fixed));
}

bool VocWriter::flushBlock() {
    // No header goes out for an empty buffer, so closing a sound twice in a row adds no empty
    // block.
    if (blockFill_ == 0) {
        return true;
    }
    const auto sampleBytes = static_cast<std::uint32_t>(blockFill_);
    bool ok = true;
    if (adpcmKind_) {
        ok = putAdpcmHeader(sampleBytes);
    } else {
        const formats::NewSoundDataFixed fixed{
            format_.rate, static_cast<std::uint8_t>(bytesPerSample(format_.coding) * 8),
            static_cast<std::uint8_t>(format_.channels), codecOf(format_.coding)};
        const formats::SoundBlockHeaders headers = formats::encodeSoundBlockHeaders(
            oldLayout_ ? formats::VocLayout::Old : formats::VocLayout::New,
            formats::nearestTimeConstants(format_.rate, format_.channels), fixed, sampleBytes);
        ok = put(headers.view());
    }
    ok = ok && put(std::span(block_.get(), blockFill_));
    // Emptied even after a failure, which keeps the fill index inside the buffer.
    blockFill_ = 0;
    return ok;
}

bool VocWriter::takeSymbols() {
    for (const std::uint8_t symbol : symbols_) {
        // The first symbol of a sound is its reference and goes out as a whole byte; the later
        // ones are codes that pass through the packer.
        if (!referenceOut_) {
            referenceOut_ = true;
            if (!putSampleByte(symbol)) {
                return false;
            }
            continue;
        }
        packed_.clear();
        codecs::packPackedAdpcmCode(packer_, symbol, packed_);
        for (const std::uint8_t byte : packed_) {
            if (!putSampleByte(byte)) {
                return false;
            }
        }
    }
    symbols_.clear();
    return true;
}

// Flushes as soon as the block is full, so there is room for a byte on each entry.
bool VocWriter::putSampleByte(std::uint8_t byte) {
    block_[blockFill_++] = byte;
    return blockFill_ < blockCapacity_ || flushBlock();
}

bool VocWriter::writeAdpcm(std::span<const std::uint8_t> frames) {
    // Mono 16-bit frames, on the encoder's scale: the 8-bit scale in units of 1/256.
    samples_.clear();
    for (std::size_t at = 0; at + 1 < frames.size(); at += 2) {
        // Adding 32768 moves signed samples to an unsigned range: -32768 becomes 0, 0 becomes
        // 32768 (128 * 256) and 32767 becomes 65535.
        samples_.push_back(static_cast<std::int16_t>(formats::loadLe16(frames, at)) +
                           std::int32_t{32768});
    }
    if (!encoder_) {
        encoder_.emplace(*adpcmKind_);
    }
    encoder_->push(samples_, symbols_);
    soundSamples_ += samples_.size();
    return takeSymbols();
}

// Closes the current sound: the ADPCM encoder is finished with the padding its sample count calls
// for, and the last, perhaps partial, block goes out. Samples that follow open a new sound.
bool VocWriter::endSound() {
    if (adpcmKind_ && encoder_ && soundSamples_ > 0) {
        encoder_->finish(codecs::packedAdpcmPadding(*adpcmKind_, soundSamples_), symbols_);
        if (!takeSymbols()) {
            return false;
        }
    }
    // Must precede the resets below: putAdpcmHeader still needs soundBlockOut_ to choose between a
    // first block and a continuation.
    const bool ok = flushBlock();
    soundSamples_ = 0;
    referenceOut_ = false;
    soundBlockOut_ = false;
    packer_ = {packer_.kind};
    return ok;
}

bool VocWriter::write(std::span<const std::uint8_t> frames) {
    if (adpcmKind_) {
        return writeAdpcm(frames);
    }
    while (!frames.empty()) {
        // Never 0, since a full block is flushed at once. With a capacity of 8 and 6 bytes filled,
        // 5 new bytes go in as 2, a flush, then 3.
        const std::size_t take = std::min(blockCapacity_ - blockFill_, frames.size());
        std::copy_n(frames.begin(), take, block_.get() + blockFill_);
        frames = frames.subspan(take);
        if (!commitRoom(take)) {
            return false;
        }
    }
    return true;
}

std::span<std::uint8_t> VocWriter::room(std::size_t frameBytes) {
    // A full block has gone out already, and a block holds whole frames: the room does too.
    static_cast<void>(frameBytes);
    return {block_.get() + blockFill_, blockCapacity_ - blockFill_};
}

// The count is added as it is, so it must not exceed the span that room returned.
bool VocWriter::commitRoom(std::size_t bytes) {
    blockFill_ += bytes;
    return blockFill_ < blockCapacity_ || flushBlock();
}

bool VocWriter::event(const StreamEvent& event) {
    // Samples still buffered belong before the event, so they are written out first.
    if (!endSound()) {
        return false;
    }
    switch (event.kind) {
        case StreamEvent::Kind::Marker:
            return put(formats::encodeMarkerBlock(event.markerValue));
        case StreamEvent::Kind::Text: {
            // The text and exactly one zero after it, which readers of the block expect.
            std::string_view text = event.text;
            while (!text.empty() && text.back() == '\0') {
                text.remove_suffix(1);
            }
            // Leaves one byte of the largest block length for the closing zero. An empty text
            // still gives a block of one byte.
            text = text.substr(0, formats::kMaxBlockLength - 1);
            const auto header =
                formats::encodeTextBlockHeader(static_cast<std::uint32_t>(text.size() + 1));
            std::vector<std::uint8_t> bytes(header.begin(), header.end());
            bytes.insert(bytes.end(), text.begin(), text.end());
            bytes.push_back(0);
            return put(bytes);
        }
        case StreamEvent::Kind::LoopStart:
            return put(formats::encodeRepeatStartBlock(event.repeatCount));
        case StreamEvent::Kind::LoopEnd:
            return put(formats::encodeRepeatEndBlock());
        case StreamEvent::Kind::Silence:
            return put(
                formats::encodeSilenceBlock({event.silenceLength, event.silenceTimeConstant}));
    }
    return true;
}

bool VocWriter::finish() {
    // The terminator is written only if the last sound went out whole.
    return endSound() && put(std::span(&formats::kTerminatorByte, 1));
}

}  // namespace sonconv
