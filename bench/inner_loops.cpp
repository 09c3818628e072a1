// Microbenchmarks of the inner loops: the 16-bit to 8-bit reduction (its two steps and both
// together) and every slice routine of the rate and channel conversion, for 8-bit and 16-bit
// samples. Each reports `ns_per_sample`: nanoseconds per source sample of one channel.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "sonblok/half_band_filter.h"
#include "sonriff/conversion.h"
#include "sonriff/slice_converters.h"

namespace {

// The reduction's largest slice (3072 paragraphs) and the conversion's buffer size.
constexpr std::size_t kReductionSlice = 3072 * 16;
constexpr std::size_t kConversionBuffer = 27648;

std::vector<std::uint8_t> noise(std::size_t bytes) {
    std::mt19937 generator(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> data(bytes);
    for (std::uint8_t& b : data) {
        b = static_cast<std::uint8_t>(byte(generator));
    }
    return data;
}

// Restores a slice from its copy in pieces of 1 KiB: the C library copies larger blocks with
// the string-move instruction, which on some processors runs twenty times slower for some
// placements of the two buffers, and would then dominate the time.
void restore(std::vector<std::uint8_t>& slice, const std::vector<std::uint8_t>& source) {
    constexpr std::size_t kPiece = 1024;
    for (std::size_t at = 0; at < source.size(); at += kPiece) {
        std::memcpy(slice.data() + at, source.data() + at, std::min(kPiece, source.size() - at));
    }
}

void reportPerSample(benchmark::State& state, std::size_t samplesPerIteration) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samplesPerIteration));
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(samplesPerIteration),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The steps work in place, so every pass first restores the slice from a copy; the copy of
// 48 KiB is part of the time.
void toEightBitSlice(benchmark::State& state) {
    const std::vector<std::uint8_t> source = noise(kReductionSlice);
    std::vector<std::uint8_t> block = source;
    for (auto _ : state) {
        restore(block, source);
        benchmark::DoNotOptimize(sonblok::toEightBit(block));
        benchmark::ClobberMemory();
    }
    reportPerSample(state, kReductionSlice / 2);
}
BENCHMARK(toEightBitSlice);

void halfBandDecimateSlice(benchmark::State& state) {
    const auto channels = static_cast<unsigned>(state.range(0));
    const std::vector<std::uint8_t> source = noise(kReductionSlice / 2);
    std::vector<std::uint8_t> samples = source;
    sonblok::FilterRings rings;
    for (auto _ : state) {
        restore(samples, source);
        benchmark::DoNotOptimize(sonblok::halfBandDecimate(samples, channels, rings));
        benchmark::ClobberMemory();
    }
    reportPerSample(state, source.size());
}
BENCHMARK(halfBandDecimateSlice)->ArgName("channels")->Arg(1)->Arg(2);

// Both steps on one slice of 16-bit samples, as the reduction runs them.
void reductionSlice(benchmark::State& state) {
    const auto channels = static_cast<unsigned>(state.range(0));
    const std::vector<std::uint8_t> source = noise(kReductionSlice);
    std::vector<std::uint8_t> block = source;
    sonblok::FilterRings rings;
    for (auto _ : state) {
        restore(block, source);
        const std::size_t eight = sonblok::toEightBit(block);
        benchmark::DoNotOptimize(
            sonblok::halfBandDecimate(std::span(block).first(eight), channels, rings));
        benchmark::ClobberMemory();
    }
    reportPerSample(state, kReductionSlice / 2);
}
BENCHMARK(reductionSlice)->ArgName("channels")->Arg(1)->Arg(2);

struct ConverterCase {
    const char* name;
    sonriff::Family family;
    sonriff::RatePair rates;
};

// One typical rate pair per family.
constexpr ConverterCase kConverterCases[] = {
    {"copy_22050_22050", sonriff::Family::Copy, {22050, 22050}},
    {"insert_8000_11025", sonriff::Family::Insert, {8000, 11025}},
    {"interpolate_11025_44100", sonriff::Family::Interpolate, {11025, 44100}},
    {"drop_22050_11025", sonriff::Family::Drop, {22050, 11025}},
    {"thin_44100_11025", sonriff::Family::Thin, {44100, 11025}},
};

// One full slice of the member chosen by the family, width and channel counts, at the slice
// size the conversion uses for it.
void converterSlice(benchmark::State& state, ConverterCase converterCase,
                    sonriff::SampleWidth width, int sourceChannels, int targetChannels) {
    sonriff::SoundFormat format;
    format.rates = converterCase.rates;
    format.sourceChannels = sourceChannels;
    format.targetChannels = targetChannels;
    format.width = width;
    const std::uint32_t slice = sonriff::sliceSizeFor(converterCase.family, format);
    const sonriff::SliceConverter converter =
        sonriff::sliceConverter(converterCase.family, width, sourceChannels, targetChannels);
    const std::vector<std::uint8_t> input = noise(slice);
    std::vector<std::uint8_t> output(kConversionBuffer);
    for (auto _ : state) {
        benchmark::DoNotOptimize(converter(input, output, converterCase.rates));
        benchmark::ClobberMemory();
    }
    reportPerSample(state, slice / sonriff::sampleBytes(width));
}

const int registered = [] {
    for (const ConverterCase& converterCase : kConverterCases) {
        for (const sonriff::SampleWidth width :
             {sonriff::SampleWidth::Bits8, sonriff::SampleWidth::Bits16}) {
            for (const int source : {1, 2}) {
                for (const int target : {1, 2}) {
                    const std::string name =
                        std::string("converterSlice/") + converterCase.name +
                        (width == sonriff::SampleWidth::Bits8 ? "/8bit/" : "/16bit/") +
                        (source == 2 ? "stereo_to_" : "mono_to_") +
                        (target == 2 ? "stereo" : "mono");
                    benchmark::RegisterBenchmark(name.c_str(), converterSlice, converterCase, width,
                                                 source, target);
                }
            }
        }
    }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
