#include "tools/signals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>

#include "formats/wave.h"

namespace tools {

namespace {

// Frames coded at a time. Tone oscillators restart from the exact phase at every multiple of
// this many frames, so the bytes do not depend on the sizes of the pieces asked for.
constexpr std::size_t kBatchFrames = 1024;
constexpr std::size_t kPhasors = 4;

constexpr std::uint16_t kTagPcm = formats::kWaveFormatPcm;
constexpr std::uint16_t kTagAlaw = formats::kWaveFormatAlaw;
constexpr std::uint16_t kTagMulaw = formats::kWaveFormatMulaw;
constexpr std::uint16_t kTagAdpcm = formats::kWaveFormatAdpcm;

constexpr std::int32_t kAdpcmMinStep = 16;
constexpr std::int32_t kAdpcmMaxStep = 4096;

std::uint32_t bytesPerSample(std::uint16_t bits) {
    return std::max<std::uint32_t>(1, (bits + 7u) / 8u);
}

// Rounds to the nearest 16-bit value, halves upwards, clipping at full scale. The offset makes
// the value positive so that truncation rounds down, which is much faster than lround.
std::int16_t quantize(double value) {
    // Written as two selects so that the compiler makes them min/max instructions.
    double clamped = value < -32768.0 ? -32768.0 : value;
    clamped = clamped > 32767.0 ? 32767.0 : clamped;
    return static_cast<std::int16_t>(static_cast<std::int32_t>(clamped + 32768.5) - 32768);
}

constexpr double kTwoPi = 2.0 * std::numbers::pi;

double toneFrequency(const SignalShape& signal, std::uint16_t channel) {
    // The second channel of a tone is a fifth higher, so a swap of the channels shows.
    return channel == 1 ? signal.frequency * 1.5 : signal.frequency;
}

// The same sample in every channel of frame `i`.
void setFrame(std::vector<std::int16_t>& out, std::size_t i, std::uint16_t channels,
              std::int16_t sample) {
    std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(i * channels), channels, sample);
}

void noiseBatch(SignalStream& stream, std::size_t frames, double scale,
                std::vector<std::int16_t>& out) {
    for (std::size_t i = 0; i < frames; ++i) {
        std::uint32_t x = stream.noiseState;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        stream.noiseState = x;
        const double value = static_cast<std::int32_t>(x) / 2147483648.0;
        setFrame(out, i, stream.channels, quantize(scale * value));
    }
}

// Logarithmic sweep: the frequency grows by the same factor in equal times, reaching
// endFrequency after totalFrames; the phase is the integral of that frequency.
void sweepBatch(const SignalStream& stream, std::uint64_t first, std::size_t frames, double scale,
                double rate, std::vector<std::int16_t>& out) {
    const SignalShape& signal = stream.signal;
    const double logRatio = std::log(signal.endFrequency / signal.frequency);
    const double total = static_cast<double>(stream.totalFrames);
    const double phaseScale = kTwoPi * signal.frequency * (total / rate) / logRatio;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(first + i) / total;
        const double phase = phaseScale * std::expm1(logRatio * t);
        setFrame(out, i, stream.channels, quantize(scale * std::sin(phase)));
    }
}

// Tone (and a sweep that does not move): rotating phasors per channel, started from the
// exact phase of the batch's first frame. Four phasors a step apart, each turning four steps
// at a time, keep the multiplications independent of each other, which makes the loop several
// times faster than one phasor.
void toneBatch(const SignalStream& stream, std::uint64_t first, std::size_t frames, double scale,
               double rate, std::vector<std::int16_t>& out) {
    static_assert(kBatchFrames % kPhasors == 0);
    const std::uint16_t channels = stream.channels;
    for (std::uint16_t channel = 0; channel < channels; ++channel) {
        const double frequency = toneFrequency(stream.signal, channel);
        const double step = kTwoPi * frequency / rate;
        std::array<double, kPhasors> c{};
        std::array<double, kPhasors> s{};
        for (std::size_t k = 0; k < kPhasors; ++k) {
            const double cycles =
                std::fmod(static_cast<double>(first + k) * frequency, rate) / rate;
            c[k] = std::cos(kTwoPi * cycles);
            s[k] = std::sin(kTwoPi * cycles);
        }
        const double cs = std::cos(step * kPhasors);
        const double ss = std::sin(step * kPhasors);
        for (std::size_t i = 0; i + kPhasors <= frames; i += kPhasors) {
            for (std::size_t k = 0; k < kPhasors; ++k) {
                out[(i + k) * channels + channel] = quantize(scale * s[k]);
                const double nc = c[k] * cs - s[k] * ss;
                s[k] = s[k] * cs + c[k] * ss;
                c[k] = nc;
            }
        }
    }
}

