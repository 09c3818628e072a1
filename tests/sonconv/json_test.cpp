// The JSON writer: string escapes byte by byte, commas and nesting, numbers.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sonconv/info/json.h"

namespace {

// `json` is the whole expected literal, its outer quotes included. `name` becomes part of the
// test's name, so it may hold letters, digits and underscores and must differ from case to case.
struct EscapeCase {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string json;
};

class JsonStringTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(JsonStringTest, WritesEveryByteSoThatItReadsBackAsItself) {
    const EscapeCase& c = GetParam();
    // The text already there must survive: the writer appends, and one that cleared or replaced
    // `out` would lose the "x".
    std::string out = "x";
    sonconv::appendJsonString(out, std::span<const std::uint8_t>{c.bytes});
    EXPECT_EQ(out, "x" + c.json);

    // Built from the two iterators, so that a zero byte inside stays in the text; a C string would
    // end at it.
    const std::string asText(c.bytes.begin(), c.bytes.end());
    std::string fromText;
    sonconv::appendJsonString(fromText, std::string_view{asText});
    EXPECT_EQ(fromText, c.json) << "the text and the byte form differ";
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, JsonStringTest,
    testing::Values(EscapeCase{"empty", {}, R"("")"},
                    EscapeCase{"printable", {'a', ' ', '~', '/', '\''}, R"("a ~/'")"},
                    EscapeCase{"quote_and_backslash", {'"', '\\'}, R"("\"\\")"},
                    EscapeCase{"nul_inside", {'a', 0, 'b'}, R"("a\u0000b")"},
                    EscapeCase{
                        "controls_not_short_forms", {'\n', '\t', 0x1F}, R"("\u000a\u0009\u001f")"},
                    EscapeCase{"signature_end", {'e', 0x1A}, R"("e\u001a")"},
                    EscapeCase{"delete_and_high",
                               {0x7F, 0x80, 0xC3, 0xA9, 0xFF},
                               R"("\u007f\u0080\u00c3\u00a9\u00ff")"}),
    [](const testing::TestParamInfo<EscapeCase>& case_info) { return case_info.param.name; });

struct Utf8Case {
    std::string name;
    std::string bytes;
    bool valid;
};

class Utf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, ValidOnlyForWellFormedCharacters) {
    EXPECT_EQ(sonconv::isValidUtf8(GetParam().bytes), GetParam().valid);
}

// The cases sit on the edges of the encoding. F4 8F BF BF is U+10FFFF, the last code point, and F4
// 90 80 80 would be U+110000. The three overlong forms all spell 0x2F, which fits in one byte. ED
// A0 80 would be the surrogate U+D800. The literal with a zero byte needs its length of 3, and
// "\xc3" stands apart from "a" because the hex escape would otherwise take the a as a digit.
INSTANTIATE_TEST_SUITE_P(Forms, Utf8Test,
                         testing::Values(Utf8Case{"empty", "", true},
                                         Utf8Case{"ascii_and_nul", std::string("a\0b", 3), true},
                                         Utf8Case{"two_bytes", "\xc3\xa9", true},
                                         Utf8Case{"three_bytes", "\xe2\x82\xac", true},
                                         Utf8Case{"four_bytes_highest", "\xf4\x8f\xbf\xbf", true},
                                         Utf8Case{"past_the_highest", "\xf4\x90\x80\x80", false},
                                         Utf8Case{"overlong_two", "\xc0\xaf", false},
                                         Utf8Case{"overlong_three", "\xe0\x80\xaf", false},
                                         Utf8Case{"overlong_four", "\xf0\x80\x80\xaf", false},
                                         Utf8Case{"surrogate", "\xed\xa0\x80", false},
                                         Utf8Case{"stray_continuation", "a\x80", false},
                                         Utf8Case{"cut_sequence", "\xe2\x82", false},
                                         Utf8Case{"lead_then_ascii",
                                                  "\xc3"
                                                  "a",
                                                  false},
                                         Utf8Case{"latin1_byte", "\xff", false}),
                         [](const testing::TestParamInfo<Utf8Case>& case_info) {
                             return case_info.param.name;
                         });

TEST(JsonTextTest, CharactersInAsciiEscapes) {
    std::string out;
    sonconv::appendJsonText(out, "a\xc3\xa9\"\\\n\x7f\xc2\x85\xe2\x82\xac\xf0\x9f\x98\x80");
    EXPECT_EQ(out, R"("a\u00e9\"\\\u000a\u007f\u0085\u20ac\ud83d\ude00")");
}

TEST(JsonWriterTest, PutsCommasBetweenMembersAndElementsAtEveryDepth) {
    sonconv::JsonWriter json;
    json.beginObject();
    // A string literal converts to bool more readily than to a string class, so the expected text
    // also pins that this value is written as a string and not as true.
    json.field("file", "a.voc");
    json.key("blocks");
    json.beginArray();
    json.beginObject();
    json.field("offset", 26u);
    json.field("stereo", false);
    json.endObject();
    json.beginObject();
    json.endObject();
    json.beginArray();
    json.endArray();
    json.null();
    json.endArray();
    // After the nested array closes, the writer must be back in the outer object's state, where
    // members were already written: the comma before "n" depends on it.
    json.field("n", -3);
    json.endObject();
    EXPECT_EQ(json.text(),
              R"({"file":"a.voc","blocks":[{"offset":26,"stereo":false},{},[],null],"n":-3})");
}

TEST(JsonWriterTest, TakingTheTextInPartsGivesTheSameDocument) {
    sonconv::JsonWriter json;
    std::string printed;
    json.beginArray();
    for (int i = 0; i < 3; ++i) {
        json.beginObject();
        json.field("i", i);
        json.endObject();
        // Taking the text must leave the nesting and comma state alone. By the second object the
        // held text is empty, so the need for a comma cannot be read from it.
        printed += json.take();
    }
    json.endArray();
    printed += json.take();
    EXPECT_EQ(printed, R"([{"i":0},{"i":1},{"i":2}])");
    EXPECT_TRUE(json.text().empty());
}

TEST(JsonWriterTest, WritesNumbersExactlyAndNonFiniteOnesAsNull) {
    struct Case {
        double value;
        const char* json;
    };
    // A double is written with the fewest digits that read back as the same value: 0.1 stays 0.1,
    // a third takes sixteen digits, and 2.0 has no fraction. JSON has no form for NaN or infinity,
    // hence null.
    for (const Case& c : {Case{2.0, "2"}, Case{0.5, "0.5"}, Case{-1.25, "-1.25"}, Case{0.1, "0.1"},
                          Case{1.0 / 3.0, "0.3333333333333333"}, Case{std::nan(""), "null"},
                          Case{std::numeric_limits<double>::infinity(), "null"}}) {
        std::string out;
        sonconv::appendJsonNumber(out, c.value);
        EXPECT_EQ(out, c.json) << c.value;
    }
    sonconv::JsonWriter json;
    json.beginArray();
    // Both ends of the 64-bit ranges must pass as integers. Through a double the first would round
    // up to 18446744073709551616.
    json.number(std::numeric_limits<std::uint64_t>::max());
    json.number(std::numeric_limits<std::int64_t>::min());
    json.number(std::uint64_t{0});
    json.endArray();
    EXPECT_EQ(json.text(), "[18446744073709551615,-9223372036854775808,0]");
}

}  // namespace
