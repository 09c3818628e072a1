/*
 * Converts between a SoundStructure and the WAVE chunks that hold it, in both directions. Encoding
 * appends a cue chunk, its label list, a comment list and a sampler chunk to one byte buffer,
 * leaving out those with nothing to say. Decoding is spread over calls: take stores what each
 * chunk holds, and finish joins cue points with their labels and checks positions against the
 * length of the sound. That join waits until the end, so labels may come before or after the cue
 * chunk. Anything dropped or altered on account of its position is recorded as a warning.
 */
#include "sonconv/metadata/metadata_wave.h"

#include <algorithm>
#include <limits>

namespace sonconv {

namespace {

using formats::FourCc;

std::string tagText(const FourCc& tag) {
    std::string text;
    for (const std::uint8_t byte : tag) {
        // Bytes outside printable ASCII become question marks, so the tag can be shown in a
        // message whatever the file holds.
        text.push_back(byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?');
    }
    return text;
}

std::vector<std::uint8_t> decimal(std::uint16_t value) {
    const std::string digits = std::to_string(value);
    return std::vector<std::uint8_t>(digits.begin(), digits.end());
}

void appendAll(MetadataWarnings& to, std::vector<std::string> from) {
    for (std::string& warning : from) {
        to.push_back({MetadataWarningKind::ChunkNote, {}, std::move(warning)});
    }
}

constexpr std::uint64_t kMaxWaveFrame = std::numeric_limits<std::uint32_t>::max();

}  // namespace

// Reads back the decimal label that encodeStructureChunks writes for a marker. The whole label
// must be digits: "007" gives 7, while "Verse 2", an empty label and "65536" give nothing. Five
// digits reach 99999 at most, so the 32-bit sum cannot overflow before the range check.
std::optional<std::uint16_t> markerNumberOf(std::span<const std::uint8_t> label) {
    constexpr std::size_t kMaxDigits = 5;
    if (label.empty() || label.size() > kMaxDigits) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const std::uint8_t byte : label) {
        if (byte < '0' || byte > '9') {
            return std::nullopt;
        }
        value = value * 10 + (byte - '0');
    }
    if (value > std::numeric_limits<std::uint16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

EncodedChunks encodeStructureChunks(const SoundStructure& structure, std::uint32_t rate,
                                    std::uint64_t totalFrames) {
    EncodedChunks result;
    std::vector<formats::CuePoint> points;
    std::vector<formats::ListItem> labels;
    for (const Marker& marker : structure.markers) {
        // A marker exactly at totalFrames is kept, as it stands at the end of the sound. The
        // second test keeps the cast to 32 bits below from cutting the position.
        if (marker.frame > totalFrames || marker.frame > kMaxWaveFrame) {
            result.warnings.push_back({MetadataWarningKind::MarkerPastEnd,
                                       {marker.value, marker.frame, totalFrames},
                                       {}});
            continue;
        }
        const auto frame = static_cast<std::uint32_t>(marker.frame);
        // Ids count the points kept, from 1 up without gaps, so a skipped marker uses none. The
        // marker's own value may repeat and so cannot serve as the id; it travels in the label
        // instead.
        const auto id = static_cast<std::uint32_t>(points.size() + 1);
        points.push_back(formats::CuePoint{.id = id, .position = frame, .sampleOffset = frame});
        labels.push_back(formats::encodeCueLabel({id, decimal(marker.value)}));
    }
    // Labels are pushed together with points, so this one test covers both chunks.
    if (!points.empty()) {
        const auto cue = formats::encodeCueChunk(points);
        result.bytes.insert(result.bytes.end(), cue.begin(), cue.end());
        const auto adtl = formats::encodeListChunk(formats::kAdtlTag, labels);
        result.bytes.insert(result.bytes.end(), adtl.begin(), adtl.end());
    }
    if (structure.hasText) {
        const formats::ListItem comment =
            formats::encodeTextEntry(formats::kIcmtTag, structure.text);
        const auto info = formats::encodeListChunk(formats::kInfoTag, {&comment, 1});
        result.bytes.insert(result.bytes.end(), info.begin(), info.end());
    }
    formats::SamplerChunk sampler;
    sampler.samplePeriod = formats::samplePeriodFor(rate);
    for (const Loop& loop : structure.loops) {
        // An empty loop must not get further: the inclusive end below is loop.end - 1, which would
        // fall before the start, or wrap at 0.
        if (loop.end > totalFrames || loop.end <= loop.start) {
            result.warnings.push_back(
                {MetadataWarningKind::LoopPastEnd, {loop.start, loop.end, totalFrames}, {}});
            continue;
        }
        // The chunk counts plays, not repeats, and 0 means without end. A repeatCount of 2 becomes
        // 3 plays; 65534, the highest finite count, becomes 65535. The sum is made in 32 bits.
        const std::uint32_t playCount =
            loop.repeatCount == kEndlessRepeat ? 0u : std::uint32_t{loop.repeatCount} + 1;
        // The sampler chunk's end is the last frame played: a loop [0, 100) is stored as 0 to 99.
        sampler.loops.push_back(formats::SampleLoop{.start = static_cast<std::uint32_t>(loop.start),
                                                    .end = static_cast<std::uint32_t>(loop.end - 1),
                                                    .playCount = playCount});
        if (sampler.loops.size() == formats::kMaxSampleLoops) {
            break;
        }
    }
    if (!sampler.loops.empty()) {
        const auto smpl = formats::encodeSamplerChunk(sampler);
        result.bytes.insert(result.bytes.end(), smpl.begin(), smpl.end());
    }
    return result;
}

bool WaveStructureReader::wants(const FourCc& tag) {
    return tag == formats::kCueTag || tag == formats::kListTag || tag == formats::kSmplTag;
}

bool WaveStructureReader::fits(const FourCc& tag, std::uint32_t size) {
    // A chunk of exactly the cap still fits. take has no size check of its own, so this belongs
    // before the contents are read.
    if (size <= formats::kMaxMetadataChunkSize) {
        return true;
    }
    warnings_.push_back(
        {MetadataWarningKind::ChunkTooLarge, {size, formats::kMaxMetadataChunkSize}, tagText(tag)});
    return false;
}

void WaveStructureReader::take(const FourCc& tag, std::span<const std::uint8_t> contents) {
    if (tag == formats::kCueTag) {
        takeCues(contents);
    } else if (tag == formats::kListTag) {
        takeList(contents);
    } else if (tag == formats::kSmplTag) {
        takeSampler(contents);
    }
}

void WaveStructureReader::takeCues(std::span<const std::uint8_t> contents) {
    if (cuesSeen_) {
        warnings_.push_back({MetadataWarningKind::SecondCueChunk, {}, {}});
        return;
    }
    // Set before decoding, so a first chunk that yields no points still counts as the first.
    cuesSeen_ = true;
    auto decoded = formats::decodeCueChunk(contents);
    appendAll(warnings_, std::move(decoded.warnings));
    cues_ = std::move(decoded.value);
}

void WaveStructureReader::takeList(std::span<const std::uint8_t> contents) {
    auto decoded = formats::decodeListChunk(contents);
    appendAll(warnings_, std::move(decoded.warnings));
    const formats::ListChunk& list = decoded.value;
    if (list.listType == formats::kAdtlTag) {
        for (const formats::ListEntry& entry : list.entries) {
            // The cap bounds what a file full of labels can make the reader store. It counts
            // across lists, since each adtl list adds to the same labels_, and only numeric labels
            // use it up.
            if (entry.tag != formats::kLablTag || labels_.size() == formats::kMaxCuePoints) {
                continue;
            }
            auto label = formats::decodeCueLabel(entry.contents);
            appendAll(warnings_, std::move(label.warnings));
            // A label that is no marker number is dropped without a warning; its cue point then
            // falls back on its id in finish.
            if (const auto number = markerNumberOf(label.value.text)) {
                labels_.push_back(LabelValue{label.value.cueId, *number});
            }
        }
    } else if (list.listType == formats::kInfoTag) {
        for (const formats::ListEntry& entry : list.entries) {
            if (entry.tag != formats::kIcmtTag) {
                continue;
            }
            if (textSeen_) {
                warnings_.push_back({MetadataWarningKind::SecondComment, {}, {}});
                continue;
            }
            // An empty comment counts too: it makes hasText true in finish, and a later comment is
            // reported as the second.
            textSeen_ = true;
            text_ = formats::zeroTerminatedText(entry.contents);
            if (text_.size() > kMaxTextSize) {
                warnings_.push_back(
                    {MetadataWarningKind::CommentCut, {text_.size(), kMaxTextSize}, {}});
                text_.resize(kMaxTextSize);
            }
        }
    }
}

void WaveStructureReader::takeSampler(std::span<const std::uint8_t> contents) {
    if (samplerSeen_) {
        warnings_.push_back({MetadataWarningKind::SecondSamplerChunk, {}, {}});
        return;
    }
    samplerSeen_ = true;
    auto decoded = formats::decodeSamplerChunk(contents);
    appendAll(warnings_, std::move(decoded.warnings));
    std::size_t others = 0;
    for (const formats::SampleLoop& loop : decoded.value.loops) {
        // The first forward loop is kept, wherever it stands. For a chunk with one loop of another
        // type followed by two forward ones, the second entry is kept and others becomes 2.
        if (!loop_ && loop.type == formats::kLoopForward) {
            loop_ = loop;
        } else {
            ++others;
        }
    }
    if (others > 0) {
        warnings_.push_back({others == 1 ? MetadataWarningKind::SamplerOtherLoop
                                         : MetadataWarningKind::SamplerOtherLoops,
                             {others},
                             {}});
    }
}

// Without totalFrames the length is unknown, and no position is held to be past the end.
SoundStructure WaveStructureReader::finish(std::optional<std::uint64_t> totalFrames) {
    SoundStructure structure;
    const auto pastTheEnd = [&](std::uint64_t frame) {
        return totalFrames && frame > *totalFrames;
    };

    for (const formats::CuePoint& point : cues_) {
        if (pastTheEnd(point.sampleOffset)) {
            warnings_.push_back({MetadataWarningKind::CuePointPastEnd,
                                 {point.id, point.sampleOffset, *totalFrames},
                                 {}});
            continue;
        }
        // Where several labels name the same cue id, the first one stored wins.
        const auto label = std::find_if(labels_.begin(), labels_.end(),
                                        [&](const LabelValue& l) { return l.cueId == point.id; });
        // Without a numeric label the cue id stands in as the value, reduced to its low 16 bits.
        const std::uint16_t value =
            label != labels_.end() ? label->value : static_cast<std::uint16_t>(point.id);
        structure.markers.push_back(Marker{point.sampleOffset, value});
    }
    // Cue points may be stored in any order. The stable sort leaves those at one frame in the
    // order of the chunk.
    std::stable_sort(structure.markers.begin(), structure.markers.end(),
                     [](const Marker& a, const Marker& b) { return a.frame < b.frame; });

    structure.hasText = textSeen_;
    structure.text = text_;

    if (loop_) {
        // Back from the inclusive end to an exclusive one, widened first so that the highest
        // 32-bit end does not wrap to 0.
        const std::uint64_t end = std::uint64_t{loop_->end} + 1;
        // Compares the inclusive end, so equal values pass as a loop of one frame: 5 to 5 becomes
        // [5, 6).
        if (loop_->end < loop_->start) {
            warnings_.push_back(
                {MetadataWarningKind::SamplerLoopBackward, {loop_->end, loop_->start}, {}});
        } else if (totalFrames && end > *totalFrames) {
            warnings_.push_back({MetadataWarningKind::SamplerLoopPastEnd,
                                 {loop_->start, loop_->end, *totalFrames},
                                 {}});
        } else {
            std::uint16_t repeatCount = kEndlessRepeat;
            // Plays turn back into repeats, one fewer: 3 plays give 2, and 0 plays stay endless. A
            // count of 65535 still fits as 65534. Anything above is held at 65534 with a warning,
            // because 65535 repeats would read as endless.
            if (loop_->playCount > kEndlessRepeat) {
                warnings_.push_back(
                    {MetadataWarningKind::SamplerLoopTooLong, {loop_->playCount}, {}});
                repeatCount = kEndlessRepeat - 1;
            } else if (loop_->playCount > 0) {
                repeatCount = static_cast<std::uint16_t>(loop_->playCount - 1);
            }
            structure.loops.push_back(Loop{loop_->start, end, repeatCount});
        }
    }
    return structure;
}

}  // namespace sonconv
