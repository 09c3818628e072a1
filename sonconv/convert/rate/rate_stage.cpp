#include "sonconv/convert/rate/rate_stage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "codecs/g711.h"
#include "formats/bytes.h"
#include "sonconv/convert/rate/sample_unpacker.h"

namespace sonconv {

namespace {

// Signals of at most this many frames are converted without the filter (see emitShort).
constexpr std::size_t kShortFrames = 32;
// Converters of rates met before, kept for the next sound at their rate.
constexpr std::size_t kIdleConverters = 8;
// Frames decoded and converted at a time.
constexpr std::size_t kPieceFrames = 4096;

// The width a sound carries: its valid bits for integer PCM, 16 for A-law and mu-law (which
// decode to 16-bit values).
int carriedBits(const StreamFormat& format) {
    switch (format.coding) {
        case SampleCoding::Alaw:
        case SampleCoding::Mulaw:
            return 16;
        default: {
            const int bits = static_cast<int>(bytesPerSample(format.coding) * 8);
            return format.validBits > 0 && format.validBits < bits ? format.validBits : bits;
        }
    }
}

// A float sample as the converter takes it: NaN is 0, and beyond full scale is full scale
// (the output would clip there anyway, and an infinity would spread through the filter).
float bounded(double value) {
    if (std::isnan(value)) {
        return 0.0f;
    }
    return static_cast<float>(std::clamp(value, -1.0, 1.0));
}

// Samples of full scale 1.0 as 24-bit or 32-bit PCM (rounded to nearest and clipped) or as
// 32-bit float.
void encodeWide(SampleCoding coding, std::span<const float> frames,
                std::vector<std::uint8_t>& out) {
    const std::size_t width = bytesPerSample(coding);
    out.resize(width * frames.size());
    if (coding == SampleCoding::Float32) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            std::uint32_t raw = 0;
            std::memcpy(&raw, &frames[i], sizeof raw);
            formats::storeLe32(out, 4 * i, raw);
        }
        return;
    }
    const double scale = coding == SampleCoding::Signed24 ? 8388608.0 : 2147483648.0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const double scaled = std::clamp(static_cast<double>(frames[i]) * scale, -scale, scale - 1);
        const auto value =
            static_cast<std::uint32_t>(static_cast<std::int32_t>(std::nearbyint(scaled)));
        if (width == 3) {
            formats::storeLe24(out, 3 * i, value & 0xFFFFFF);
        } else {
            formats::storeLe32(out, 4 * i, value);
        }
    }
}

}  // namespace

bool ditherApplies(const StreamFormat& input, const StreamFormat& output) {
    if (output.coding != SampleCoding::Unsigned8 && output.coding != SampleCoding::Signed16) {
        return false;
    }
    const int outputBits = output.coding == SampleCoding::Unsigned8 ? 8 : 16;
    return widthReduced(carriedBits(input), isFloatCoding(input.coding), outputBits);
}

RateStage::RateStage(const StreamFormat& output, bool dither)
    : output_(output), ditherRequested_(dither) {}

void RateStage::decode(const StreamFormat& format, std::span<const std::uint8_t> frames) {
    const std::size_t count = frames.size() / bytesPerSample(format.coding);
    decoded_.resize(count);
    if (isFloatCoding(format.coding)) {
        reals_.resize(count);
        unpackReals(format.coding, frames, reals_);
        for (std::size_t i = 0; i < count; ++i) {
            decoded_[i] = bounded(reals_[i]);
        }
        return;
    }
    const int bits = unpackedBits(format.coding);
    if (bits <= 16) {
        // Through 16-bit values, which fill twice the lanes of 32-bit ones (and are the bytes
        // themselves for 16-bit PCM); the quotient is exact.
        narrow_.resize(count);
        unpackIntegers(format, frames, narrow_);
        const float scale = 1.0f / static_cast<float>(std::int32_t{1} << (bits - 1));
        for (std::size_t i = 0; i < count; ++i) {
            decoded_[i] = static_cast<float>(narrow_[i]) * scale;
        }
        return;
    }
    integers_.resize(count);
    unpackIntegers(format, frames, integers_);
    if (bits == 32) {
        // Through a double: a float does not hold every 32-bit value.
        for (std::size_t i = 0; i < count; ++i) {
            decoded_[i] = static_cast<float>(static_cast<double>(integers_[i]) / 2147483648.0);
        }
        return;
    }
    // Full scale is 2^(bits - 1); the quotient is exact for up to 24 bits.
    const float scale = 1.0f / static_cast<float>(std::int32_t{1} << (bits - 1));
    for (std::size_t i = 0; i < count; ++i) {
        decoded_[i] = static_cast<float>(integers_[i]) * scale;
    }
}

