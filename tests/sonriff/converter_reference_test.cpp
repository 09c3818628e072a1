// Every slice routine against a plain reference that applies its family's rule unit by unit,
// on long random slices of the sizes the engine uses: the routines take shortcuts (inserted
// units counted at once, values packed into words, the repeating pattern of dropped units),
// and these must give exactly the units the rule gives, for every rate pair.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sonriff/conversion.h"
#include "sonriff/slice_converters.h"

namespace sonriff {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Rounds toward minus infinity, for sums of signed samples.
int floorDivide(int value, int divisor) {
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

struct Reference {
    SampleWidth width;
    int sourceChannels;
    int targetChannels;
    Bytes out;

    int lowest() const { return width == SampleWidth::Bits16 ? -32768 : 0; }
    int highest() const { return width == SampleWidth::Bits16 ? 32767 : 255; }
    std::size_t unitBytes() const { return sampleBytes(width) * (sourceChannels == 2 ? 2 : 1); }

    int sample(const Bytes& in, std::size_t at) const {
        if (width == SampleWidth::Bits8) {
            return in[at];
        }
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(in[at] | (in[at + 1] << 8)));
    }
    // The unit at `index`: left and right (right = left for a mono source).
    std::pair<int, int> unit(const Bytes& in, std::size_t index) const {
        const std::size_t at = index * unitBytes();
        const int left = sample(in, at);
        return {left, sourceChannels == 2 ? sample(in, at + sampleBytes(width)) : left};
    }
    void put(int value) {
        const auto bits = static_cast<std::uint16_t>(value);
        out.push_back(static_cast<std::uint8_t>(bits));
        if (width == SampleWidth::Bits16) {
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
        }
    }
    // The output form of a unit.
    void emit(std::pair<int, int> u) {
        if (sourceChannels == 2 && targetChannels != 2) {
            put(floorDivide(u.first + u.second, 2));
        } else if (sourceChannels == 2) {
            put(u.first);
            put(u.second);
        } else {
            put(u.first);
            if (targetChannels == 2) {
                put(u.first);
            }
        }
    }
    void emitValue(int value) {
        put(value);
        if (targetChannels == 2) {
            put(value);
        }
    }
};

// The members that leave the last whole unit of every slice alone: interpolation needs the
// unit after each one it emits, so the last is neither emitted nor used; thinning does not look
// at the last unit; inserting stereo to stereo takes a frame only while a whole frame follows
// it. Every other member takes every whole unit.
struct LastUnitRow {
    Family family;
    int sourceChannels;
    int targetChannels;
    bool lastUnitLeft;
};

constexpr LastUnitRow kLastUnitRows[] = {
    {Family::Copy, 1, 1, false},       {Family::Copy, 1, 2, false},
    {Family::Copy, 2, 1, false},       {Family::Copy, 2, 2, false},
    {Family::Insert, 1, 1, false},     {Family::Insert, 1, 2, false},
    {Family::Insert, 2, 1, false},     {Family::Insert, 2, 2, true},
    {Family::Interpolate, 1, 1, true}, {Family::Interpolate, 1, 2, true},
    {Family::Interpolate, 2, 1, true}, {Family::Interpolate, 2, 2, true},
    {Family::Drop, 1, 1, false},       {Family::Drop, 1, 2, false},
    {Family::Drop, 2, 1, false},       {Family::Drop, 2, 2, false},
    {Family::Thin, 1, 1, true},        {Family::Thin, 1, 2, true},
    {Family::Thin, 2, 1, true},        {Family::Thin, 2, 2, true},
};

bool lastUnitLeft(Family family, int sourceChannels, int targetChannels) {
    for (const LastUnitRow& row : kLastUnitRows) {
        if (row.family == family && row.sourceChannels == sourceChannels &&
            row.targetChannels == targetChannels) {
            return row.lastUnitLeft;
        }
    }
    ADD_FAILURE() << "no row for the member";
    return false;
}

Bytes referenceSlice(Family family, SampleWidth width, int sourceChannels, int targetChannels,
                     const Bytes& in, RatePair rates) {
    Reference r{width, sourceChannels, targetChannels, {}};
    const std::uint64_t s = rates.source;
    const std::uint64_t t = rates.target;
    std::size_t units = in.size() / r.unitBytes();
    if (lastUnitLeft(family, sourceChannels, targetChannels)) {
        units = units == 0 ? 0 : units - 1;
    }
    std::uint64_t acc = 0;
    for (std::size_t i = 0; i < units; ++i) {
        const std::pair<int, int> u = r.unit(in, i);
        switch (family) {
            case Family::Copy:
                r.emit(u);
                break;
            case Family::Insert:
                acc += t - s;
                if (acc > s) {
                    acc -= s;
                    const std::pair<int, int> p = r.unit(in, i - 1);
                    if (sourceChannels != 2) {
                        r.emitValue(floorDivide(p.first + u.first, 2));
                    } else if (targetChannels != 2) {
                        r.put(floorDivide(p.first + p.second + u.first + u.second, 4));
                    } else {
                        r.put(floorDivide(p.first + u.first, 2));
                        r.put(floorDivide(p.second + u.second, 2));
                    }
                }
                r.emit(u);
                break;
            case Family::Interpolate: {
                acc += t - s;
                r.emit(u);
                const std::pair<int, int> x = r.unit(in, i + 1);
                const int k = static_cast<int>(t / s - 1);
                const int step =
                    x.first >= u.first ? (x.first - u.first) / k : -((u.first - x.first) / k);
                int value = u.first;
                while (acc > s) {
                    acc -= s;
                    if (sourceChannels == 2) {
                        r.emit(x);
                    } else {
                        value = std::clamp(value + step, r.lowest(), r.highest());
                        r.emitValue(value);
                    }
                }
                break;
            }
            case Family::Drop:
                acc += s - t;
                if (acc > s) {
                    acc -= s;
                } else {
                    r.emit(u);
                }
                break;
            case Family::Thin:
                if (acc < t) {
                    acc += s - t;
                    r.emit(u);
                } else {
                    acc -= t;
                }
                break;
        }
    }
    return r.out;
}

struct RateCase {
    std::uint32_t source;
    std::uint32_t target;
};

// Pairs for every family: exact ratios (the accumulator's remainder 0), short and long
// periods of dropped units, ratios just past 2 and beyond 8 for interpolation.
constexpr RateCase kRates[] = {
    {22050, 11025}, {44100, 22050}, {22050, 16000}, {48000, 44100}, {44100, 32000}, {22222, 11025},
    {11111, 11025}, {16001, 11025}, {8000, 11025},  {10000, 11025}, {11025, 22050}, {11025, 44100},
    {10989, 44100}, {8000, 44100},  {11025, 22051}, {5000, 44100},  {3906, 44100},  {8000, 24000},
    {44100, 11025}, {45454, 11025}, {22050, 5512},  {96000, 11025}, {11025, 11025},
};

class ConverterReference
    : public testing::TestWithParam<std::tuple<RateCase, SampleWidth, int, int>> {};

TEST_P(ConverterReference, LongSlicesGiveTheUnitsOfTheRule) {
    const auto [rates, width, sourceChannels, targetChannels] = GetParam();
    const SoundFormat format{{rates.source, rates.target}, sourceChannels, targetChannels, width};
    const ConversionPlan plan = planConversion(format);
    ASSERT_TRUE(conversionDefined(plan));
    std::mt19937 random(rates.source ^ (rates.target << 3));
    for (const std::size_t size : {std::size_t{plan.sliceSize}, std::size_t{plan.sliceSize} / 3 + 1,
                                   std::size_t{129}, std::size_t{7}, std::size_t{2}}) {
        Bytes input(size);
        for (std::uint8_t& byte : input) {
            // Runs near the limits as well as noise, so that interpolated values are limited.
            const unsigned roll = random() % 8;
            byte = roll == 0 ? 0 : roll == 1 ? 255 : static_cast<std::uint8_t>(random());
        }
        Bytes output(4 * 27648, 0xEE);
        const std::size_t produced = plan.converter(input, output, plan.rates);
        const Bytes expected =
            referenceSlice(plan.family, width, sourceChannels, targetChannels, input, plan.rates);
        ASSERT_EQ(Bytes(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(produced)),
                  expected)
            << "slice of " << size << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Members, ConverterReference,
    testing::Combine(testing::ValuesIn(kRates),
                     testing::Values(SampleWidth::Bits8, SampleWidth::Bits16),
                     testing::Values(1, 2), testing::Values(1, 2)),
    [](const auto& case_info) {
        const RateCase rates = std::get<0>(case_info.param);
        return std::to_string(rates.source) + "_to_" + std::to_string(rates.target) +
               (std::get<1>(case_info.param) == SampleWidth::Bits8 ? "_8bit_" : "_16bit_") +
               (std::get<2>(case_info.param) == 2 ? "stereo_to_" : "mono_to_") +
               (std::get<3>(case_info.param) == 2 ? "stereo" : "mono");
    });

}  // namespace
}  // namespace sonriff
