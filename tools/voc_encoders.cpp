/*
 * Turns samples into ADPCM bytes and makes clips to try the encoders on. The two searching
 * encoders run closed loop: each trial decodes on a copy of the channel state, then the winning
 * code is decoded on the real state, so the next search starts where a decoder would stand. The
 * exact encoder is instead fed one channel at a time, and the codes are interleaved afterwards.
 * Both 8-bit paths share codeCount and slotOf, which fix the same stream layout for them. Each
 * clip draws from one seeded generator, so the order of the draws is part of the result.
 */
#include "tools/voc_encoders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>

#include "codecs/adpcm4.h"
#include "codecs/adpcm8_encoder.h"

namespace tools {

namespace {

// Leaves `channel` untouched; the caller must decode the returned code on it to move on. On equal
// errors the lower code wins, and a bestError of -1 means that nothing has been tried yet.
unsigned bestAdpcm4Code(const codecs::Adpcm4Channel& channel, int wanted) {
    unsigned best = 0;
    int bestError = -1;
    for (unsigned code = 0; code < 16; ++code) {
        codecs::Adpcm4Channel trial = channel;
        const int error = std::abs(codecs::decodeAdpcm4Code(trial, code) - wanted);
        if (bestError < 0 || error < bestError) {
            best = code;
            bestError = error;
        }
    }
    return best;
}

// The codes of a stream in order: the channel of each, and whether it is the short third code
// of a 2.6-bit byte.
struct CodeSlot {
    unsigned channel;
    bool shortCode;
};

// Stereo code 5 of a 2.6-bit stream, for example, belongs to channel 1 (5 % 2) and is a short one
// (5 % 3 == 2).
CodeSlot slotOf(codecs::PackedAdpcmKind kind, unsigned channels, std::size_t code) {
    return {channels == 2 ? static_cast<unsigned>(code % 2) : 0,
            kind == codecs::PackedAdpcmKind::Bits2_6 && code % 3 == 2};
}

// The number of codes after the reference bytes: every other sample, and those that fill the
// last byte.
std::size_t codeCount(codecs::PackedAdpcmKind kind, std::size_t frames, unsigned channels) {
    const std::size_t perByte = codecs::packedAdpcmSamplesPerByte(kind);
    // The first frame travels as reference bytes, so `frames` must be at least 1 or the
    // subtraction wraps. Five mono frames at three codes a byte need 4 codes, rounded up to 6.
    const std::size_t codes = (frames - 1) * channels;
    return (codes + perByte - 1) / perByte * perByte;
}

unsigned bestPackedCode(codecs::PackedAdpcmKind kind, const codecs::PackedAdpcmChannel& channel,
                        bool shortCode, std::int32_t wanted) {
    const unsigned codes = 1U << codecs::packedAdpcmRule(kind).codeBits;
    unsigned best = 0;
    std::int32_t bestError = -1;
    // A short code can only be even, so the odd ones are skipped.
    for (unsigned code = 0; code < codes; code += shortCode ? 2 : 1) {
        codecs::PackedAdpcmChannel trial = channel;
        // The decoder's value is on the 8-bit scale; the factor brings it to the finer units of
        // `wanted` before they are compared.
        const std::int32_t error = std::abs(
            codecs::kAdpcm8InputOne * codecs::decodePackedAdpcmCode(kind, trial, code) - wanted);
        if (bestError < 0 || error < bestError) {
            best = code;
            bestError = error;
        }
    }
    return best;
}

// Adding half a unit rounds to nearest: 32768 gives 128. The clamp is needed at the top, where
// 65535 would round to 256.
std::uint8_t nearestByte(std::int32_t sample) {
    return static_cast<std::uint8_t>(
        std::clamp((sample + codecs::kAdpcm8InputOne / 2) / codecs::kAdpcm8InputOne, 0, 255));
}

}  // namespace

std::vector<std::uint8_t> encodeAdpcm4(std::span<const std::int16_t> samples, unsigned channels) {
    std::vector<std::uint8_t> bytes;
    if (samples.empty()) {
        return bytes;
    }
    bytes.reserve((samples.size() + 1) / 2);
    codecs::Adpcm4State state;
    // In mono both codes of a byte run through channel 0, one after the other, so the low code is
    // searched only after the high one has been applied.
    const unsigned second = channels == 2 ? 1 : 0;
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        const int high = samples[i];
        const int low = i + 1 < samples.size() ? samples[i + 1] : samples[i];
        const unsigned highCode = bestAdpcm4Code(state.channels[0], high);
        codecs::decodeAdpcm4Code(state.channels[0], highCode);
        const unsigned lowCode = bestAdpcm4Code(state.channels[second], low);
        codecs::decodeAdpcm4Code(state.channels[second], lowCode);
        bytes.push_back(static_cast<std::uint8_t>(highCode << 4 | lowCode));
    }
    return bytes;
}

