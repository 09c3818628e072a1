/*
 * Pins down how a message line is formed from a prefix, a text with percent slots and typed
 * arguments, and how such texts are looked up in a table by identifier. The formatting cases share
 * one parameterized test that compares whole lines. The check that a table is complete runs in
 * static_assert, so a mistake there stops the build.
 */
#include "base/message_table.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using base::ArgumentKind;
using base::MessageArgument;

struct LineCase {
    const char* name;
    unsigned number;
    const char* prefix;
    const char* text;
    // Applies to text put in through arguments only: the first case turns bell.wav into BELL.WAV
    // but leaves "File" and "not found" as they are.
    bool upperCaseStrings;
    std::vector<MessageArgument> arguments;
    std::string expected;
};

class MessageLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(MessageLine, Formed) {
    const LineCase& c = GetParam();
    EXPECT_EQ(base::formatMessageLine(c.number, c.prefix, c.text, c.upperCaseStrings, c.arguments),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageLine,
    ::testing::Values(
        LineCase{"NumberedPrefix",
                 1002,
                 "\nP: error %u: ",
                 "File  %s not found.\n",
                 true,
                 {"bell.wav"},
                 "\nP: error 1002: File  BELL.WAV not found.\n"},
        LineCase{"StringsAsTheyStand",
                 0,
                 "",
                 "%s : Not a VOC file\n",
                 false,
                 {"bell.voc"},
                 "bell.voc : Not a VOC file\n"},
        // A "%" in a name is printed as itself, never taken for a slot.
        LineCase{"PercentInAName",
                 0,
                 "",
                 "Fail to open %s\n",
                 false,
                 {"a%sb%d.voc"},
                 "Fail to open a%sb%d.voc\n"},
        LineCase{"TwoStringsAndANumber",
                 0,
                 "",
                 "%s -> %s %d %% \r",
                 true,
                 {"a.wav", "b.voc", 7},
                 "A.WAV -> B.VOC 7 % \r"},
        LineCase{"LongAndSignedNumbers",
                 0,
                 "",
                 "%lu bytes, %ld, %u",
                 false,
                 {4294967295ul, -12l, 0u},
                 "4294967295 bytes, -12, 0"},
        LineCase{"ASlotWithoutArgumentStaysEmpty", 0, "", "[%s|%u]", false, {"x"}, "[x|]"},
        LineCase{"ArgumentsBeyondTheSlotsUnused", 0, "", "no slot\n", false, {"x", 3}, "no slot\n"},
        LineCase{"UnknownPercentStaysItself", 0, "", "100%x", false, {}, "100%x"},
        LineCase{"PrefixOnly", 3002, "\nW: %u: ", "", false, {}, "\nW: 3002: "}),
    [](const ::testing::TestParamInfo<LineCase>& case_info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and each must be
        // unique in the suite, so a new case needs a name of that form.
        return std::string(case_info.param.name);
    });

TEST(MessageSlots, KindsInOrder) {
    const base::MessageSlots slots = base::messageSlots("%s -> %s %d %% %lu %u %ld");
    EXPECT_TRUE(slots.wellFormed);
    // The seven percent sequences give six kinds, because "%%" takes no argument; %lu and %u share
    // one kind, as do %d and %ld.
    EXPECT_EQ(slots.kinds,
              (std::vector<ArgumentKind>{ArgumentKind::Text, ArgumentKind::Text,
                                         ArgumentKind::Signed, ArgumentKind::Unsigned,
                                         ArgumentKind::Unsigned, ArgumentKind::Signed}));
    // A lone "%" at the end and an unknown letter both make the text ill-formed here, although
    // formatMessageLine prints "100%x" as it stands.
    EXPECT_FALSE(base::messageSlots("50%").wellFormed);
    EXPECT_FALSE(base::messageSlots("%x").wellFormed);
    EXPECT_TRUE(base::messageSlots("plain\n").kinds.empty());
}

enum class Id { First, Second, Missing };

constexpr std::array<base::MessageEntry<Id>, 2> kTable{{
    {Id::First, 1, "#%u ", "first %s\n", true},
    {Id::Second, 0, "", "second %u\n"},
}};

TEST(MessageTable, LineOfAnEntryById) {
    const std::span<const base::MessageEntry<Id>> table(kTable);
    EXPECT_EQ(base::messageLine(table, Id::First, {"x"}), "#1 first X\n");
    EXPECT_EQ(base::messageLine(table, Id::Second, {42u}), "second 42\n");
    // An identifier without an entry gives the first one. Addresses are compared, so findMessage
    // must return a reference into the table, not a copy.
    EXPECT_EQ(&base::findMessage(table, Id::Missing), &kTable.front());
}

// The compile-time check of a table: one entry per identifier, none missing, none twice,
// none beyond the count.
enum class Small { A, B, C, Count };
using SmallEntry = base::MessageEntry<Small>;
// The order is free: C, A, B passes.
static_assert(base::hasOneEntryPerId(std::array<SmallEntry, 3>{{{Small::C, 0, "", "c"},
                                                                {Small::A, 0, "", "a"},
                                                                {Small::B, 0, "", "b"}}},
                                     Small::Count));
// Two entries for a count of three: C is missing.
static_assert(!base::hasOneEntryPerId(
    std::array<SmallEntry, 2>{{{Small::A, 0, "", "a"}, {Small::B, 0, "", "b"}}}, Small::Count));
// Three entries match the count, yet A comes twice and C is missing, so comparing sizes alone
// would not do.
static_assert(!base::hasOneEntryPerId(std::array<SmallEntry, 3>{{{Small::A, 0, "", "a"},
                                                                 {Small::B, 0, "", "b"},
                                                                 {Small::A, 0, "", "a"}}},
                                      Small::Count));
// Count is the bound, not an identifier, so an entry for it is refused and cannot stand in for C.
static_assert(!base::hasOneEntryPerId(std::array<SmallEntry, 3>{{{Small::A, 0, "", "a"},
                                                                 {Small::B, 0, "", "b"},
                                                                 {Small::Count, 0, "", "x"}}},
                                      Small::Count));

}  // namespace
