// Microbenchmarks of the inner loops: the 16-bit to 8-bit reduction (its two steps and both
// together), every slice routine of the rate and channel conversion, for 8-bit and 16-bit
// samples, sonconv's sample converter for the conversions users run most, and the ADPCM
// decoders. Each reports `ns_per_sample`: nanoseconds per source sample of one channel.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "codecs/adpcm4.h"
#include "codecs/adpcm8.h"
#include "sonblok/half_band_filter.h"
#include "sonconv/convert/rate/dither.h"
#include "sonconv/convert/sample_converter.h"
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

struct SampleCase {
    const char* name;
    sonconv::SampleCoding in;
    std::uint16_t inChannels;
    sonconv::SampleCoding out;
    std::uint16_t outChannels;
};

constexpr SampleCase kSampleCases[] = {
    {"s16_to_u8", sonconv::SampleCoding::Signed16, 2, sonconv::SampleCoding::Unsigned8, 2},
    {"s16_to_alaw", sonconv::SampleCoding::Signed16, 2, sonconv::SampleCoding::Alaw, 2},
    {"s16_to_mulaw", sonconv::SampleCoding::Signed16, 2, sonconv::SampleCoding::Mulaw, 2},
    {"s16_stereo_to_mono", sonconv::SampleCoding::Signed16, 2, sonconv::SampleCoding::Signed16, 1},
    {"s24_to_s16", sonconv::SampleCoding::Signed24, 2, sonconv::SampleCoding::Signed16, 2},
    {"s32_to_s16", sonconv::SampleCoding::Signed32, 2, sonconv::SampleCoding::Signed16, 2},
    {"f32_to_s16", sonconv::SampleCoding::Float32, 2, sonconv::SampleCoding::Signed16, 2},
    {"f64_to_s16", sonconv::SampleCoding::Float64, 2, sonconv::SampleCoding::Signed16, 2},
    {"u8_to_s16", sonconv::SampleCoding::Unsigned8, 2, sonconv::SampleCoding::Signed16, 2},
};

sonconv::StreamFormat streamFormat(sonconv::SampleCoding coding, std::uint16_t channels) {
    sonconv::StreamFormat format;
    format.rate = 44100;
    format.channels = channels;
    format.coding = coding;
    format.validBits = static_cast<std::uint16_t>(sonconv::bytesPerSample(coding) * 8);
    return format;
}

// One slice of the pipeline (64 KiB of input) through the converter, on the baseline's loops
// or AVX2's or AVX-512's; floats are noise scaled into +-1.0 so that they take the path of real
// sound rather than of huge values.
void sampleConverterSlice(benchmark::State& state, SampleCase sampleCase,
                          sonconv::ConverterLoop loop) {
    const sonconv::StreamFormat in = streamFormat(sampleCase.in, sampleCase.inChannels);
    sonconv::SampleConverter converter(in, streamFormat(sampleCase.out, sampleCase.outChannels),
                                       loop);
    constexpr std::size_t kSliceBytes = 65536;
    std::vector<std::uint8_t> input = noise(kSliceBytes);
    if (sampleCase.in == sonconv::SampleCoding::Float32) {
        for (std::size_t at = 0; at + 4 <= input.size(); at += 4) {
            const float value = static_cast<float>(input[at]) / 128.0F - 1.0F;
            std::memcpy(input.data() + at, &value, sizeof value);
        }
    } else if (sampleCase.in == sonconv::SampleCoding::Float64) {
        for (std::size_t at = 0; at + 8 <= input.size(); at += 8) {
            const double value = static_cast<double>(input[at]) / 128.0 - 1.0;
            std::memcpy(input.data() + at, &value, sizeof value);
        }
    }
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        out.clear();
        converter.convert(input, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, kSliceBytes / sonconv::bytesPerSample(sampleCase.in));
}

// A piece of the rate stage (4096 stereo frames) of TPDF dither values, made on the baseline
// path or eight at a time (where the processor has it); and the same piece of noise quantised
// to 8 bits with them on either path, at full scale (where nearly every block of the quantiser
// reaches past the width and is clipped) and at half scale (where none does).
constexpr std::size_t kDitherPiece = 8192;

// The dither path a benchmark's first argument names (0 the baseline, 1 the wide one); none,
// with the benchmark skipped, where this processor lacks the wide one.
std::optional<sonconv::DitherPath> ditherPathOf(benchmark::State& state) {
    const auto path =
        state.range(0) == 0 ? sonconv::DitherPath::baseline : sonconv::DitherPath::wide;
    if (path == sonconv::DitherPath::wide && !sonconv::widePathAvailable()) {
        state.SkipWithError("this processor lacks the wide path");
        return std::nullopt;
    }
    return path;
}