// One batch of 16-bit linear samples, channels interleaved, starting at frame `first`.
void linearBatch(SignalStream& stream, std::uint64_t first, std::size_t frames,
                 std::vector<std::int16_t>& out) {
    out.resize(frames * stream.channels);
    const SignalShape& signal = stream.signal;
    const double scale = signal.amplitude * 32767.0;
    const double rate = stream.rate == 0 ? 1.0 : static_cast<double>(stream.rate);
    const bool sweeping = signal.kind == SignalKind::Sweep && signal.endFrequency > 0.0 &&
                          signal.frequency > 0.0 && signal.endFrequency != signal.frequency &&
                          stream.totalFrames > 0;
    if (signal.kind == SignalKind::Silence) {
        std::fill(out.begin(), out.end(), std::int16_t{0});
    } else if (signal.kind == SignalKind::Noise) {
        noiseBatch(stream, frames, scale, out);
    } else if (sweeping) {
        sweepBatch(stream, first, frames, scale, rate, out);
    } else {
        toneBatch(stream, first, frames, scale, rate, out);
    }
}

std::uint8_t adpcmNibble(SignalStream& stream, std::uint16_t channel, std::int16_t sample) {
    std::int32_t& predicted = stream.adpcmPredicted[channel];
    std::int32_t& step = stream.adpcmStep[channel];
    const double ratio = static_cast<double>(sample - predicted) / step;
    const auto code = static_cast<std::int32_t>(std::clamp(std::lround(ratio), -8L, 7L));
    predicted = std::clamp(predicted + code * step, -32768, 32767);
    const std::int32_t magnitude = std::abs(code);
    if (magnitude >= 6) {
        step = std::min(step * 2, kAdpcmMaxStep);
    } else if (magnitude <= 1) {
        step = std::max(step / 2, kAdpcmMinStep);
    }
    return static_cast<std::uint8_t>(code & 0x0F);
}

void codeBatch(SignalStream& stream, const std::vector<std::int16_t>& samples, Bytes& out) {
    switch (stream.formatTag) {
        case kTagAlaw:
            for (const std::int16_t sample : samples) {
                out.push_back(linearToAlaw(sample));
            }
            return;
        case kTagMulaw:
            for (const std::int16_t sample : samples) {
                out.push_back(linearToMulaw(sample));
            }
            return;
        case kTagAdpcm:
            // Batches hold an even number of samples, so every byte is whole.
            for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
                const auto high = adpcmNibble(
                    stream, static_cast<std::uint16_t>(i % stream.channels), samples[i]);
                const auto low = adpcmNibble(
                    stream, static_cast<std::uint16_t>((i + 1) % stream.channels), samples[i + 1]);
                out.push_back(static_cast<std::uint8_t>(high << 4 | low));
            }
            return;
        default:
            break;
    }
    const std::uint32_t width = bytesPerSample(stream.bits);
    const std::size_t start = out.size();
    if (width == 1) {
        out.resize(start + samples.size());
        std::uint8_t* at = out.data() + start;
        for (const std::int16_t sample : samples) {
            *at++ = static_cast<std::uint8_t>((sample >> 8) + 128);
        }
        return;
    }
    out.resize(start + samples.size() * width, 0);
    std::uint8_t* at = out.data() + start;
    for (const std::int16_t sample : samples) {
        const auto value = static_cast<std::uint16_t>(sample);
        at[width - 2] = static_cast<std::uint8_t>(value);
        at[width - 1] = static_cast<std::uint8_t>(value >> 8);
        at += width;
    }
}

std::uint8_t silenceByte(std::uint16_t formatTag, std::uint16_t bits) {
    switch (formatTag) {
        case kTagAlaw:
            return 0xD5;
        case kTagMulaw:
            return 0xFF;
        case kTagAdpcm:
            return 0x00;
        default:
            return bytesPerSample(bits) == 1 ? 0x80 : 0x00;
    }
}

// Appends by resize and copy: g++ 12 warns falsely about vector::insert of a range into an
// empty vector at -O2.
void appendBytes(Bytes& out, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + bytes.size());
    std::memcpy(out.data() + at, bytes.data(), bytes.size());
}

}  // namespace

std::uint8_t linearToAlaw(std::int16_t sample) {
    static constexpr std::array<std::int32_t, 8> kSegmentEnds{0x1F,  0x3F,  0x7F,  0xFF,
                                                              0x1FF, 0x3FF, 0x7FF, 0xFFF};
    std::int32_t value = sample >> 3;
    std::uint8_t mask = 0xD5;
    if (value < 0) {
        mask = 0x55;
        value = -value - 1;
    }
    std::int32_t segment = 0;
    while (segment < 8 && value > kSegmentEnds[static_cast<std::size_t>(segment)]) {
        ++segment;
    }
    if (segment >= 8) {
        return static_cast<std::uint8_t>(0x7F ^ mask);
    }
    const std::int32_t shift = segment < 2 ? 1 : segment;
    const std::int32_t code = (segment << 4) | ((value >> shift) & 0x0F);
    return static_cast<std::uint8_t>(code ^ mask);
}