void RateStage::toOutputChannels(const StreamFormat& format, std::span<const std::uint8_t> frames) {
    decode(format, frames);
    const std::size_t in = format.channels;
    const std::size_t out = output_.channels;
    const std::size_t count = in == 0 ? 0 : decoded_.size() / in;
    if (in == out) {
        mapped_.swap(decoded_);
        return;
    }
    mapped_.resize(count * out);
    for (std::size_t f = 0; f < count; ++f) {
        const float* frame = decoded_.data() + f * in;
        if (out == 1) {
            // The mean of every channel.
            float sum = 0;
            for (std::size_t c = 0; c < in; ++c) {
                sum += frame[c];
            }
            mapped_[f] = sum / static_cast<float>(in);
        } else if (in == 1) {
            mapped_[2 * f] = frame[0];
            mapped_[2 * f + 1] = frame[0];
        } else {
            // The first two of more.
            mapped_[2 * f] = frame[0];
            mapped_[2 * f + 1] = frame[1];
        }
    }
}

void RateStage::emit(std::span<const float> frames, const ByteSink& sink) {
    if (sinkFailed_ || frames.empty()) {
        return;
    }
    TpdfDither* dither = ditherNow_ ? &dither_ : nullptr;
    switch (output_.coding) {
        case SampleCoding::Unsigned8:
            bytes_.resize(frames.size());
            quantise8(frames, bytes_, dither);
            break;
        case SampleCoding::Signed24:
        case SampleCoding::Signed32:
        case SampleCoding::Float32:
            encodeWide(output_.coding, frames, bytes_);
            break;
        case SampleCoding::Alaw:
        case SampleCoding::Mulaw:
            wide_.resize(frames.size());
            quantise16(frames, wide_, nullptr);
            bytes_.clear();
            if (output_.coding == SampleCoding::Alaw) {
                codecs::encodeAlaw(wide_, bytes_);
            } else {
                codecs::encodeMulaw(wide_, bytes_);
            }
            break;
        default:
            wide_.resize(frames.size());
            quantise16(frames, wide_, dither);
            if constexpr (std::endian::native == std::endian::little) {
                // The samples in memory are already the file's little-endian bytes.
                sinkFailed_ = !sink(std::span(reinterpret_cast<const std::uint8_t*>(wide_.data()),
                                              2 * wide_.size()));
                return;
            }
            bytes_.resize(2 * frames.size());
            for (std::size_t i = 0; i < wide_.size(); ++i) {
                formats::storeLe16(bytes_, 2 * i, static_cast<std::uint16_t>(wide_[i]));
            }
            break;
    }
    sinkFailed_ = !sink(bytes_);
}

bool RateStage::skipsFloats(const StreamFormat& format, std::size_t count) const {
    return output_.coding == SampleCoding::Unsigned8 &&
           resampler_->conversion().inputRate == output_.rate &&
           format.channels == output_.channels && !isFloatCoding(format.coding) &&
           unpackedBits(format.coding) <= 16 && count > kShortFrames;
}

void RateStage::emitWhole(const StreamFormat& format, std::span<const std::uint8_t> frames,
                          const ByteSink& sink) {
    // At equal rates the converter hands the floats on as they are, and the short signal held
    // before comes out first.
    if (!short_.empty()) {
        emit(short_, sink);
        short_.clear();
    }
    const int bits = unpackedBits(format.coding);
    const std::size_t piece = kPieceFrames * format.frameSize();
    for (std::size_t at = 0; at < frames.size() && !sinkFailed_; at += piece) {
        const auto part = frames.subspan(at, std::min(piece, frames.size() - at));
        narrow_.resize(part.size() / bytesPerSample(format.coding));
        unpackIntegers(format, part, narrow_);
        bytes_.resize(narrow_.size());
        quantise8(narrow_, bits, bytes_, ditherNow_ ? &dither_ : nullptr);
        sinkFailed_ = !sink(bytes_);
    }
}

