/*
 * Turns a stream of sound pieces, silences and events into frames of one fixed output format and
 * hands them to a FrameWriter. The first sound fixes that format, or the first silence if finish()
 * finds no sound; until then silences and events wait and are replayed in order. Sound goes
 * through the rate stage when its rate differs or dither applies, otherwise through a sample
 * converter. `frames_` counts the output frames and places events and the duration limit. A
 * failure stays in `error_` and stops later calls, and finish() must come last because it drains
 * the stage and ends the writer.
 */
#include "sonconv/convert/pipeline.h"

#include <algorithm>

#include "formats/voc.h"
#include "sonconv/report/messages.h"

namespace sonconv {

namespace {

// Silences and events kept before the first sound; a file of nothing but millions of tiny
// silence blocks then still runs in constant memory, the rest of them adding to the last.
constexpr std::size_t kMaximumWaiting = 16384;
// Bounds the total text of the events in `waiting_`; an event that would pass it is dropped with
// one warning.
constexpr std::size_t kMaximumWaitingText = 1024 * 1024;
// Input bytes converted at a time.
constexpr std::size_t kConvertBytes = 128 * 1024;
// Frames of silence made at a time.
constexpr std::uint64_t kSilenceChunkFrames = 64 * 1024;

// One byte is enough because writeSilence fills whole frames with it, so a coding added here needs
// a silence whose bytes are all equal.
std::uint8_t silenceByte(SampleCoding coding) {
    switch (coding) {
        case SampleCoding::Unsigned8:
            return formats::kSilenceByteUnsigned8;
        case SampleCoding::Alaw:
            return formats::kSilenceByteAlaw;
        case SampleCoding::Mulaw:
            return formats::kSilenceByteMulaw;
        default:
            return formats::kSilenceByteOther;
    }
}

}  // namespace

namespace {

// The PCM coding of an output: the width asked for, else the input's 8 bits or 16.
SampleCoding pcmCodingFor(const StreamFormat& input, const OutputRequest& request) {
    unsigned bits = request.bits;
    if (request.oldLayout || request.encoding == OutputEncoding::UnsignedPcm) {
        bits = 8;
    } else if (bits == 0) {
        // With no width asked, 8-bit input keeps its width unless signed samples are wanted, as
        // the 8-bit coding here is unsigned; wider or compressed input becomes 16 bits, 24-bit
        // input too.
        const bool eight = input.coding == SampleCoding::Unsigned8 &&
                           request.encoding != OutputEncoding::SignedPcm;
        bits = eight ? 8 : 16;
    }
    switch (bits) {
        case 8:
            return SampleCoding::Unsigned8;
        case 24:
            return SampleCoding::Signed24;
        case 32:
            return SampleCoding::Signed32;
        default:
            return SampleCoding::Signed16;
    }
}

}  // namespace

std::uint32_t oldLayoutRate(std::uint32_t rate, std::uint16_t channels) {
    // A rate the layout cannot hold goes back unchanged; no nearest rate is made up for it.
    if (!formats::oldLayoutHoldsRate(rate)) {
        return rate;
    }
    if (channels != 2) {
        // One byte holds 256 - 1,000,000 / rate, so 22050 Hz lands on 45 microseconds, about 22222
        // Hz.
        return formats::soundDataRate(formats::nearestTimeConstant8(rate));
    }
    const std::uint32_t given =
        formats::decodeTimeConstant16(formats::nearestTimeConstant16(rate, 2), true);
    // A player cannot tell 0.1 % apart; resampling for it would only cost quality.
    const std::uint32_t distance = given > rate ? given - rate : rate - given;
    // At 44100 a distance of 44 gives 44,000 and keeps the asked rate, while 45 gives 45,000 and
    // takes the rate the block can state. The 64-bit product cannot overflow.
    return std::uint64_t{distance} * 1000 <= rate ? rate : given;
}

StreamFormat outputFormatFor(const StreamFormat& input, const OutputRequest& request) {
    StreamFormat output;
    output.rate = request.rate != 0 ? request.rate : input.rate;
    output.channels =
        request.channels != 0 ? static_cast<std::uint16_t>(request.channels) : input.channels;
    if (request.kind == FileKind::Voc && request.oldLayout) {
        // Needs the channels settled above, since mono and stereo round the rate differently.
        output.rate = oldLayoutRate(output.rate, output.channels);
    }
    const bool g711 = input.coding == SampleCoding::Alaw || input.coding == SampleCoding::Mulaw;
    if (request.encoding == OutputEncoding::Alaw) {
        output.coding = SampleCoding::Alaw;
    } else if (request.encoding == OutputEncoding::Mulaw) {
        output.coding = SampleCoding::Mulaw;
    } else if (request.encoding == OutputEncoding::Float) {
        output.coding = SampleCoding::Float32;
    } else if (request.kind == FileKind::Voc && isAdpcm8(request.encoding)) {
        output.coding = SampleCoding::Signed16;
    } else if (request.kind == FileKind::Voc && g711 &&
               request.encoding == OutputEncoding::Default && request.bits == 0 &&
               !request.oldLayout) {
        // A-law and mu-law pass into a VOC file as they are only when no option asks for another
        // form.
        output.coding = input.coding;
    } else {
        output.coding = pcmCodingFor(input, request);
    }
    output.validBits = static_cast<std::uint16_t>(bytesPerSample(output.coding) * 8);
    return output;
}

// The sink captures `this`, so the object must stay where it was built.
Pipeline::Pipeline(const OutputRequest& request, FrameWriter& writer, RunError& error,
                   WarningSink& warnings)
    : request_(request),
      writer_(writer),
      error_(error),
      warnings_(warnings),
      stageSink_([this](std::span<const std::uint8_t> frames) { return writeStaged(frames); }) {}

bool Pipeline::failRate(const std::string& where, const RateFault& fault) {
    const std::string rate = std::to_string(fault.rate);
    switch (fault.kind) {
        case RateFaultKind::RateOutOfRange:
            return error_.fail(Message::RateOutOfRange, Subject::Input, {where, rate});
        case RateFaultKind::Channels:
            return error_.fail(Message::RateChannels, Subject::Input, {where, rate});
        case RateFaultKind::CannotStart:
        case RateFaultKind::None:
            break;
    }
    return error_.fail(Message::RateCannotStart, Subject::Input, {where, rate, fault.reason});
}

bool Pipeline::writerFailed() {
    return failWrite(error_, writer_.fault());
}

// Called before frames are counted, with a number of output frames; reaching the limit exactly is
// allowed. 10 seconds at 8000 Hz permit 80,000 frames, and one more fails the run.
bool Pipeline::allow(std::uint64_t count) {
    if (frames_ + count <= request_.maxSeconds * std::uint64_t{output_->rate}) {
        return true;
    }
    return error_.fail(Message::MaxDurationReached, Subject::Input,
                       {std::to_string(request_.maxSeconds)});
}

void Pipeline::noteChangedFormat(const StreamFormat& format, const std::string& where) {
    if (formatChangeNoted_ || !first_ ||
        (format.rate == first_->rate && format.channels == first_->channels &&
         format.coding == first_->coding)) {
        return;
    }
    formatChangeNoted_ = true;
    warnings_.warn({Message::SoundFormatChanged,
                    0,
                    {where, std::to_string(format.rate), std::to_string(format.channels),
                     sampleCodingName(format.coding), std::to_string(first_->rate),
                     std::to_string(first_->channels), sampleCodingName(first_->coding)}});
}

// Fixes the output for the whole run. The refusals come before `first_` and `output_` are set, so
// a refused format leaves both empty.
bool Pipeline::fixFormat(const StreamFormat& format) {
    if (request_.kind == FileKind::Voc && request_.channels == 0 && format.channels > 2) {
        return error_.fail(Message::TooManyChannelsForVoc, Subject::Input,
                           {std::to_string(format.channels)});
    }
    if (request_.kind == FileKind::Voc && isAdpcm8(request_.encoding) &&
        (request_.channels == 0 ? format.channels : request_.channels) != 1) {
        return error_.fail(Message::Adpcm8Mono, Subject::Input, {std::to_string(format.channels)});
    }
    if (request_.channels == 2 && format.channels > 2) {
        warnings_.warn({Message::FirstTwoChannels,
                        0,
                        {std::to_string(format.channels), std::to_string(format.channels - 2)}});
    }
    first_ = format;
    output_ = outputFormatFor(format, request_);
    const std::uint32_t asked = request_.rate != 0 ? request_.rate : format.rate;
    if (output_->rate != asked) {
        warnings_.warn(
            {Message::OldLayoutRate, 0, {std::to_string(asked), std::to_string(output_->rate)}});
    }
    // With `output_` set, silence() and event() act at once instead of queueing, so the items are
    // replayed in their order ahead of the first frames. The list is moved out first because both
    // methods use `waiting_` themselves.
    std::vector<Waiting> waiting = std::move(waiting_);
    waiting_.clear();
    for (Waiting& item : waiting) {
        if (item.isSilence ? !silence(item.periods, item.rate) : !event(std::move(item.event))) {
            return false;
        }
    }
    return true;
}

// Starts the writer as late as possible, so input without sound normally never reaches it; the
// events kept until then follow at once, ahead of the first frame.
bool Pipeline::beginWriter() {
    if (begun_) {
        return true;
    }
    begun_ = true;
    if (!writer_.begin(*output_)) {
        return writerFailed();
    }
    for (const StreamEvent& event : beforeFirstSample_) {
        if (!writer_.event(event)) {
            return writerFailed();
        }
    }
    beforeFirstSample_.clear();
    return true;
}

bool Pipeline::writeEvent(const StreamEvent& event) {
    // Silence kept as a block of its own is sound as much as silent frames are.
    if (event.kind == StreamEvent::Kind::Silence && event.silenceLength > 0) {
        // Lets finish() accept a file whose sound is only such blocks, where `frames_` stays 0.
        keptSilence_ = true;
        if (!beginWriter()) {
            return false;
        }
    }
    if (!begun_) {
        // Bounded as the events before the format are; past it the writer begins.
        if (beforeFirstSample_.size() < kMaximumWaiting) {
            beforeFirstSample_.push_back(event);
            return true;
        }
        if (!beginWriter()) {
            return false;
        }
    }
    return writer_.event(event) || writerFailed();
}

void Pipeline::noteReduced(const StreamFormat& format, const std::string& where) {
    if (reducedNoted_ || !first_) {
        return;
    }
    // Only what the first sound fixed and no option asked for: a sound better than the first.
    std::string keep;
    // Collects the options that would have kept this sound. After a first sound of 11025 Hz, mono,
    // 8 bits, one of 22050 Hz, stereo, 16 bits gives " -r 22050 -c 2 -b 16" when nothing was
    // asked; substr(1) drops the leading space.
    if (request_.rate == 0 && format.rate > first_->rate) {
        keep += " -r " + std::to_string(format.rate);
    }
    if (request_.channels == 0 && format.channels > first_->channels && output_->channels < 2) {
        keep += " -c 2";
    }
    const bool eightBitOutput = output_->coding == SampleCoding::Unsigned8;
    if (request_.bits == 0 && request_.encoding == OutputEncoding::Default && !request_.oldLayout &&
        eightBitOutput && format.coding != SampleCoding::Unsigned8) {
        keep += " -b 16";
    }
    if (keep.empty()) {
        return;
    }
    reducedNoted_ = true;
    warnings_.warn(
        {Message::SoundReduced,
         0,
         {where, std::to_string(format.rate), std::to_string(format.channels),
          sampleCodingName(format.coding), std::to_string(output_->rate),
          std::to_string(output_->channels), sampleCodingName(output_->coding), keep.substr(1)}});
}

bool Pipeline::start(const StreamFormat& format) {
    if (error_.failed()) {
        return false;
    }
    return output_ ? true : fixFormat(format);
}

// Takes one of two paths: through the rate stage, whose frames arrive in writeStaged, or straight
// through the sample converter. Both add to `frames_`, so events and the duration limit see one
// position whichever path was used.
bool Pipeline::sound(const StreamFormat& format, std::span<const std::uint8_t> frames,
                     const std::string& where) {
    if (error_.failed()) {
        return false;
    }
    if (!output_ && !fixFormat(format)) {
        return false;
    }
    noteChangedFormat(format, where);
    noteReduced(format, where);
    // Under --strict a warning that sound was lost or changed is the run's failure: the
    // output stops where it is met.
    if (error_.failed()) {
        return false;
    }
    if (format.rate != output_->rate || (request_.dither && ditherApplies(format, *output_))) {
        if (!stage_) {
            stage_.emplace(*output_, request_.dither);
        }
        if (!stage_->sound(format, frames, stageSink_)) {
            return failRate(where, stage_->fault());
        }
        return !error_.failed();
    }
    // Sound still held in the stage belongs before these frames, so it is drained first, with the
    // new frames given as what follows it.
    if (stage_ && stage_->holdsSound() && !endStage(&format, frames, false)) {
        return false;
    }
    // The rate is not compared, since only sound already at the output rate gets here.
    if (!converterInput_ || converterInput_->coding != format.coding ||
        converterInput_->channels != format.channels ||
        converterInput_->validBits != format.validBits) {
        converter_ = std::make_unique<SampleConverter>(format, *output_);
        converterInput_ = format;
    }
    const std::size_t frameSize = format.frameSize();
    // A partial frame at the end is dropped: 10 bytes of 4-byte frames count as 8.
    // convertIntoWriter relies on whole frames.
    const std::size_t whole = frames.size() / frameSize * frameSize;
    frames = frames.first(whole);
    if (!allow(whole / frameSize)) {
        return false;
    }
    frames_ += whole / frameSize;
    // An empty piece must not start the output.
    if (whole > 0 && !beginWriter()) {
        return false;
    }
    if (converter_->copies()) {
        return writer_.write(frames) || writerFailed();
    }
    return writeConverted(frames, frameSize);
}

bool Pipeline::writeConverted(std::span<const std::uint8_t> frames, std::size_t frameSize) {
    if (writer_.lendsRoom()) {
        return convertIntoWriter(frames, frameSize);
    }
    // A slice at a time: the converted bytes stay a small buffer whatever the sound a reader
    // hands over at once (a decoded ADPCM piece is four times its coded bytes).
    const std::size_t slice = std::max<std::size_t>(1, kConvertBytes / frameSize) * frameSize;
    for (std::size_t at = 0; at < frames.size(); at += slice) {
        converted_.clear();
        converter_->convert(frames.subspan(at, std::min(slice, frames.size() - at)), converted_);
        if (!writer_.write(converted_)) {
            return writerFailed();
        }
    }
    return true;
}

bool Pipeline::convertIntoWriter(std::span<const std::uint8_t> frames, std::size_t frameSize) {
    // The converter writes straight into the buffer the bytes leave from, a slice at a time
    // and never more than the room left there (a VOC block ends where its room does).
    const std::size_t outFrame = output_->frameSize();
    const std::size_t slice = std::max<std::size_t>(1, kConvertBytes / frameSize);
    // `frames` must hold whole frames: a remainder shorter than one would make `now` 0 and the
    // loop would not end.
    while (!frames.empty()) {
        const std::span<std::uint8_t> room = writer_.room(outFrame);
        if (room.size() < outFrame) {
            return writerFailed();
        }
        // Each of the three is at least 1 here, so every turn moves on.
        const std::size_t now =
            std::min({slice, frames.size() / frameSize, room.size() / outFrame});
        const std::size_t made = converter_->convert(frames.first(now * frameSize), room);
        if (!writer_.commitRoom(made)) {
            return writerFailed();
        }
        frames = frames.subspan(now * frameSize);
    }
    return true;
}

// Receives the stage's output and puts each held event between the right frames. With `frames_` at
// 1000, an event at 1300 and 500 frames coming in, 300 frames are written, then the event, then
// the other 200. An empty span writes only the events already due.
bool Pipeline::writeStaged(std::span<const std::uint8_t> frames) {
    const std::size_t frameSize = output_->frameSize();
    std::size_t done = 0;
    while (!error_.failed()) {
        while (done < held_.size() && held_[done].frame <= frames_) {
            if (!writeEvent(held_[done])) {
                return false;
            }
            ++done;
        }
        if (frames.empty()) {
            break;
        }
        std::uint64_t now = frames.size() / frameSize;
        if (done < held_.size()) {
            // The loop above left only events beyond `frames_`, so the difference is above 0.
            now = std::min(now, held_[done].frame - frames_);
        }
        const std::size_t bytes = static_cast<std::size_t>(now) * frameSize;
        if (!allow(now) || (now > 0 && !beginWriter())) {
            return false;
        }
        if (!writer_.write(frames.first(bytes))) {
            return writerFailed();
        }
        frames_ += now;
        frames = frames.subspan(bytes);
    }
    const auto written = held_.begin() + static_cast<std::ptrdiff_t>(done);
    heldMarkers_ -=
        static_cast<std::uint64_t>(std::count_if(held_.begin(), written, [](const StreamEvent& e) {
            return e.kind == StreamEvent::Kind::Marker;
        }));
    held_.erase(held_.begin(), written);
    return !error_.failed();
}

bool Pipeline::endStage(const StreamFormat* nextFormat, std::span<const std::uint8_t> next,
                        bool intoSilence) {
    if (intoSilence) {
        stage_->endIntoSilence(stageSink_);
    } else {
        stage_->end(stageSink_, nextFormat, next);
    }
    // Events held for the very end of the sound, and any an empty sound left.
    for (StreamEvent& event : held_) {
        // The pending count that placed these events may exceed what the stage finally gave;
        // pulling them back to `frames_` lets the writeStaged call below write them all.
        event.frame = std::min(event.frame, frames_);
    }
    return writeStaged({});
}

bool Pipeline::writeSilence(std::uint64_t count) {
    const std::size_t frameSize = output_->frameSize();
    const std::vector<std::uint8_t> chunk(
        static_cast<std::size_t>(std::min(count, kSilenceChunkFrames)) * frameSize,
        silenceByte(output_->coding));
    while (count > 0) {
        const std::uint64_t now = std::min(count, kSilenceChunkFrames);
        // Checked per chunk, so too long a silence is written up to the last chunk that fits the
        // limit before the run fails.
        if (!allow(now) || !beginWriter()) {
            return false;
        }
        if (!writer_.write(std::span(chunk).first(static_cast<std::size_t>(now) * frameSize))) {
            return writerFailed();
        }
        frames_ += now;
        count -= now;
    }
    return true;
}

bool Pipeline::silence(std::uint64_t periods, std::uint32_t rate) {
    // A rate of 0 gives no length and would divide by zero below, so such silence is passed over
    // without an error.
    if (error_.failed() || rate == 0) {
        return !error_.failed();
    }
    if (!output_) {
        waitingPeriods_ += periods;
        if (waiting_.size() < kMaximumWaiting) {
            waiting_.push_back({true, periods, rate, {}});
        } else if (waiting_.back().isSilence) {
            waiting_.back().periods += periods;
        }
        return true;
    }
    if (stage_ && stage_->holdsSound() && !endStage(nullptr, {}, true)) {
        return false;
    }
    // round(periods x output rate / rate), halves rounded up.
    const std::uint64_t count = (2 * periods * output_->rate + rate) / (2 * std::uint64_t{rate});
    return writeSilence(count);
}

bool Pipeline::event(StreamEvent event) {
    if (error_.failed()) {
        return false;
    }
    // Silence events are sound rather than metadata, so they pass even when metadata is off.
    if (!request_.metadata && event.kind != StreamEvent::Kind::Silence) {
        return true;
    }
    if (!output_) {
        // Text is bounded as well: a file of nothing but large Text blocks stays small.
        if (waiting_.size() < kMaximumWaiting &&
            waitingTextBytes_ + event.text.size() <= kMaximumWaitingText) {
            waitingTextBytes_ += event.text.size();
            waiting_.push_back({false, 0, 0, std::move(event)});
        } else if (!waitingDropped_) {
            waitingDropped_ = true;
            warnings_.warn({Message::TooManyEventsBeforeSound, 0, {}});
        }
        return true;
    }
    const std::uint64_t pending = stage_ ? stage_->pendingFrames() : 0;
    // The position in the output: frames written plus those the stage still owes. A frame number
    // set by the caller is replaced.
    event.frame = frames_ + pending;
    if (pending > 0) {
        // Its place comes out of the rate stage later. A file of endless events within one
        // stretch of sound ends the stretch there rather than hold them all. Markers the
        // writer would leave out are not held: they must not end a stretch either.
        if (event.kind == StreamEvent::Kind::Marker) {
            if (!takesMarkers()) {
                return true;
            }
            ++heldMarkers_;
        }
        held_.push_back(std::move(event));
        return held_.size() < kMaximumWaiting || endStage(nullptr, {}, false);
    }
    return writeEvent(event);
}

bool Pipeline::finish() {
    if (error_.failed()) {
        return false;
    }
    const auto firstSilence = std::find_if(waiting_.begin(), waiting_.end(), [](const Waiting& w) {
        const bool kept = w.event.kind == StreamEvent::Kind::Silence && w.event.silenceLength > 0;
        return (w.isSilence && w.periods > 0) || (!w.isSilence && kept);
    });
    // Items still wait here only if no sound came to fix the format.
    if (!output_ && firstSilence != waiting_.end()) {
        // Silence alone is sound too: mono 8 bits at its rate, unless the options say more.
        StreamFormat silent;
        silent.rate = firstSilence->isSilence
                          ? firstSilence->rate
                          : formats::soundDataRate(firstSilence->event.silenceTimeConstant);
        silent.channels = 1;
        silent.coding = SampleCoding::Unsigned8;
        silent.validBits = 8;
        // Replays the waiting list, which writes the silence itself.
        if (!fixFormat(silent)) {
            return false;
        }
    }
    // Not limited to a stage that holds sound, so events held back still get written.
    if (stage_ && !endStage(nullptr, {}, false)) {
        return false;
    }
    if (frames_ == 0 && !keptSilence_) {
        return error_.fail(Message::NoSound, Subject::Input);
    }
    return writer_.finish() || writerFailed();
}

}  // namespace sonconv
