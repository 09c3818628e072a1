// The choice of routine, the slice sizes and the counting of the conversion engine.

#include "sonriff/conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sonriff {
namespace {

// Each row pairs two rates with the one family they must select, and the parameterized suite below
// turns every row into its own test. Families are checked here from the rates alone; the later
// plan table adds channels and sample width, which change slice size and counting but not the
// family. Both tables hold expected values written out by hand, so a changed rule in the engine
// shows up as failing rows.
struct FamilyCase {
    std::uint32_t source;
    std::uint32_t target;
    Family family;
};

class ChooseFamilyTest : public testing::TestWithParam<FamilyCase> {};

// Feeds only the two rates to chooseFamily, so a failure here points at the thresholds and not at
// the slice arithmetic.
TEST_P(ChooseFamilyTest, PicksTheFamilyOfTheRatePair) {
    EXPECT_EQ(chooseFamily({GetParam().source, GetParam().target}), GetParam().family);
}

// The rows sit on both sides of each threshold. Exactly double still inserts (11025 to 22050),
// while 11024 to 22050 is past double and interpolates; exactly half still drops (22050 to 11025),
// while 22051 thins. A source rate of 0 must give a family too, without a division by zero. A
// further instantiation of this suite needs a prefix other than Table and CopyEdges.
INSTANTIATE_TEST_SUITE_P(
    Table, ChooseFamilyTest,
    testing::Values(
        // Within a tenth of the source rate (strictly): copied.
        FamilyCase{10500, 11025, Family::Copy}, FamilyCase{11025, 11025, Family::Copy},
        FamilyCase{11111, 11025, Family::Copy}, FamilyCase{10000, 11025, Family::Insert},
        FamilyCase{8000, 11025, Family::Insert}, FamilyCase{11025, 22050, Family::Insert},
        FamilyCase{11024, 22050, Family::Interpolate}, FamilyCase{8000, 44100, Family::Interpolate},
        FamilyCase{0, 11025, Family::Interpolate}, FamilyCase{22050, 11025, Family::Drop},
        FamilyCase{22051, 11025, Family::Thin}, FamilyCase{44100, 11025, Family::Thin},
        FamilyCase{12500, 11025, Family::Drop}));

// The edges of the copy: a difference of exactly a tenth of the source rate (floor(s / 10))
// is no longer copied, one hertz closer is, for every target rate and from either side.
INSTANTIATE_TEST_SUITE_P(
    CopyEdges, ChooseFamilyTest,
    testing::Values(FamilyCase{12250, 11025, Family::Drop}, FamilyCase{12249, 11025, Family::Drop},
                    FamilyCase{12248, 11025, Family::Copy},
                    FamilyCase{10023, 11025, Family::Insert},
                    FamilyCase{10024, 11025, Family::Copy}, FamilyCase{24500, 22050, Family::Drop},
                    FamilyCase{24499, 22050, Family::Drop}, FamilyCase{24498, 22050, Family::Copy},
                    FamilyCase{20046, 22050, Family::Insert},
                    FamilyCase{20047, 22050, Family::Copy}, FamilyCase{49000, 44100, Family::Drop},
                    FamilyCase{48999, 44100, Family::Drop}, FamilyCase{48998, 44100, Family::Copy},
                    FamilyCase{40091, 44100, Family::Insert},
                    FamilyCase{40092, 44100, Family::Copy}));

// One sound format and the whole plan expected for it.
struct PlanCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits.
    std::string name;
    std::uint32_t source;
    std::uint32_t target;
    int sourceChannels;
    int targetChannels;
    SampleWidth width;
    Family family;
    // Bytes of source taken per slice, always whole units. For 8-bit stereo from 11025 to 44100
    // the quotient 6911 becomes 6910, and for 16-bit stereo, with frames of 4 bytes, 6908. 0 means
    // that no conversion is possible.
    std::uint32_t sliceSize;
    // Not simply the frame size: the 8-bit rows expect 2 for every copy, 1 for interpolating and
    // thinning even in stereo, and 1 or 2 by source channels for inserting and dropping. The
    // 16-bit rows expect the size of a source frame, 2 or 4.
    std::uint32_t countUnit;
};

constexpr SampleWidth k8 = SampleWidth::Bits8;
constexpr SampleWidth k16 = SampleWidth::Bits16;

