#include "sonconv/write/voc_writer.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "formats/bytes.h"
#include "formats/voc.h"

namespace sonconv {

namespace {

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

bool VocOutput::put(std::span<const std::uint8_t> bytes) {
    if (!file_.write(bytes)) {
        error_ = file_.error();
        return false;
    }
    return true;
}

bool VocOutput::begin(const StreamFormat& format) {
    format_ = format;
    if (oldLayout_ && (format.rate < kLowestOldLayoutRate || format.rate > kHighestOldLayoutRate)) {
        error_ = file_.name() + ": the rate " + std::to_string(format.rate) +
                 " Hz has no time constant in the old VOC layout (3892 to 1000000 Hz)";
        return false;
    }
    const std::size_t frame = std::max<std::size_t>(format.frameSize(), 1);
    blockCapacity_ = kVocBlockBytes / frame * frame;
    block_.reserve(blockCapacity_);
    formats::VocFileHeader header = formats::vocHeaderFor(oldLayout_);
    header.signature = signature_;
    return put(formats::encodeVocFileHeader(header));
}

bool VocOutput::flushBlock() {
    if (block_.empty()) {
        return true;
    }
    const auto sampleBytes = static_cast<std::uint32_t>(block_.size());
    bool ok = true;
    if (oldLayout_) {
        if (format_.channels == 2) {
            const formats::ExtendedBody body{formats::encodeTimeConstant16(format_.rate, 2), 0, 1};
            ok = put(formats::encodeExtendedBlock(body));
        }
        const formats::SoundDataFixed fixed{formats::encodeTimeConstant8(format_.rate), 0};
        ok = ok && put(formats::encodeSoundDataHeader(sampleBytes, fixed));
    } else {
        const formats::NewSoundDataFixed fixed{
            format_.rate, static_cast<std::uint8_t>(bytesPerSample(format_.coding) * 8),
            static_cast<std::uint8_t>(format_.channels), codecOf(format_.coding)};
        ok = put(formats::encodeNewSoundDataHeader(sampleBytes, fixed));
    }
    ok = ok && put(block_);
    block_.clear();
    return ok;
}

bool VocOutput::write(std::span<const std::uint8_t> frames) {
    while (!frames.empty()) {
        const std::size_t room = blockCapacity_ - block_.size();
        const std::size_t take = std::min(room, frames.size());
        block_.insert(block_.end(), frames.begin(), frames.begin() + static_cast<long>(take));
        frames = frames.subspan(take);
        if (block_.size() == blockCapacity_ && !flushBlock()) {
            return false;
        }
    }
    return true;
}

bool VocOutput::event(const StreamEvent& event) {
    if (!flushBlock()) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    switch (event.kind) {
        case StreamEvent::Kind::Marker:
            bytes.resize(formats::kBlockHeaderSize + formats::kMarkerBodySize);
            formats::encodeBlockHeader(bytes, formats::VocBlockType::Marker,
                                       formats::kMarkerBodySize);
            formats::storeLe16(bytes, formats::kBlockHeaderSize, event.markerValue);
            break;
        case StreamEvent::Kind::Text: {
            // The text and exactly one zero after it, which readers of the block expect.
            std::string_view text = event.text;
            while (!text.empty() && text.back() == '\0') {
                text.remove_suffix(1);
            }
            text = text.substr(0, formats::kMaxBlockLength - 1);
            bytes.resize(formats::kBlockHeaderSize);
            formats::encodeBlockHeader(bytes, formats::VocBlockType::Text,
                                       static_cast<std::uint32_t>(text.size() + 1));
            bytes.insert(bytes.end(), text.begin(), text.end());
            bytes.push_back(0);
            break;
        }
        case StreamEvent::Kind::LoopStart:
            bytes.resize(formats::kBlockHeaderSize + formats::kRepeatStartBodySize);
            formats::encodeBlockHeader(bytes, formats::VocBlockType::RepeatStart,
                                       formats::kRepeatStartBodySize);
            formats::storeLe16(bytes, formats::kBlockHeaderSize, event.repeatCount);
            break;
        case StreamEvent::Kind::LoopEnd:
            bytes.resize(formats::kBlockHeaderSize);
            formats::encodeBlockHeader(bytes, formats::VocBlockType::RepeatEnd, 0);
            break;
    }
    return put(bytes);
}

bool VocOutput::finish() {
    const std::uint8_t terminator = static_cast<std::uint8_t>(formats::VocBlockType::Terminator);
    return flushBlock() && put(std::span(&terminator, 1));
}

}  // namespace sonconv