bool RateStage::sound(const StreamFormat& format, std::span<const std::uint8_t> frames,
                      const ByteSink& sink) {
    const std::size_t frameSize = format.frameSize();
    if (format.channels == 0 || frames.size() < frameSize) {
        return true;
    }
    frames = frames.first(frames.size() / frameSize * frameSize);
    if (resampler_ && resampler_->conversion().inputRate != format.rate) {
        toOutputChannels(format, frames.first(frameSize));
        finishSignal(sink, std::span<const float>(mapped_).first(output_.channels));
        park();
    }
    if (!resampler_ && !takeResampler(format.rate)) {
        return false;
    }
    const bool ditherHere = ditherRequested_ && ditherApplies(format, output_);
    if (ditherHere != ditherNow_ && pendingFrames() > 0) {
        // What is still in the converter belongs to the sound before: it is quantised as that
        // sound was.
        toOutputChannels(format, frames.first(frameSize));
        finishSignal(sink, std::span<const float>(mapped_).first(output_.channels));
    }
    ditherNow_ = ditherHere;
    if (skipsFloats(format, frames.size() / frameSize)) {
        emitWhole(format, frames, sink);
        return true;
    }
    const FrameSink out = [&](std::span<const float> converted) { emit(converted, sink); };
    // A piece at a time, so that the decoded floats are still in the cache when the converter
    // copies them in.
    const std::size_t piece = kPieceFrames * frameSize;
    for (std::size_t at = 0; at < frames.size(); at += piece) {
        toOutputChannels(format, frames.subspan(at, std::min(piece, frames.size() - at)));
        if (resampler_->signalFrames() == 0 && short_.size() + mapped_.size() <= shortLimit()) {
            short_.insert(short_.end(), mapped_.begin(), mapped_.end());
            continue;
        }
        if (!short_.empty()) {
            resampler_->write(short_, out);
            short_.clear();
        }
        resampler_->write(mapped_, out);
    }
    return true;
}

std::size_t RateStage::shortLimit() const {
    return kShortFrames * output_.channels;
}

void RateStage::emitShort(const ByteSink& sink, std::span<const float> next) {
    // The signal as the converter sees it, its first frame held before it and its last (or
    // the next sound's first) after it, between its frames linearly: a sound this short is
    // over before a filter could tell it from a level, and the output still has exactly
    // round(N x output rate / input rate) frames, aligned with it.
    const std::size_t channels = output_.channels;
    const std::size_t count = short_.size() / channels;
    const std::uint64_t in = resampler_->conversion().inputRate;
    const std::uint64_t out = output_.rate;
    const std::uint64_t made = (count * out + in / 2) / in;
    const std::span<const float> after =
        next.size() == channels ? next : std::span<const float>(short_).last(channels);
    made_.resize(static_cast<std::size_t>(made) * channels);
    for (std::uint64_t k = 0; k < made; ++k) {
        const std::uint64_t i = k * in / out;
        const float fraction = static_cast<float>(k * in % out) / static_cast<float>(out);
        for (std::size_t c = 0; c < channels; ++c) {
            const float a = short_[i * channels + c];
            const float b = i + 1 < count ? short_[(i + 1) * channels + c] : after[c];
            made_[k * channels + c] = a + (b - a) * fraction;
        }
    }
    short_.clear();
    emit(made_, sink);
}

void RateStage::park() {
    // A finished converter is ready for a new signal, the same as a fresh one; making one
    // costs far more than converting a short sound.
    if (idle_.size() == kIdleConverters) {
        idle_.erase(idle_.begin());
    }
    idle_.push_back(std::move(*resampler_));
    resampler_.reset();
}

bool RateStage::takeResampler(std::uint32_t rate) {
    for (auto it = idle_.begin(); it != idle_.end(); ++it) {
        if (it->conversion().inputRate == rate) {
            resampler_.emplace(std::move(*it));
            idle_.erase(it);
            return true;
        }
    }
    RateConversion conversion{rate, output_.rate, output_.channels, kRateQuality};
    resampler_ = Resampler::create(conversion, fault_);
    return resampler_.has_value();
}

void RateStage::finishSignal(const ByteSink& sink, std::span<const float> next) {
    if (!short_.empty()) {
        emitShort(sink, next);
        return;
    }
    if (resampler_) {
        resampler_->finish([&](std::span<const float> out) { emit(out, sink); }, next);
    }
}

void RateStage::end(const ByteSink& sink, const StreamFormat* nextFormat,
                    std::span<const std::uint8_t> next) {
    if (nextFormat != nullptr && nextFormat->channels > 0 &&
        next.size() >= nextFormat->frameSize()) {
        toOutputChannels(*nextFormat, next.first(nextFormat->frameSize()));
        finishSignal(sink, std::span<const float>(mapped_).first(output_.channels));
    } else {
        finishSignal(sink, {});
    }
}

void RateStage::endIntoSilence(const ByteSink& sink) {
    const std::vector<float> zero(output_.channels, 0.0f);
    finishSignal(sink, zero);
}

std::uint64_t RateStage::pendingFrames() const {
    if (!short_.empty()) {
        const std::uint64_t in = resampler_->conversion().inputRate;
        return (short_.size() / output_.channels * output_.rate + in / 2) / in;
    }
    return resampler_ ? resampler_->pendingFrames() : 0;
}

}  // namespace sonconv