// Mono to stereo doubles the output, so its slices are about half as long: 13824 source bytes fill
// 27648 when copied. In the last rows, 2 x 27644 / 44100 gives 1 byte, less than an 8-bit stereo
// frame, so the size is 0; 27644 / 11025 gives 2, which holds one 8-bit frame but no 16-bit one.
const std::vector<PlanCase> kPlanCases = {
    {"CopySame", 11025, 11025, 1, 1, k8, Family::Copy, 27648, 2},
    {"CopyMonoToStereo", 11025, 11025, 1, 2, k8, Family::Copy, 13824, 2},
    {"CopyStereoToMono", 22050, 22050, 2, 1, k8, Family::Copy, 27648, 2},
    // 8000 x 27648 / 11025 = 20062.04; 8000 x 13820 / 11025 = 10028.1.
    {"InsertMono", 8000, 11025, 1, 1, k8, Family::Insert, 20062, 1},
    {"InsertMonoToStereo", 8000, 11025, 1, 2, k8, Family::Insert, 10028, 1},
    {"InsertStereoToMono", 8000, 11025, 2, 1, k8, Family::Insert, 20062, 2},
    {"InsertStereoToStereo", 8000, 11025, 2, 2, k8, Family::Insert, 20058, 2},
    // 11025 x 27644 / 44100 = 6911.
    {"InterpolateMono", 11025, 44100, 1, 1, k8, Family::Interpolate, 6911, 1},
    {"InterpolateMonoToStereo", 11025, 44100, 1, 2, k8, Family::Interpolate, 3454, 1},
    {"InterpolateStereoToMono", 11025, 44100, 2, 1, k8, Family::Interpolate, 3454, 1},
    {"InterpolateStereoToStereo", 11025, 44100, 2, 2, k8, Family::Interpolate, 6910, 1},
    {"DropMono", 22050, 11025, 1, 1, k8, Family::Drop, 27644, 1},
    {"DropMonoToStereo", 22050, 11025, 1, 2, k8, Family::Drop, 13822, 1},
    {"DropStereoToMono", 22050, 11025, 2, 1, k8, Family::Drop, 27644, 2},
    {"DropStereoToStereo", 22050, 11025, 2, 2, k8, Family::Drop, 27644, 2},
    {"ThinMono", 44100, 11025, 1, 1, k8, Family::Thin, 6911, 1},
    {"ThinMonoToStereo", 44100, 11025, 1, 2, k8, Family::Thin, 3455, 1},
    {"ThinStereoToMono", 44100, 11025, 2, 1, k8, Family::Thin, 6910, 1},
    {"ThinStereoToStereo", 44100, 11025, 2, 2, k8, Family::Thin, 6910, 1},
    // 16-bit: the same sizes rounded down to whole samples or frames.
    {"WordCopySame", 11025, 11025, 2, 2, k16, Family::Copy, 27648, 4},
    {"WordCopyMonoToStereo", 11025, 11025, 1, 2, k16, Family::Copy, 13824, 2},
    {"WordInsertMono", 8000, 11025, 1, 1, k16, Family::Insert, 20062, 2},
    {"WordInsertStereoToMono", 8000, 11025, 2, 1, k16, Family::Insert, 20060, 4},
    {"WordInsertStereoToStereo", 8000, 11025, 2, 2, k16, Family::Insert, 20056, 4},
    {"WordInterpolateMono", 11025, 44100, 1, 1, k16, Family::Interpolate, 6910, 2},
    {"WordInterpolateStereoToMono", 11025, 44100, 2, 1, k16, Family::Interpolate, 3452, 4},
    {"WordInterpolateStereoToStereo", 11025, 44100, 2, 2, k16, Family::Interpolate, 6908, 4},
    {"WordDropMonoToStereo", 22050, 11025, 1, 2, k16, Family::Drop, 13822, 2},
    {"WordThinMonoToStereo", 44100, 11025, 1, 2, k16, Family::Thin, 3454, 2},
    {"WordThinStereoToStereo", 44100, 11025, 2, 2, k16, Family::Thin, 6908, 4},
    // No conversion: no source rate, or rates so far apart that not one unit makes a slice.
    {"NoSourceRate", 0, 11025, 1, 1, k8, Family::Interpolate, 0, 1},
    {"StereoAtTwoHertz", 2, 44100, 2, 2, k8, Family::Interpolate, 0, 1},
    {"WordStereoAtOneHertz", 1, 11025, 2, 2, k16, Family::Interpolate, 0, 4},
    // The same block in 8 bits still makes a slice of one frame.
    {"StereoAtOneHertz", 1, 11025, 2, 2, k8, Family::Interpolate, 2, 1},
};

class PlanConversionTest : public testing::TestWithParam<PlanCase> {};

// The three checks are EXPECTs, so one run shows every field that differs; a wrong family usually
// explains a wrong size or unit as well.
TEST_P(PlanConversionTest, SizesTheSlicesAndCountsTheBlock) {
    const PlanCase& c = GetParam();
    const ConversionPlan plan = planConversion(
        SoundFormat{{c.source, c.target}, c.sourceChannels, c.targetChannels, c.width});
    EXPECT_EQ(plan.family, c.family);
    EXPECT_EQ(plan.sliceSize, c.sliceSize);
    EXPECT_EQ(plan.countUnit, c.countUnit);
}

// Names each test after its row instead of its index, so rows can be added or reordered without
// renaming the others.
INSTANTIATE_TEST_SUITE_P(Table, PlanConversionTest, testing::ValuesIn(kPlanCases),
                         [](const testing::TestParamInfo<PlanCase>& case_info) {
                             return case_info.param.name;
                         });

}  // namespace
}  // namespace sonriff