std::uint8_t linearToMulaw(std::int16_t sample) {
    static constexpr std::array<std::int32_t, 8> kSegmentEnds{0x3F,  0x7F,  0xFF,  0x1FF,
                                                              0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    constexpr std::int32_t kBias = 0x84 >> 2;
    constexpr std::int32_t kClip = 8159;
    std::int32_t value = sample >> 2;
    std::uint8_t mask = 0xFF;
    if (value < 0) {
        value = -value;
        mask = 0x7F;
    }
    value = std::min(value, kClip) + kBias;
    std::int32_t segment = 0;
    while (segment < 8 && value > kSegmentEnds[static_cast<std::size_t>(segment)]) {
        ++segment;
    }
    if (segment >= 8) {
        return static_cast<std::uint8_t>(0x7F ^ mask);
    }
    const std::int32_t code = (segment << 4) | ((value >> (segment + 1)) & 0x0F);
    return static_cast<std::uint8_t>(code ^ mask);
}

SignalStream startSignal(const SignalShape& signal, std::uint32_t rate, std::uint16_t channels,
                         std::uint16_t formatTag, std::uint16_t bits, std::uint64_t totalFrames) {
    SignalStream stream;
    stream.signal = signal;
    stream.rate = rate;
    stream.channels = std::max<std::uint16_t>(channels, 1);
    stream.formatTag = formatTag;
    stream.bits = bits;
    stream.totalFrames = totalFrames;
    stream.noiseState = signal.seed == 0 ? 0x9E3779B9u : signal.seed;
    stream.adpcmPredicted.assign(stream.channels, 0);
    stream.adpcmStep.assign(stream.channels, kAdpcmMinStep);
    return stream;
}

void appendSignalBytes(SignalStream& stream, std::size_t byteCount, Bytes& out) {
    while (byteCount > 0) {
        const std::size_t ready = stream.pending.size() - stream.pendingStart;
        if (ready > 0) {
            const std::size_t take = std::min(ready, byteCount);
            const auto from =
                stream.pending.begin() + static_cast<std::ptrdiff_t>(stream.pendingStart);
            appendBytes(out, std::span<const std::uint8_t>(&*from, take));
            stream.pendingStart += take;
            byteCount -= take;
            continue;
        }
        if (stream.signal.kind == SignalKind::Silence) {
            // Silence codes to one repeated byte: no batches needed, which keeps large silent
            // files as fast as a plain fill.
            out.resize(out.size() + byteCount, silenceByte(stream.formatTag, stream.bits));
            return;
        }
        linearBatch(stream, stream.nextFrame, kBatchFrames, stream.linear);
        stream.nextFrame += kBatchFrames;
        const std::size_t before = out.size();
        if (codedBytesFor(stream.formatTag, stream.bits, stream.channels, kBatchFrames) <=
            byteCount) {
            // The whole batch is wanted: code it straight into the output.
            codeBatch(stream, stream.linear, out);
            byteCount -= out.size() - before;
        } else {
            stream.pending.clear();
            stream.pendingStart = 0;
            codeBatch(stream, stream.linear, stream.pending);
        }
    }
}

std::uint64_t codedBytesFor(std::uint16_t formatTag, std::uint16_t bits, std::uint16_t channels,
                            std::uint64_t frames) {
    const std::uint64_t samples = frames * std::max<std::uint16_t>(channels, 1);
    switch (formatTag) {
        case kTagAlaw:
        case kTagMulaw:
            return samples;
        case kTagAdpcm:
            return (samples + 1) / 2;
        default:
            return samples * bytesPerSample(bits);
    }
}

Bytes codedSamples(const SignalShape& signal, std::uint32_t rate, std::uint16_t channels,
                   std::uint16_t formatTag, std::uint16_t bits, std::uint32_t frames) {
    SignalStream stream = startSignal(signal, rate, channels, formatTag, bits, frames);
    Bytes out;
    const std::uint64_t size = codedBytesFor(formatTag, bits, stream.channels, frames);
    out.reserve(size);
    appendSignalBytes(stream, size, out);
    return out;
}

Bytes pcmSamples(const SignalShape& signal, std::uint32_t rate, std::uint16_t channels,
                 std::uint16_t bits, std::uint32_t frames) {
    return codedSamples(signal, rate, channels, kTagPcm, bits, frames);
}

}  // namespace tools
