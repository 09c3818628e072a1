// Name completion and the names of a search.

#include "sonriff/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace sonriff {
namespace {

// Rows are filled by position and the three fields are all strings, so a swapped name and
// extension still compiles. Keep the order name, extension, expected.
struct ExtensionCase {
    std::string name;
    std::string extension;
    std::string expected;
};

class AddExtensionTest : public testing::TestWithParam<ExtensionCase> {};

TEST_P(AddExtensionTest, CompletesTheLastComponent) {
    EXPECT_EQ(addExtension(GetParam().name, GetParam().extension), GetParam().expected);
}

// The cut is made at the last "." of the last component: "A.B.C" loses only ".C", and the bare dot
// of "BELL." is replaced, not doubled. The name ".." is the exception. It is kept whole, so ".." +
// ".VOC" gives "...VOC", while a cut at its last dot would give "..VOC".
INSTANTIATE_TEST_SUITE_P(Table, AddExtensionTest,
                         testing::Values(ExtensionCase{"BELL", ".VOC", "BELL.VOC"},
                                         ExtensionCase{"BELL.", ".VOC", "BELL.VOC"},
                                         ExtensionCase{"BELL.SND", ".VOC", "BELL.VOC"},
                                         ExtensionCase{"OUT.DAT", ".WAV", "OUT.WAV"},
                                         ExtensionCase{"A.B.C", ".WAV", "A.B.WAV"},
                                         ExtensionCase{"..\\BELL", ".VOC", "..\\BELL.VOC"},
                                         ExtensionCase{"..", ".VOC", "...VOC"},
                                         // A "." in a directory name is no extension of the file.
                                         ExtensionCase{"A.DIR\\BELL", ".VOC", "A.DIR\\BELL.VOC"},
                                         ExtensionCase{".\\BELL", ".VOC", ".\\BELL.VOC"},
                                         ExtensionCase{"A.DIR/BELL", ".VOC", "A.DIR/BELL.VOC"},
                                         ExtensionCase{"D:BELL", ".VOC", "D:BELL.VOC"},
                                         ExtensionCase{"C:\\SND.OLD\\B*", ".VOC",
                                                       "C:\\SND.OLD\\B*.VOC"},
                                         ExtensionCase{"SND\\BELL.SND", ".VOC", "SND\\BELL.VOC"}));

struct PrefixCase {
    std::string pattern;
    std::string prefix;
};

class SearchPrefixTest : public testing::TestWithParam<PrefixCase> {};

TEST_P(SearchPrefixTest, RunsUpToTheLastSeparator) {
    EXPECT_EQ(searchPrefix(GetParam().pattern), GetParam().prefix);
}

// The prefix keeps its separator, so a file name can be appended to it directly. Backslash, slash
// and colon all count, and the rightmost wins whatever its kind. Both mixed orders are listed
// because a search that preferred one slash would still pass one of them.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchPrefixTest,
    testing::Values(PrefixCase{"B*.VOC", ""}, PrefixCase{"C:\\SND\\B*.VOC", "C:\\SND\\"},
                    PrefixCase{"D:B*.VOC", "D:"}, PrefixCase{"SND/B*.VOC", "SND/"},
                    PrefixCase{"A\\B/C*.VOC", "A\\B/"}, PrefixCase{"A/B\\C*.VOC", "A/B\\"},
                    PrefixCase{"D:SND/B*.VOC", "D:SND/"}));

// The new extension is upper case even after a lower-case name, whose stem keeps its case.
TEST(TargetNameForMatchTest, CutsAtTheLastDot) {
    EXPECT_EQ(targetNameForMatch("BELL.VOC"), "BELL.WAV");
    EXPECT_EQ(targetNameForMatch("bell.voc"), "bell.WAV");
    EXPECT_EQ(targetNameForMatch("A.B.VOC"), "A.B.WAV");
}

}  // namespace
}  // namespace sonriff
