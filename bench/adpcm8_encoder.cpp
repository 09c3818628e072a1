// The 8-bit ADPCM encoders on 60 s of sound at 22,050 Hz, mono: the exact search on each kind of
// vector units the processor has, and the greedy search of tools/ beside it, on a music-like
// clip and a speech-like one. Each row reports `x_real_time` (seconds of sound encoded per
// second), `snr_dB` (of the decoded sound against the input) and, for the exact search, the
// longest disagreement of its paths in samples (`disagreement`) and the times its window was
// full (`forced`, 0 when the result is the exact optimum).
//
//   adpcm8_bench [--benchmark_filter=REGEX] [--benchmark_repetitions=N]

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/adpcm8.h"
#include "codecs/adpcm8_encoder.h"
#include "tools/voc_encoders.h"

namespace {

constexpr std::uint32_t kRate = 22050;
constexpr std::size_t kFrames = 60 * kRate;

enum Clip { kMusic, kSpeech };

const std::vector<std::int32_t>& clip(int which) {
    static const auto make = [](const std::vector<std::int16_t>& samples) {
        std::vector<std::int32_t> x;
        for (const std::int16_t s : samples) {
            x.push_back(tools::packedAdpcmInputOf(s));
        }
        return x;
    };
    static const std::vector<std::int32_t> music = make(tools::musicClip(kRate, kFrames));
    static const std::vector<std::int32_t> speech = make(tools::speechClip(kRate, kFrames));
    return which == kSpeech ? speech : music;
}

double snrOf(codecs::PackedAdpcmKind kind, const std::vector<std::uint8_t>& bytes,
             const std::vector<std::int32_t>& x) {
    codecs::PackedAdpcmState state;
    std::vector<std::uint8_t> decoded;
    codecs::decodePackedAdpcm8(kind, bytes, 1, state, decoded);
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double wanted = x[i] / 256.0 - 128;
        const double miss = decoded[i] - 128 - wanted;
        signal += wanted * wanted;
        noise += miss * miss;
    }
    return 10 * std::log10(signal / noise);
}

void exact(benchmark::State& state) {
    const auto kind = static_cast<codecs::PackedAdpcmKind>(state.range(0));
    const auto units = static_cast<codecs::VectorUnits>(state.range(1));
    const std::vector<std::int32_t>& x = clip(static_cast<int>(state.range(2)));
    if (units > codecs::availableVectorUnits()) {
        state.SkipWithError("the processor lacks these vector units");
        return;
    }
    std::vector<std::uint8_t> symbols;
    codecs::Adpcm8EncoderReport report;
    for (auto _ : state) {
        codecs::Adpcm8EncoderOptions options;
        options.units = units;
        codecs::Adpcm8Encoder encoder(kind, options);
        symbols.clear();
        encoder.push(x, symbols);
        encoder.finish(codecs::packedAdpcmPadding(kind, x.size()), symbols);
        report = encoder.report();
        benchmark::DoNotOptimize(symbols.data());
    }
    std::vector<std::uint8_t> bytes{symbols[0]};
    codecs::PackedAdpcmPacker packer{kind};
    for (std::size_t i = 1; i < symbols.size(); ++i) {
        codecs::packPackedAdpcmCode(packer, symbols[i], bytes);
    }
    state.counters["x_real_time"] = benchmark::Counter(
        60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["snr_dB"] = snrOf(kind, bytes, x);
    state.counters["disagreement"] = static_cast<double>(report.longestDisagreement);
    state.counters["forced"] = static_cast<double>(report.forcedDecisions);
}

void greedy(benchmark::State& state) {
    const auto kind = static_cast<codecs::PackedAdpcmKind>(state.range(0));
    const std::vector<std::int32_t>& x = clip(static_cast<int>(state.range(1)));
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        bytes = tools::encodePackedAdpcm8Greedy(kind, x, 1);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["x_real_time"] = benchmark::Counter(
        60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["snr_dB"] = snrOf(kind, bytes, x);
}

// Coding (1: 4 bits, 2: 2.6 bits, 3: 2 bits), vector units (0 plain, 1 AVX2, 2 AVX-512), clip
// (0 music, 1 speech).
BENCHMARK(exact)
    ->ArgNames({"coding", "units", "clip"})
    ->ArgsProduct({{1, 2, 3}, {0, 1, 2}, {kMusic, kSpeech}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(greedy)
    ->ArgNames({"coding", "clip"})
    ->ArgsProduct({{1, 2, 3}, {kMusic, kSpeech}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