void ditherFill(benchmark::State& state) {
    const std::optional<sonconv::DitherPath> path = ditherPathOf(state);
    if (!path) {
        return;
    }
    sonconv::TpdfDither dither(sonconv::TpdfDither::kSeed, *path);
    std::vector<float> values(kDitherPiece);
    for (auto _ : state) {
        dither.fill(values);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, kDitherPiece);
}
BENCHMARK(ditherFill)->ArgName("wide")->Arg(0)->Arg(1);

void quantise8Dithered(benchmark::State& state) {
    const std::optional<sonconv::DitherPath> path = ditherPathOf(state);
    if (!path) {
        return;
    }
    const float level = state.range(1) == 0 ? 1.0F : 0.5F;
    const std::vector<std::uint8_t> bytes = noise(kDitherPiece);
    std::vector<float> in(kDitherPiece);
    std::transform(bytes.begin(), bytes.end(), in.begin(), [level](std::uint8_t b) {
        return (static_cast<float>(b) / 128.0F - 1.0F) * level;
    });
    std::vector<std::uint8_t> out(kDitherPiece);
    sonconv::TpdfDither dither(sonconv::TpdfDither::kSeed, *path);
    for (auto _ : state) {
        sonconv::quantise8(in, out, &dither);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, kDitherPiece);
}
BENCHMARK(quantise8Dithered)->ArgNames({"wide", "half"})->ArgsProduct({{0, 1}, {0, 1}});

const int registeredSampleCases = [] {
    for (const SampleCase& sampleCase : kSampleCases) {
        for (const auto loop : {sonconv::ConverterLoop::Baseline, sonconv::ConverterLoop::Avx2,
                                sonconv::ConverterLoop::Avx512}) {
            const std::string name = std::string("sampleConverterSlice/") + sampleCase.name + "/" +
                                     sonconv::loopName(loop);
            benchmark::RegisterBenchmark(name.c_str(), sampleConverterSlice, sampleCase, loop);
        }
    }
    return 0;
}();

// The ADPCM decoders on one piece the VOC player takes (256 KiB of codes, random: every code
// as likely, so no branch could be predicted), into the bytes the pipeline takes; the state
// runs on from pass to pass as from piece to piece.
constexpr std::size_t kAdpcmPiece = 256 * 1024;

// The decoder in each compiled form: 0 the one for any processor, 1 the SSE4.1 one (skipped
// where the processor lacks it).
void adpcm4Piece(benchmark::State& state) {
    const auto channels = static_cast<unsigned>(state.range(0));
    const auto units =
        state.range(1) == 0 ? codecs::Adpcm4Units::Plain : codecs::Adpcm4Units::Sse41;
    if (units != codecs::Adpcm4Units::Plain && codecs::availableAdpcm4Units() != units) {
        state.SkipWithError("this processor lacks SSE4.1");
        return;
    }
    const std::vector<std::uint8_t> codes = noise(kAdpcmPiece);
    std::vector<std::uint8_t> out(codecs::kAdpcm4BytesOut * codes.size());
    codecs::Adpcm4State decoder;
    for (auto _ : state) {
        codecs::decodeAdpcm4LeWith(units, codes, channels, decoder, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, 2 * codes.size() / channels);
}
BENCHMARK(adpcm4Piece)->ArgNames({"channels", "sse41"})->ArgsProduct({{1, 2}, {0, 1}});

void adpcm8Piece(benchmark::State& state) {
    const auto kind = static_cast<codecs::PackedAdpcmKind>(state.range(0));
    const auto channels = static_cast<unsigned>(state.range(1));
    const std::vector<std::uint8_t> codes = noise(kAdpcmPiece);
    std::vector<std::uint8_t> out(codecs::packedAdpcmSamplesPerByte(kind) * codes.size());
    codecs::PackedAdpcmState decoder;
    for (auto _ : state) {
        codecs::decodePackedAdpcm8Into(kind, codes, channels, decoder, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, codecs::packedAdpcmSamplesPerByte(kind) * codes.size() / channels);
}
BENCHMARK(adpcm8Piece)->ArgNames({"method", "channels"})->ArgsProduct({{1, 2, 3}, {1, 2}});

}  // namespace

BENCHMARK_MAIN();
