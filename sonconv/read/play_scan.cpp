/*
 * Works out how long an input will sound without converting it. For a VOC file, scanVoc passes
 * each block record to a PlayedTime, which adds seconds either to the total or to the open loop's
 * body, and multiplies the body by its passes when the loop ends. The first usable sound fixes the
 * output rate that later silences are rounded to, so the blocks must come in file order. For a
 * WAVE file the layout alone is enough, and no sample is read.
 */
#include "sonconv/read/play_scan.h"

#include "sonconv/convert/rate/resampler.h"
#include "sonconv/read/wave_player.h"

namespace sonconv {

namespace {

// Seconds of the sound and silence blocks, with one loop at a time as the player plays them.
class PlayedTime {
  public:
    // Keeps only a reference to outputRateOf, which must therefore outlive this object.
    PlayedTime(bool playLoops, bool playSilence, const OutputRateOf& outputRateOf)
        : playLoops_(playLoops), playSilence_(playSilence), outputRateOf_(outputRateOf) {}

    void add(const VocBlockRecord& record) {
        switch (static_cast<formats::VocBlockType>(record.type)) {
            case formats::VocBlockType::SoundData:
            case formats::VocBlockType::SoundContinue:
            case formats::VocBlockType::NewSoundData:
                addSound(record);
                break;
            case formats::VocBlockType::Silence:
                // A rate of 0 would be divided by in countSilence.
                if (playSilence_ && record.silenceRate > 0) {
                    countSilence(record.silenceLength, record.silenceRate);
                }
                break;
            case formats::VocBlockType::RepeatStart:
                if (record.loop == VocLoopRole::Start) {
                    inLoop_ = true;
                    // The count tells the repeats after the first pass, so 3 gives 4 passes. An
                    // endless loop has no finite length and counts as one pass, as does every loop
                    // when loops are not played.
                    passes_ = playLoops_ && record.repeatCount != kVocEndlessLoop
                                  ? record.repeatCount + 1U
                                  : 1U;
                    body_ = 0;
                }
                break;
            case formats::VocBlockType::RepeatEnd:
                if (record.loop == VocLoopRole::End) {
                    endLoop();
                }
                break;
            default:
                break;
        }
    }

    /// The total, a loop left open counted once.
    double finish() {
        // An open loop has met no RepeatEnd that would send the player back, so its repeat count
        // must not apply.
        passes_ = 1;
        endLoop();
        return total_;
    }
    const std::optional<StreamFormat>& firstSound() const { return first_; }

  private:
    void addSound(const VocBlockRecord& record) {
        const VocSound& sound = record.sound;
        if (!record.soundUsable || sound.rate < kMinRate || sound.rate > kMaxRate) {
            return;
        }
        // Reached only by sounds that pass the checks above, so a skipped sound never sets the
        // output rate. Silences before this point are counted in exact seconds.
        if (!first_) {
            first_ = vocStreamFormat(sound);
            outputRate_ = outputRateOf_ ? outputRateOf_(*first_) : 0;
        }
        const std::uint64_t frames =
            vocFrameCount(sound, record.payloadBytes, record.startsPackedStream);
        count(static_cast<double>(frames) / sound.rate);
    }
    void count(double seconds) { (inLoop_ ? body_ : total_) += seconds; }
    // Silence as the output gets it, once its rate is known: whole frames, rounded as the
    // conversion rounds them, so that a loop of silences too short for a frame adds nothing.
    void countSilence(std::uint64_t periods, std::uint32_t rate) {
        if (outputRate_ == 0) {
            count(static_cast<double>(periods) / rate);
            return;
        }
        // Rounds to the nearest frame, halves up, in 64-bit integers. At rate 1000000 and an
        // output of 8000 Hz, 100 periods are 0.8 frames and give 2600000 / 2000000 = 1, while 50
        // periods give 1800000 / 2000000 = 0.
        const std::uint64_t frames = (2 * periods * outputRate_ + rate) / (2 * std::uint64_t{rate});
        count(static_cast<double>(frames) / outputRate_);
    }
    void endLoop() {
        // A call with no loop open adds nothing, so finish() can make it unconditionally.
        if (inLoop_) {
            total_ += body_ * passes_;
        }
        inLoop_ = false;
        body_ = 0;
    }

    bool playLoops_;
    bool playSilence_;
    const OutputRateOf& outputRateOf_;
    std::uint32_t outputRate_ = 0;
    bool inLoop_ = false;
    unsigned passes_ = 1;
    double body_ = 0;
    double total_ = 0;
    std::optional<StreamFormat> first_;
};

}  // namespace

StreamFormat vocStreamFormat(const VocSound& sound) {
    StreamFormat format;
    format.rate = sound.rate;
    format.channels = sound.channels;
    switch (sound.coding) {
        case VocCoding::Pcm8:
        case VocCoding::Adpcm8To4:
        case VocCoding::Adpcm8To3:
        case VocCoding::Adpcm8To2:
            format.coding = SampleCoding::Unsigned8;
            break;
        case VocCoding::Alaw:
            format.coding = SampleCoding::Alaw;
            break;
        case VocCoding::Mulaw:
            format.coding = SampleCoding::Mulaw;
            break;
        // Adpcm4 lands here too, as the player decodes it to 16-bit samples.
        default:
            format.coding = SampleCoding::Signed16;
            break;
    }
    format.validBits = static_cast<std::uint16_t>(bytesPerSample(format.coding) * 8);
    return format;
}

PlayScan scanVoc(ByteSource& source, bool playLoops, bool playSilence,
                 const OutputRateOf& outputRateOf) {
    // The conversion that follows gives the warnings of the file.
    IgnoredWarnings ignored;
    VocReader reader(source, ignored);
    PlayedTime played(playLoops, playSilence, outputRateOf);
    while (const VocBlockRecord* block = reader.next()) {
        reader.settle();
        played.add(*block);
    }
    PlayScan scan;
    scan.seconds = played.finish();
    scan.firstSound = played.firstSound();
    return scan;
}

PlayScan scanWave(const WaveLayout& layout, std::optional<std::uint64_t> inputSize) {
    PlayScan scan;
    // Without a coding there are no frames to count, and a rate of 0 would be a divisor below; the
    // scan stays at 0 seconds with no first sound.
    if (!layout.format.coding || layout.format.fields.samplesPerSec == 0) {
        return scan;
    }
    std::uint64_t bytes = layout.dataBytes;
    if (layout.dataToEnd) {
        // An input of 1044 bytes with data at 44 gives 1000. An unknown size, or data starting at
        // or past the end, gives 0 seconds, though the first sound's format is still set.
        bytes = inputSize && *inputSize > layout.dataOffset ? *inputSize - layout.dataOffset : 0;
    }
    scan.firstSound = streamFormatOf(layout.format);
    scan.seconds = static_cast<double>(waveFramesIn(layout.format, bytes)) /
                   layout.format.fields.samplesPerSec;
    return scan;
}

}  // namespace sonconv