std::vector<std::uint8_t> encodePackedAdpcm8(codecs::PackedAdpcmKind kind, PackedAdpcmInput samples,
                                             unsigned channels) {
    channels = channels == 2 ? 2 : 1;
    const std::size_t frames = samples.size() / channels;
    std::vector<std::uint8_t> bytes;
    if (frames == 0) {
        return bytes;
    }
    const std::size_t codes = codeCount(kind, frames, channels);
    std::vector<std::vector<std::uint8_t>> symbols(channels);
    for (unsigned c = 0; c < channels; ++c) {
        codecs::Adpcm8EncoderOptions options;
        // Code n of this channel sits at n * channels + c in the interleaved stream. The encoder
        // works on one channel alone and needs this to know which of its codes are short.
        options.codeStride = channels;
        options.codeOffset = c;
        codecs::Adpcm8Encoder encoder(kind, options);
        std::vector<std::int32_t> channel;
        for (std::size_t i = c; i < frames * channels; i += channels) {
            channel.push_back(samples[i]);
        }
        encoder.push(channel, symbols[c]);
        // The channel's share of the codes past its last sample.
        const std::size_t own = (codes + channels - 1 - c) / channels;
        // `own` counts the stream's codes that fall to this channel, and frames - 1 of them carry
        // samples. Two stereo frames at three codes a byte give 3 codes: channel 0 owns 2 and gets
        // one filler, channel 1 owns 1 and gets none.
        encoder.finish(static_cast<unsigned>(own - (frames - 1)), symbols[c]);
        bytes.push_back(symbols[c][0]);
    }
    codecs::PackedAdpcmPacker packer{kind};
    for (std::size_t code = 0; code < codes; ++code) {
        const unsigned c = slotOf(kind, channels, code).channel;
        // Symbol 0 is the reference byte, already written, hence the 1 in the index. As `codes`
        // fills whole bytes, no code is left waiting in the packer.
        packPackedAdpcmCode(packer, symbols[c][1 + code / channels], bytes);
    }
    return bytes;
}

std::vector<std::uint8_t> encodePackedAdpcm8Greedy(codecs::PackedAdpcmKind kind,
                                                   PackedAdpcmInput samples, unsigned channels) {
    channels = channels == 2 ? 2 : 1;
    const std::size_t frames = samples.size() / channels;
    std::vector<std::uint8_t> bytes;
    if (frames == 0) {
        return bytes;
    }
    std::array<codecs::PackedAdpcmChannel, 2> state{};
    for (unsigned c = 0; c < channels; ++c) {
        bytes.push_back(nearestByte(samples[c]));
        // Starts from the rounded byte, not from the sample, because the byte is all that a
        // decoder gets.
        state[c] = {bytes.back(), 0};
    }
    codecs::PackedAdpcmPacker packer{kind};
    const std::size_t codes = codeCount(kind, frames, channels);
    for (std::size_t code = 0; code < codes; ++code) {
        const CodeSlot slot = slotOf(kind, channels, code);
        // Code 0 belongs to frame 1. With five mono frames and 6 codes, codes 4 and 5 would ask
        // for frames 5 and 6 and are held at frame 4.
        const std::size_t frame = std::min(1 + code / channels, frames - 1);
        const std::int32_t wanted = samples[frame * channels + slot.channel];
        const unsigned best = bestPackedCode(kind, state[slot.channel], slot.shortCode, wanted);
        codecs::decodePackedAdpcmCode(kind, state[slot.channel], best);
        packPackedAdpcmCode(packer, best, bytes);
    }
    return bytes;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// The clamp keeps the result within 16 bits; -1.0 becomes -32767.
std::int16_t toSample(double value) {
    return static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0));
}

