// Forming names: the completed source, the default and batch targets, the drive prefix.

#include "sonblok/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace sonblok {
namespace {

// Checks how a typed source name gets its ".WAV" ending and how target names are formed. Each
// table row is completed first, and that result feeds the default target; batch names are checked
// separately on literals.
struct NameCase {
    const char* label;
    std::string typed;
    std::string source;  // after ".WAV" is completed
    // Only the part after the last backslash survives: "C:\SND\BELL.WAV" gives "BELL.VOC", but
    // "D:BELL.WAV" has no backslash and keeps "D:".
    std::string target;  // the default target of single-file mode
};

class NameForming : public testing::TestWithParam<NameCase> {};

TEST_P(NameForming, CompletesSourceAndFormsDefaultTarget) {
    const NameCase& c = GetParam();
    const std::string source = withWaveExtension(c.typed);
    EXPECT_EQ(source, c.source);
    // Takes the completed name, not the typed one, so a wrong completion can fail this check too.
    EXPECT_EQ(defaultTargetName(source), c.target);
}

// Labels become test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Names, NameForming,
    testing::Values(NameCase{"bare", "bell", "bell.WAV", "bell.VOC"},
                    NameCase{"hasExtension", "BELL.WAV", "BELL.WAV", "BELL.VOC"},
                    NameCase{"extensionLowerCase", "bell.wav", "bell.wav", "bell.VOC"},
                    NameCase{"otherExtension", "bell.snd", "bell.snd.WAV", "bell.snd.VOC"},
                    NameCase{"short", "ab", "ab.WAV", "ab.VOC"},
                    NameCase{"empty", "", ".WAV", ".VOC"},
                    NameCase{"backslashDirectory", "C:\\SND\\BELL.WAV", "C:\\SND\\BELL.WAV",
                             "BELL.VOC"},
                    NameCase{"driveOnly", "D:BELL.WAV", "D:BELL.WAV", "D:BELL.VOC"},
                    NameCase{"slashDoesNotCount", "SND/BELL.WAV", "SND/BELL.WAV", "SND/BELL.VOC"},
                    NameCase{"mixedSeparators", "A/B\\C/D.WAV", "A/B\\C/D.WAV", "C/D.VOC"},
                    NameCase{"longName", std::string(300, 'x'), std::string(300, 'x') + ".WAV",
                             std::string(300, 'x') + ".VOC"}),
    [](const testing::TestParamInfo<NameCase>& case_info) { return case_info.param.label; });

TEST(BatchNames, DropFourCharactersAndAddVoc) {
    EXPECT_EQ(batchTargetName("BELL.WAV"), "BELL.VOC");
    EXPECT_EQ(batchTargetName("bell.wav"), "bell.VOC");
    EXPECT_EQ(batchTargetName("abcd"), ".VOC");
    // The cut is by count, not at the dot: losing "wave" leaves "song.", hence two dots.
    EXPECT_EQ(batchTargetName("song.wave"), "song..VOC");
}

}  // namespace
}  // namespace sonblok
