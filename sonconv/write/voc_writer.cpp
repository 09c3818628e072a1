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
    if (oldLayout_ && !formats::oldLayoutHoldsRate(format.rate)) {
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
    const formats::NewSoundDataFixed fixed{
        format_.rate, static_cast<std::uint8_t>(bytesPerSample(format_.coding) * 8),
        static_cast<std::uint8_t>(format_.channels), codecOf(format_.coding)};
    const formats::SoundBlockHeaders headers = formats::encodeSoundBlockHeaders(
        oldLayout_ ? formats::VocLayout::Old : formats::VocLayout::New,
        formats::nearestTimeConstants(format_.rate, format_.channels), fixed, sampleBytes);
    const bool ok = put(headers.view()) && put(block_);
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
    switch (event.kind) {
        case StreamEvent::Kind::Marker:
            return put(formats::encodeMarkerBlock(event.markerValue));
        case StreamEvent::Kind::Text: {
            // The text and exactly one zero after it, which readers of the block expect.
            std::string_view text = event.text;
            while (!text.empty() && text.back() == '\0') {
                text.remove_suffix(1);
            }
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
    }
    return true;
}

bool VocOutput::finish() {
    return flushBlock() && put(std::span(&formats::kTerminatorByte, 1));
}

}  // namespace sonconv
