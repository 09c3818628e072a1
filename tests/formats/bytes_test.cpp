#include "formats/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using formats::loadLe16;
using formats::loadLe24;
using formats::loadLe32;
using formats::storeLe16;
using formats::storeLe24;
using formats::storeLe32;

constexpr std::uint8_t kJunk = 0xA5;

struct OffsetCase {
    std::size_t offset;
};

class LittleEndianAtOffset : public ::testing::TestWithParam<OffsetCase> {};

// Each store lays the value down least significant byte first at exactly its offset, leaves
// every other byte alone, and the matching load gives the value back.
TEST_P(LittleEndianAtOffset, StoresInPlaceAndLoadsBack) {
    const std::size_t at = GetParam().offset;
    std::vector<std::uint8_t> buffer(at + 8, kJunk);

    storeLe32(buffer, at, 0x12345678u);
    EXPECT_EQ(buffer[at], 0x78);
    EXPECT_EQ(buffer[at + 1], 0x56);
    EXPECT_EQ(buffer[at + 2], 0x34);
    EXPECT_EQ(buffer[at + 3], 0x12);
    EXPECT_EQ(buffer[at + 4], kJunk);
    if (at > 0) {
        EXPECT_EQ(buffer[at - 1], kJunk);
    }
    EXPECT_EQ(loadLe32(buffer, at), 0x12345678u);
    EXPECT_EQ(loadLe24(buffer, at), 0x345678u);
    EXPECT_EQ(loadLe16(buffer, at), 0x5678u);

    std::vector<std::uint8_t> wide(at + 8, kJunk);
    storeLe24(wide, at, 0xFFABCDEFu);  // only the low 24 bits are stored
    EXPECT_EQ(wide[at], 0xEF);
    EXPECT_EQ(wide[at + 1], 0xCD);
    EXPECT_EQ(wide[at + 2], 0xAB);
    EXPECT_EQ(wide[at + 3], kJunk);
    EXPECT_EQ(loadLe24(wide, at), 0xABCDEFu);

    std::vector<std::uint8_t> narrow(at + 8, kJunk);
    storeLe16(narrow, at, 0xFE01u);
    EXPECT_EQ(narrow[at], 0x01);
    EXPECT_EQ(narrow[at + 1], 0xFE);
    EXPECT_EQ(narrow[at + 2], kJunk);
    EXPECT_EQ(loadLe16(narrow, at), 0xFE01u);
}

INSTANTIATE_TEST_SUITE_P(OddAndEvenOffsets, LittleEndianAtOffset,
                         ::testing::Values(OffsetCase{0}, OffsetCase{1}, OffsetCase{2},
                                           OffsetCase{3}, OffsetCase{7}, OffsetCase{1023}));

// High bits set in every byte: a load that sign-extends or mixes up byte order shows here.
TEST(LittleEndian, TopValuesAtOddOffset) {
    std::array<std::uint8_t, 9> buffer{};
    storeLe32(buffer, 5, 0xFFFFFFFFu);
    EXPECT_EQ(loadLe32(buffer, 5), 0xFFFFFFFFu);
    EXPECT_EQ(loadLe16(buffer, 4), 0xFF00u);
    storeLe16(buffer, 1, 0x8080u);
    EXPECT_EQ(loadLe16(buffer, 1), 0x8080u);
    EXPECT_EQ(loadLe24(buffer, 0), 0x808000u);
}

}  // namespace