// A two-pole resonance at `frequency` with bandwidth `width`, run on `input`.
struct Resonance {
    double y1 = 0;
    double y2 = 0;
    double run(double input, double frequency, double width, std::uint32_t rate) {
        // The pole radius: a wider band gives a smaller r and a faster decay. The state keeps the
        // unscaled output, and only the returned value is scaled by 1 - r.
        const double r = std::exp(-kPi * width / rate);
        const double y = input + 2 * r * std::cos(2 * kPi * frequency / rate) * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        return y * (1 - r);
    }
};

}  // namespace

std::vector<std::int16_t> musicClip(std::uint32_t rate, std::size_t frames, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> degree(0, 7);
    std::normal_distribution<double> hiss(0.0, 0.004);
    constexpr int kScale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    // `rate` must be at least 4, since this length is a divisor below.
    const std::size_t noteLength = rate / 4;
    std::vector<std::int16_t> out;
    out.reserve(frames);
    double note = 440;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t inNote = i % noteLength;
        if (inNote == 0) {
            note = 261.63 * std::pow(2.0, kScale[degree(random)] / 12.0);
        }
        const double t = static_cast<double>(i) / rate;
        const double since = static_cast<double>(inNote) / rate;
        // Rises to full level in 5 ms (0.005 * 200 = 1), then decays to about 0.37 by the end of
        // the quarter second.
        const double envelope = std::exp(-4.0 * since) * std::min(1.0, since * 200);
        double value = 0;
        for (int harmonic = 1; harmonic <= 5; ++harmonic) {
            // The harmonics add up to at most 0.685 and the chord to 0.18, which leaves room below
            // 1.0 for the hiss.
            value += envelope * 0.3 / harmonic * std::sin(2 * kPi * note * harmonic * t);
        }
        for (const double chord : {130.81, 164.81, 196.0}) {
            value += 0.06 * std::sin(2 * kPi * chord * t);
        }
        out.push_back(toSample(value + hiss(random)));
    }
    return out;
}

std::vector<std::int16_t> speechClip(std::uint32_t rate, std::size_t frames, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::array<Resonance, 3> tract{};
    Resonance hissBand;
    std::vector<std::int16_t> out;
    out.reserve(frames);
    const std::size_t syllable = rate / 5;
    double phase = 0;
    std::array<double, 3> formants{700, 1200, 2500};
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t inSyllable = i % syllable;
        const std::size_t word = i / (syllable * 4);
        if (inSyllable == 0) {
            // A braced list is evaluated left to right, so the three draws fall in a fixed order
            // and the seed gives the same formants.
            formants = {300 + 600 * unit(random), 900 + 1400 * unit(random),
                        2200 + 800 * unit(random)};
        }
        // A word is four syllables; the last one of every second word is silent, so syllables 7
        // and 15 are pauses.
        const bool pause = (i / syllable) % 4 == 3 && word % 2 == 1;
        const bool hissed = inSyllable < syllable / 5;
        const double t = static_cast<double>(inSyllable) / static_cast<double>(syllable);
        const double pitch =
            110 + 30 * std::sin(2 * kPi * t) + 20.0 * static_cast<double>(word % 3);
        phase += pitch / rate;
        // A pulse lasts one sample, where the phase passes 1. This must be tested before the whole
        // part is removed; the fraction kept carries the exact pitch over to the next period.
        const double pulse = phase >= 1 ? 1.0 : 0.0;
        phase -= std::floor(phase);
        double voiced = 0;
        for (std::size_t f = 0; f < tract.size(); ++f) {
            const double order = static_cast<double>(f);
            // The resonances run on every sample, also under a pause or a hiss, so their state is
            // continuous when the voice returns.
            voiced += tract[f].run(pulse * 40, formants[f], 80 + 40 * order, rate) / (1 + order);
        }
        const double consonant = hissBand.run(noise(random), 4500, 2000, rate) * 0.6;
        const double envelope = std::sin(kPi * t);
        const double value = pause ? 0.002 * noise(random) : hissed ? consonant : voiced * envelope;
        out.push_back(toSample(value));
    }
    return out;
}

}  // namespace tools
